#!/bin/sh
# The Cortex-M4 fixtures, built once and kept (sizes change with the
# compiler's version): two versions of one firmware, each as ELF, map and
# HEX file, little endian; the first also big endian.
set -eu
cd "$(dirname "$0")"
flags="-mcpu=cortex-m4 -mthumb -O2 -ffunction-sections -fdata-sections
    -fno-tree-loop-distribute-patterns"
build() { # name, extra flags
    for c in startup main filter_a filter_b; do
        arm-none-eabi-gcc $flags $2 -c -o "$c.o" "$c.c"
    done
    arm-none-eabi-g++ $flags $2 -fno-exceptions -fno-rtti -c -o motor.o motor.cpp
    arm-none-eabi-gcc $flags $2 -nostdlib -nostartfiles -T cm4.ld \
        -Wl,--gc-sections -Wl,-Map="$1.map" -o "$1.elf" \
        startup.o main.o filter_a.o filter_b.o motor.o
    rm -f ./*.o
    arm-none-eabi-objcopy -O ihex "$1.elf" "$1.hex"
}
build fw_v1 ""
build fw_v2 "-DV2"
build fw_v1_be "-mbig-endian"
arm-none-eabi-strip --strip-all fw_v1.elf -o fw_v1_stripped.elf
