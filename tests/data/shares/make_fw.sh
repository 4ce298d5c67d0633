#!/bin/sh
# A Cortex-M4 firmware of several origins, built once and kept (sizes
# change with the compiler's version): its own code in app/ and drivers/,
# a third-party archive (third_party/ring/libring.a), newlib's libc.a and
# libgcc.a. fw.elf and its map fw.map, linked in build/ as CMake and Make
# link (the map's paths relative to that folder).
set -eu
cd "$(dirname "$0")"
flags="-mcpu=cortex-m4 -mthumb -Os -g -ffunction-sections -fdata-sections"
rm -rf build && mkdir -p build/obj/app build/obj/drivers build/obj/ring
arm-none-eabi-gcc $flags -c -o build/obj/app/main.o app/main.c
arm-none-eabi-gcc $flags -c -o build/obj/drivers/uart.o drivers/uart.c
arm-none-eabi-gcc $flags -c -o build/obj/startup.o startup.c
arm-none-eabi-gcc $flags -c -o build/obj/ring/ring.o third_party/ring/ring.c
arm-none-eabi-gcc $flags -c -o build/obj/ring/ring_count.o \
    third_party/ring/ring_count.c
arm-none-eabi-ar rcs build/libring.a build/obj/ring/ring.o \
    build/obj/ring/ring_count.o
(cd build && arm-none-eabi-gcc $flags -nostartfiles --specs=nano.specs \
    -T ../memory.ld -Wl,--gc-sections -Wl,-Map=fw.map \
    -o fw.elf obj/startup.o obj/app/main.o obj/drivers/uart.o libring.a)
mv build/fw.elf build/fw.map .
rm -rf build
