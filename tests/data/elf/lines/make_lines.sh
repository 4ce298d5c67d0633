#!/bin/sh
# The line-table fixtures, built once and kept (lines and sizes change with
# the compiler's version): a Cortex-M firmware with debug information in
# two versions (DWARF 5, as the assembler writes it), the second also in
# DWARF 3 (the assembler's default) and as GCC writes DWARF 4 and 2 itself;
# the same sources for AVR (DWARF 2: avr-gcc 5.4 writes stabs for -g)
# and for the host (x86-64, ELF64, DWARF 5).
# The source paths are written relative ("src/parse.c"), as from the
# repository.
set -eu
cd "$(dirname "$0")"
here=$(pwd)
map="-gno-record-gcc-switches -fdebug-prefix-map=$here=. -Wa,--debug-prefix-map,$here=."
flags="-mcpu=cortex-m4 -mthumb -Os -ffunction-sections -fdata-sections $map"
arm() { # name, extra flags
    arm-none-eabi-gcc $flags $2 -nostdlib -nostartfiles -T lines.ld \
        -Wl,--gc-sections -o "$1.elf" src/main.c src/parse.c
}
arm fw_v1 "-gdwarf-5 -Wa,--gdwarf-5"
arm fw_v2 "-gdwarf-5 -Wa,--gdwarf-5 -DV2"
arm fw_v2_dwarf3 "-g -DV2"
arm fw_v2_dwarf4 "-gdwarf-4 -gno-as-loc-support -DV2"
arm fw_v2_dwarf2 "-gdwarf-2 -gno-as-loc-support -DV2"
avr-gcc -mmcu=atmega328p -Os -gdwarf-2 -gno-record-gcc-switches -fdebug-prefix-map=$here=. -o avr.elf src/main.c src/parse.c
gcc -Os -g $map -nostdlib -static -Wl,-e,Reset_Handler -o host.elf \
    src/main.c src/parse.c
