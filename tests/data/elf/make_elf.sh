#!/bin/sh
# The ELF fixture, built once and kept (sizes change with the compiler's
# version): an AVR image with every kind of memory.
set -eu
cd "$(dirname "$0")"
avr-gcc -mmcu=atmega328p -Os -o avr_memory.elf avr_memory.c
avr-strip --strip-debug avr_memory.elf
