#!/bin/sh
# Fixtures of maps and the builds they belong to, built once and kept
# (sizes change with the compiler's version): the AVR program of
# ../avr_memory.c linked for the ATmega2560 (a map of another part for the
# ATmega328P build), the ATmega328P build's HEX file without the initial
# values of .data, and a Cortex-M0 build (ELF, map and HEX file) with a
# region of no length and a section outside every region.
set -eu
cd "$(dirname "$0")"
avr-gcc -mmcu=atmega2560 -Os -c -o avr_memory.o ../avr_memory.c
avr-gcc -mmcu=atmega2560 -Wl,-Map=avr2560.map -o avr2560.elf avr_memory.o
rm -f avr_memory.o
avr-strip --strip-debug avr2560.elf
avr-objcopy -O ihex -j .text ../avr_memory.elf avr_text.hex
arm-none-eabi-gcc -mcpu=cortex-m0 -mthumb -Os -c -o stray.o stray.c
arm-none-eabi-gcc -mcpu=cortex-m0 -mthumb -nostdlib -nostartfiles -T stray.ld \
    -Wl,-Map=stray.map -o stray.elf stray.o
rm -f stray.o
arm-none-eabi-objcopy -O ihex stray.elf stray.hex
