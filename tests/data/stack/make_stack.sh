#!/bin/sh
# The stack fixtures, built once and kept (frames change with the
# compiler's version): a Cortex-M4 program linked with newlib-nano, with
# GCC's call graph (.ci) and stack (.su) files beside its ELF file.
set -eu
cd "$(dirname "$0")"
flags="-mcpu=cortex-m4 -mthumb -mfloat-abi=soft -O2 -ffunction-sections
    -fcallgraph-info=su -fstack-usage"
for c in app periph start; do
    arm-none-eabi-gcc $flags -c -o "$c.o" "$c.c"
done
arm-none-eabi-gcc -mcpu=cortex-m4 -mthumb -mfloat-abi=soft \
    --specs=nano.specs -nostartfiles -T app.ld -Wl,--gc-sections \
    -o app.elf app.o periph.o start.o
rm -f ./*.o
# An ATmega328P program (avr-gcc 5.4 has -fstack-usage only).
avr-gcc -mmcu=atmega328p -Os -fstack-usage -c -o avr.o avr.c
avr-gcc -mmcu=atmega328p -Os -o avr.elf avr.o
rm -f avr.o
