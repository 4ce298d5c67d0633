#!/bin/sh
# A Cortex-M4 firmware of several origins, built once and kept (sizes
# change with the compiler's version): its own code in app/ and drivers/,
# a third-party archive (third_party/ring/libring.a), newlib's libc.a and
# libgcc.a. fw.elf and its map fw.map, linked in build/ as CMake and Make
# link (the map's paths relative to that folder); fw_v2.elf and fw_v2.map
# the same program with the archive's second version (ring_v2.c, where
# ring_put grew), for the comparison of two builds.
set -eu
cd "$(dirname "$0")"
flags="-mcpu=cortex-m4 -mthumb -Os -g -ffunction-sections -fdata-sections"
# link NAME RING_SOURCE: NAME.elf and NAME.map here.
link() {
    rm -rf build && mkdir -p build/obj/app build/obj/drivers build/obj/ring
    arm-none-eabi-gcc $flags -c -o build/obj/app/main.o app/main.c
    arm-none-eabi-gcc $flags -c -o build/obj/drivers/uart.o drivers/uart.c
    arm-none-eabi-gcc $flags -c -o build/obj/startup.o startup.c
    arm-none-eabi-gcc $flags -c -o build/obj/ring/ring.o "$2"
    arm-none-eabi-gcc $flags -c -o build/obj/ring/ring_count.o \
        third_party/ring/ring_count.c
    arm-none-eabi-ar rcs build/libring.a build/obj/ring/ring.o \
        build/obj/ring/ring_count.o
    (cd build && arm-none-eabi-gcc $flags -nostartfiles --specs=nano.specs \
        -T ../memory.ld -Wl,--gc-sections -Wl,-Map="$1.map" \
        -o "$1.elf" obj/startup.o obj/app/main.o obj/drivers/uart.o libring.a)
    mv "build/$1.elf" "build/$1.map" .
    rm -rf build
}
link fw third_party/ring/ring.c
link fw_v2 third_party/ring/ring_v2.c
