#!/bin/sh
# The programs run in simulators to check the stack's bound, built once
# and kept (frames change with the compiler's version): a Cortex-M3 for
# qemu's lm3s6965evb with newlib-nano and GCC's call graph (.ci) and
# stack (.su) files, the same as a Cortex-M4F with its FPU in use, and an
# ATmega328P for simavr (avr-gcc 5.4 has -fstack-usage only).
set -eu
cd "$(dirname "$0")"
arm-none-eabi-gcc -mcpu=cortex-m3 -mthumb -O2 -ffunction-sections \
    -fcallgraph-info=su -fstack-usage -c -o cortex.o cortex.c
arm-none-eabi-gcc -mcpu=cortex-m3 -mthumb --specs=nano.specs -nostartfiles \
    -T cortex.ld -Wl,--gc-sections -o cortex.elf cortex.o
rm -f cortex.o
# The same program for a Cortex-M4F (qemu's mps2-an386), the FPU in use.
arm-none-eabi-gcc -mcpu=cortex-m4 -mthumb -mfpu=fpv4-sp-d16 -mfloat-abi=hard \
    -DFPU -O2 -ffunction-sections -fcallgraph-info=su -fstack-usage \
    -c -o cortex_fpu.o cortex.c
arm-none-eabi-gcc -mcpu=cortex-m4 -mthumb -mfpu=fpv4-sp-d16 -mfloat-abi=hard \
    --specs=nano.specs -nostartfiles -T cortex.ld -Wl,--gc-sections \
    -o cortex_fpu.elf cortex_fpu.o
rm -f cortex_fpu.o
# paint is naked: GCC warns that it cannot size its frame (it has none).
avr-gcc -mmcu=atmega328p -Os -fstack-usage -c -o avr.o avr.c 2>avr.log ||
    { cat avr.log >&2; exit 1; }
rm -f avr.log
avr-gcc -mmcu=atmega328p -Os -o avr.elf avr.o
rm -f avr.o
