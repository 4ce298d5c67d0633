#!/bin/sh
# Builds the firmware of ../make_fw.sh once more for a measured run in
# qemu-system-arm (lm3s6965evb): the same kernel (FreeRTOS-Kernel at
# commit 4269c69a1, given as $1), application and board, with this
# folder's FreeRTOSConfig.h over the board's and harness.c, which paints
# the main stack, starts the application's main (renamed app_main), takes
# interrupts inside every memmove (the link wraps it) and writes out the
# stacks' use. The products are kept below out/: fw.elf and
# the .ci files of every object; the kernel's sources are not.
#
#   tests/data/freertos/run/make_fw.sh /path/to/FreeRTOS-Kernel
set -eu
kernel=$(cd "$1" && pwd)
cd "$(dirname "$0")"
rm -rf out work && mkdir -p out/kernel out/app/sensor out/app/report \
  out/board out/run
mkdir -p work/src/portable
cp "$kernel"/tasks.c "$kernel"/queue.c "$kernel"/list.c "$kernel"/timers.c \
  "$kernel"/event_groups.c "$kernel"/stream_buffer.c work/src/
cp -r "$kernel"/include work/src/
cp -r "$kernel"/portable/GCC/ARM_CM3 "$kernel"/portable/MemMang work/src/portable/
CC=arm-none-eabi-gcc
FLAGS="-mcpu=cortex-m3 -mthumb -Os -g -ffunction-sections -fdata-sections -fcallgraph-info=su"
# The debug information names this folder as ".", wherever it is.
FLAGS="$FLAGS -fdebug-prefix-map=$(pwd)=."
# This folder's configuration is found before the board's.
KINC="-I.. -I../../board -Isrc/include -Isrc/portable/ARM_CM3"
INC="-I. -I../board -Iwork/src/include -Iwork/src/portable/ARM_CM3 -I../app"
# Compiled from a folder named src, as the kernel's own tree has it.
for f in tasks queue list timers event_groups stream_buffer; do
  (cd work && $CC $FLAGS $KINC -c src/$f.c -o ../out/kernel/$f.o)
done
(cd work && $CC $FLAGS $KINC -c src/portable/ARM_CM3/port.c \
   -o ../out/kernel/port.o)
(cd work && $CC $FLAGS $KINC -c src/portable/MemMang/heap_4.c \
   -o ../out/kernel/heap_4.o)
arm-none-eabi-ar rcs out/libfreertos.a out/kernel/*.o
$CC $FLAGS $INC -Dmain=app_main -c ../app/main.c -o out/app/main.o
for f in sensor/sensor report/report; do
  $CC $FLAGS $INC -c ../app/$f.c -o out/app/$f.o
done
$CC $FLAGS $INC -c ../board/startup.c -o out/board/startup.o
$CC $FLAGS $INC -c harness.c -o out/run/harness.o
$CC -mcpu=cortex-m3 -mthumb -nostartfiles --specs=nano.specs \
  --specs=nosys.specs -Wl,--gc-sections -Wl,--wrap=memmove \
  -T ../board/lm3s.ld \
  out/board/startup.o out/run/harness.o out/app/main.o \
  out/app/sensor/sensor.o out/app/report/report.o out/libfreertos.a \
  -o out/fw.elf

find out -name '*.o' -delete
rm -f out/libfreertos.a
rm -rf work
