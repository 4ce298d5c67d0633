#!/bin/sh
# The ELF fixture, built once and kept (sizes change with the compiler's
# version): an AVR image with every kind of memory, and the map file of its
# link.
set -eu
cd "$(dirname "$0")"
avr-gcc -mmcu=atmega328p -Os -Wl,-Map=avr_memory.map -o avr_memory.elf \
    avr_memory.c
avr-strip --strip-debug avr_memory.elf
avr-objcopy -O ihex -R .eeprom avr_memory.elf avr_memory.hex
