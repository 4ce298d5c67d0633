#!/bin/sh
# Remakes the HEX fixtures with real tools (Debian: binutils, srecord).
# Their totals, checked by the end-to-end tests, are the data bytes plus the
# length fields of the address records: objcopy.hex 512 + 2 (extended
# segment address) + 4 (start segment address) = 518; srec_cat.hex 4096 +
# 2 + 2 (two extended linear address records) = 4100.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Fixed pseudo-random data, so the files come out the same every time.
LC_ALL=C awk 'BEGIN { srand(42); for (i = 0; i < 4096; i++) printf "%c", int(rand() * 256) }' \
    </dev/null >"$tmp/data.bin"
head -c 512 "$tmp/data.bin" >"$tmp/small.bin"
# 512 bytes from 0xFF00: objcopy writes an extended address record at 64 KiB.
objcopy -I binary -O ihex --change-addresses 0xFF00 "$tmp/small.bin" objcopy.hex
# 4096 bytes from 0xF800 in 32-byte records with CR LF line ends.
srec_cat "$tmp/data.bin" -binary -offset 0xF800 \
    -o srec_cat.hex -intel -output_block_size=32 -line-termination=crlf
