#!/bin/sh
# A Cortex-M4 firmware whose objects all lie in one folder (obj/) while
# their sources lie in three (net/, ui/ and the top folder), for the
# components taken from the compile units' names. The debug information
# names the sources relative to this folder (the compilation's folder
# mapped to "."), so that the fixture reads the same on every machine.
# Built once and kept: units.elf and its map units.map, linked here.
set -eu
cd "$(dirname "$0")"
here=$(pwd)
flags="-mcpu=cortex-m4 -mthumb -Os -g -ffunction-sections -fdata-sections"
flags="$flags -gno-record-gcc-switches -fdebug-prefix-map=$here=."
rm -rf obj && mkdir obj
arm-none-eabi-gcc $flags -c -o obj/main.o main.c
arm-none-eabi-gcc $flags -c -o obj/tcp.o net/tcp.c
arm-none-eabi-gcc $flags -c -o obj/menu.o ui/menu.c
arm-none-eabi-gcc $flags -nostartfiles -nostdlib -T ../memory.ld \
    -Wl,--gc-sections -Wl,-Map=units.map -o units.elf \
    obj/main.o obj/tcp.o obj/menu.o
rm -rf obj
