#!/bin/sh
# The firmware of make_fw.sh built with link-time optimisation: the map
# names GCC's partitions (*.ltrans.o) where the objects were. The debug
# information names the sources relative to this folder, so that the
# fixture reads the same on every machine. Built once and kept:
# fw_lto.elf and its map fw_lto.map, linked in build/ (the vector table
# and _sbrk kept by name: no code of the partitions refers to them);
# fw_plain.elf and fw_plain.map the same without -flto.
set -eu
cd "$(dirname "$0")"
here=$(pwd)
flags="-mcpu=cortex-m4 -mthumb -Os -g -flto -ffunction-sections -fdata-sections"
flags="$flags -gno-record-gcc-switches -fdebug-prefix-map=$here=."
rm -rf build && mkdir -p build/obj/app build/obj/drivers build/obj/ring
arm-none-eabi-gcc $flags -c -o build/obj/app/main.o app/main.c
arm-none-eabi-gcc $flags -c -o build/obj/drivers/uart.o drivers/uart.c
arm-none-eabi-gcc $flags -c -o build/obj/startup.o startup.c
arm-none-eabi-gcc $flags -c -o build/obj/ring/ring.o third_party/ring/ring.c
arm-none-eabi-gcc $flags -c -o build/obj/ring/ring_count.o \
    third_party/ring/ring_count.c
arm-none-eabi-gcc-ar rcs build/libring.a build/obj/ring/ring.o \
    build/obj/ring/ring_count.o
(cd build && arm-none-eabi-gcc $flags -nostartfiles --specs=nano.specs \
    -T ../memory.ld -Wl,--gc-sections -Wl,--undefined=vectors -Wl,--undefined=_sbrk \
    -Wl,-Map=fw_lto.map \
    -o fw_lto.elf obj/startup.o obj/app/main.o obj/drivers/uart.o libring.a)
mv build/fw_lto.elf build/fw_lto.map .
# The same without link-time optimisation, for the functions that
# survive it to be compared by name: fw_plain.elf and fw_plain.map.
flags=$(echo "$flags" | sed 's/ -flto//')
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
    -T ../memory.ld -Wl,--gc-sections -Wl,--undefined=vectors -Wl,--undefined=_sbrk \
    -Wl,-Map=fw_plain.map \
    -o fw_plain.elf obj/startup.o obj/app/main.o obj/drivers/uart.o libring.a)
mv build/fw_plain.elf build/fw_plain.map .
rm -rf build
