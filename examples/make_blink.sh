#!/bin/sh
# Rebuilds blink.hex from blink.c (and settings.hex from settings.c) with Debian's AVR toolchain:
#   apt-get install gcc-avr avr-libc binutils-avr
set -eu
cd "$(dirname "$0")"
avr-gcc -mmcu=atmega328p -Os -o blink.elf blink.c
avr-objcopy -O ihex -R .eeprom blink.elf blink.hex
rm -f blink.elf
# settings.hex keeps its EEPROM data (at 0x810000, as avr-objcopy writes
# it): an image of two regions for murvelin-verlauf --karte.
avr-gcc -mmcu=atmega328p -Os -o settings.elf settings.c
avr-objcopy -O ihex settings.elf settings.hex
rm -f settings.elf
