#!/bin/sh
# Rebuilds blink.hex from blink.c with Debian's AVR toolchain:
#   apt-get install gcc-avr avr-libc binutils-avr
set -eu
cd "$(dirname "$0")"
avr-gcc -mmcu=atmega328p -Os -o blink.elf blink.c
avr-objcopy -O ihex -R .eeprom blink.elf blink.hex
rm -f blink.elf
