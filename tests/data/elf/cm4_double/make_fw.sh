#!/bin/sh
# Two builds of a Cortex-M4 firmware without an FPU, built once and kept
# (sizes change with the compiler's version): fw_v2.elf links libgcc's
# double helpers, whose symbols overlap (nm -S shows __aeabi_dsub over
# __adddf3), and has a larger .data. The layout is cm4_one's.
set -eu
cd "$(dirname "$0")"
flags="-mcpu=cortex-m4 -mthumb -mfloat-abi=soft -O2 -ffunction-sections
    -fdata-sections -fno-tree-loop-distribute-patterns"
build() { # name, extra flags
    arm-none-eabi-gcc $flags $2 -c -o fw.o fw.c
    arm-none-eabi-gcc $flags -nostdlib -nostartfiles -T ../cm4_one/memory.ld \
        -T ../cm4_one/sections.ld -Wl,--gc-sections -o "$1.elf" fw.o -lgcc
    rm -f fw.o
}
build fw_v1 ""
build fw_v2 "-DV2"
