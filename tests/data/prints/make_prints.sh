#!/bin/sh
# Builds the two fixtures of the fingerprint's tests once; they are
# committed. gcc.elf: fw.c by arm-none-eabi-gcc; clang.elf: the same
# source compiled by clang for arm-none-eabi and linked by GCC with
# newlib, so that its .comment names both compilers.
set -eu
cd "$(dirname "$0")"
flags="-mcpu=cortex-m4 -mthumb -O2"
arm-none-eabi-gcc $flags -c fw.c -o gcc.o
clang --target=arm-none-eabi $flags -fshort-enums -c fw.c -o clang.o
for c in gcc clang; do
    arm-none-eabi-gcc $flags -specs=nosys.specs $c.o -o $c.elf
    rm $c.o
done
