#!/bin/sh
# The Cortex-M4F fixture, built once and kept: a program compiled for the
# FPU (-mfloat-abi=hard), whose .ARM.attributes say so, with its .ci file.
set -eu
cd "$(dirname "$0")"
mkdir -p fpu
arm-none-eabi-gcc -mcpu=cortex-m4 -mthumb -mfpu=fpv4-sp-d16 \
    -mfloat-abi=hard -O2 -ffunction-sections -fcallgraph-info=su \
    -c -o fpu/fpu.o fpu.c
arm-none-eabi-gcc -mcpu=cortex-m4 -mthumb -mfpu=fpv4-sp-d16 \
    -mfloat-abi=hard -nostdlib -nostartfiles -T app.ld -Wl,--gc-sections \
    -o fpu.elf fpu/fpu.o
rm -f fpu/fpu.o
