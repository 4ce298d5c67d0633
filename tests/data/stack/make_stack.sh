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
    -Wl,-Map=app.map -o app.elf app.o periph.o start.o
# The same objects linked with the stack the link reserves: the symbol
# (beside a smaller .stack, which it overrides), or the section alone in
# a RAM of 2K that the static RAM and the worst case overfill.
sed -e 's/^_estack = .*/&\n_Min_Stack_Size = 0x400;/' \
    -e 's|^    /DISCARD/|    .stack (NOLOAD) : { . = ALIGN(8); . = . + 0x200; } >RAM\n&|' \
    app.ld >app_sym.ld
sed -e 's/LENGTH = 32K/LENGTH = 2K/' \
    -e 's|^    /DISCARD/|    .stack (NOLOAD) : { . = ALIGN(8); . = . + 0x200; } >RAM\n&|' \
    app.ld >app_sec.ld
for v in sym sec; do
    arm-none-eabi-gcc -mcpu=cortex-m4 -mthumb -mfloat-abi=soft \
        --specs=nano.specs -nostartfiles -T "app_$v.ld" -Wl,--gc-sections \
        -Wl,-Map="app_$v.map" -o "app_$v.elf" app.o periph.o start.o
done
rm -f ./*.o app_sym.ld app_sec.ld
# An ATmega328P program (avr-gcc 5.4 has -fstack-usage only).
avr-gcc -mmcu=atmega328p -Os -fstack-usage -c -o avr.o avr.c
avr-gcc -mmcu=atmega328p -Os -Wl,-Map=avr.map -o avr.elf avr.o
rm -f avr.o
# The maps name the folder they were linked in: kept out of the fixtures.
sed -i "s|$(pwd)/||g; s|$(pwd)|.|g" app.map app_sym.map app_sec.map avr.map
