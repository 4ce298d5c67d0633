#!/usr/bin/env python3
"""Checks the chart of murvelin-verlauf as a viewer sees it.

usage: chart_check.py path/to/murvelin-verlauf workdir

A log with --max: the SVG is well-formed XML (xmllint), renders to a PNG
(rsvg-convert) that is not blank, and the maximum line lies where the y-axis
ticks put --max. Dates out of order are drawn in date order. A log of 10^6
entries gives a file of at most 300 KB.
"""
import os
import re
import struct
import subprocess
import sys
import zlib


def png_rows(path):
    """The rows of an 8-bit RGB or RGBA PNG as lists of (r, g, b)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        n, tag = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if tag == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and kind in (2, 6), (depth, kind)
        elif tag == b"IDAT":
            idat += body
        at += 12 + n
    bpp = 4 if kind == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + pr) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return rows


def write_log(path, entries, step):
    """entries lines, dates step seconds apart, totals that grow and shrink."""
    import datetime
    t = datetime.datetime(2026, 1, 1, 8, 0, 0)
    d = datetime.timedelta(seconds=step)
    with open(path, "w") as f:
        for i in range(entries):
            total = 20000 + (i * 37) % 9000 - (i % 7) * 300
            f.write(f"{total}, Byte, {t.strftime('%a %b')} {t.day:2d} "
                    f"{t.strftime('%H:%M:%S %Y')}\n")
            t += d


def main():
    prog, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    log, svg, png = (os.path.join(work, n) for n in ("l.log", "c.svg", "c.png"))

    write_log(log, 40, 3600 * 5)
    subprocess.run([prog, "--max", "32K", "--svg", svg, log], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["xmllint", "--noout", svg], check=True)
    subprocess.run(["rsvg-convert", svg, "-o", png], check=True)
    text = open(svg, encoding="utf-8").read()
    assert "<script" not in text and "href" not in text, "external content"
    rows = png_rows(png)

    # Not blank: the step line's blue is there, in many columns.
    blue = {x for row in rows for x, p in enumerate(row)
            if p[2] > 120 and p[0] < 90 and p[1] < 130}
    assert len(blue) > 300, f"step line in {len(blue)} columns only"

    # The maximum line where the y-axis puts 32768 bytes.
    ticks = [(float(y), float(v) * (1024 if unit else 1)) for y, v, unit in
             re.findall(r'class="ytick"><line x1="\d+" y1="([\d.]+)"[^>]*/>'
                        r'<text[^>]*>([\d.]+)( KiB)?</text>', text)]
    assert len(ticks) >= 3, ticks
    (y0, v0), (y1, v1) = ticks[0], ticks[-1]
    want = y0 + (32768 - v0) * (y1 - y0) / (v1 - v0)
    red = [y for y, row in enumerate(rows)
           if sum(1 for p in row if p[0] > 150 and p[1] < 90 and p[2] < 90)
           > 400]
    assert red, "no maximum line in the picture"
    got = sum(red) / len(red)
    assert abs(got - want) <= 2, f"maximum line at y={got}, axis says {want}"
    print(f"maximum line at y={got:.1f} (axis: {want:.1f}), "
          f"step line in {len(blue)} columns")

    # Dates that run backwards (a clock change, runs appended out of order)
    # are drawn in date order: the step line only goes right.
    lines = open(log).read().splitlines(keepends=True)
    with open(log, "w") as f:
        f.writelines(lines[20:] + lines[:20])
    subprocess.run([prog, "--svg", svg, log], check=True,
                   stdout=subprocess.DEVNULL)
    d = re.search(r'id="history"[^>]* d="([^"]*)"', open(svg).read()).group(1)
    xs = [int(x) for x in re.findall(r"[MH](\d+)", d)]
    assert xs == sorted(xs) and len(xs) > 30, xs

    # A log of any length gives a small file.
    write_log(log, 10**6, 137)
    subprocess.run([prog, "-m", "32K", "-s", svg, log], check=True,
                   stdout=subprocess.DEVNULL)
    size = os.path.getsize(svg)
    subprocess.run(["xmllint", "--noout", svg], check=True)
    assert size <= 300_000, f"{size} bytes for 10^6 entries"
    print(f"10^6 entries: {size} bytes")


if __name__ == "__main__":
    main()
