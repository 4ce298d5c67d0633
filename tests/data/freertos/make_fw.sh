#!/bin/sh
# Builds the real-firmware fixture: FreeRTOS's kernel (MIT licence; the
# sources of FreeRTOS-Kernel at commit 4269c69a1, given as $1) as an
# archive, an application in two folders and a board folder, newlib nano,
# for a Cortex-M3 (QEMU's lm3s6965evb), with GCC's call graph files. The
# products are kept below out/: fw.elf, fw.map, ld's --print-memory-usage in
# fw.usage.txt, and the .ci files below out/. The kernel's sources are not.
#
#   tests/data/freertos/make_fw.sh /path/to/FreeRTOS-Kernel
set -eu
kernel=$(cd "$1" && pwd)
cd "$(dirname "$0")"
rm -rf out work && mkdir -p out/kernel out/app/sensor out/app/report out/board
mkdir -p work/src/portable
cp "$kernel"/tasks.c "$kernel"/queue.c "$kernel"/list.c "$kernel"/timers.c \
  "$kernel"/event_groups.c "$kernel"/stream_buffer.c work/src/
cp -r "$kernel"/include work/src/
cp -r "$kernel"/portable/GCC/ARM_CM3 "$kernel"/portable/MemMang work/src/portable/
CC=arm-none-eabi-gcc
FLAGS="-mcpu=cortex-m3 -mthumb -Os -g -ffunction-sections -fdata-sections -fcallgraph-info=su"
INC="-Iboard -Iwork/src/include -Iwork/src/portable/ARM_CM3 -Iapp"
# Compiled from a folder named src, as the kernel's own tree has it.
for f in tasks queue list timers event_groups stream_buffer; do
  (cd work && $CC $FLAGS -I../board -Isrc/include -Isrc/portable/ARM_CM3 \
     -c src/$f.c -o ../out/kernel/$f.o)
done
(cd work && $CC $FLAGS -I../board -Isrc/include -Isrc/portable/ARM_CM3 \
   -c src/portable/ARM_CM3/port.c -o ../out/kernel/port.o)
(cd work && $CC $FLAGS -I../board -Isrc/include -Isrc/portable/ARM_CM3 \
   -c src/portable/MemMang/heap_4.c -o ../out/kernel/heap_4.o)
arm-none-eabi-ar rcs out/libfreertos.a out/kernel/*.o
for f in main sensor/sensor report/report; do
  $CC $FLAGS $INC -c app/$f.c -o out/app/$f.o
done
$CC $FLAGS $INC -c board/startup.c -o out/board/startup.o
# ld runs here and writes its map below out/, as a Makefile with a build
# folder does.
$CC -mcpu=cortex-m3 -mthumb -nostartfiles --specs=nano.specs \
  --specs=nosys.specs -Wl,--gc-sections -Wl,-Map,out/fw.map \
  -Wl,--print-memory-usage -T board/lm3s.ld out/board/startup.o \
  out/app/main.o out/app/sensor/sensor.o out/app/report/report.o \
  out/libfreertos.a -o out/fw.elf > out/fw.usage.txt

find out -name '*.o' -delete
rm -f out/libfreertos.a
rm -rf work
