#!/bin/sh
# A Cortex-M4 firmware linked as most are (.data and .bss in one PT_LOAD
# segment), built once and kept (sizes change with the compiler's
# version): fw.elf, its HEX file, and two maps with ld's
# --print-memory-usage beside each in NAME.usage.txt: fw.map, and bare.map
# of regions written without attributes. .bss marked (NOLOAD) and the
# regions without attributes give the same ELF file: the script checks
# that.
set -eu
cd "$(dirname "$0")"
flags="-mcpu=cortex-m4 -mthumb -O2 -ffunction-sections -fdata-sections
    -fno-tree-loop-distribute-patterns"
arm-none-eabi-gcc $flags -c -o fw.o fw.c
link() { # name, memory script, sections script
    arm-none-eabi-gcc $flags -nostdlib -nostartfiles -T "$2" -T "$3" \
        -Wl,--gc-sections -Wl,-Map="$1.map",--print-memory-usage \
        -o "$1.elf" fw.o >"$1.usage.txt"
}
link fw memory.ld sections.ld
link noload memory.ld sections_noload.ld
link bare memory_bare.ld sections.ld
cmp fw.elf noload.elf
cmp fw.elf bare.elf
rm -f fw.o noload.elf bare.elf noload.map noload.usage.txt
arm-none-eabi-objcopy -O ihex fw.elf fw.hex
