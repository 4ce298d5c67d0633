#!/usr/bin/env python3
"""Checks the chart of murvelin-verlauf as a viewer sees it.

usage: chart_check.py path/to/murvelin-verlauf workdir

For a table of histories (three builds in 38 s, one entry, ten minutes, a
day, a year, 10 000 years, totals up to 2^64 - 1, with and without --max):
the SVG is well-formed XML (xmllint) and renders (rsvg-convert) with the line
and marks across most of the plot's width and, where the totals differ, a
good part of its height, and nothing cut at the picture's edges. The maximum
line lies where the y-axis ticks put --max. Dates out of order are drawn in
date order. A log of 10^6 entries gives a file of at most 300 KB. In
English (MURVELIN_SPRACHE=en) the chart holds its texts in English, no word
of the German table, numbers with the decimal point, drawn as the German
one and with nothing cut at the edges.
"""
import os
import re
import struct
import subprocess
import sys
import zlib

from page_check import german_words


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


def write_log(path, entries, step, start=None, totals=None):
    """entries lines, dates step seconds apart, totals that grow and shrink
    (or totals(i))."""
    import datetime
    t = start or datetime.datetime(2026, 1, 1, 8, 0, 0)
    d = datetime.timedelta(seconds=step)
    with open(path, "w") as f:
        for i in range(entries):
            total = (totals(i) if totals else
                     20000 + (i * 37) % 9000 - (i % 7) * 300)
            f.write(f"{total}, Byte, {t.strftime('%a %b')} {t.day:2d} "
                    f"{t.strftime('%H:%M:%S')} {t.year:04d}\n")
            t += d


def write_points(path, points):
    """(date, total) pairs, as murvelin writes them."""
    with open(path, "w") as f:
        for t, total in points:
            f.write(f"{total}, Byte, {t.strftime('%a %b')} {t.day:2d} "
                    f"{t.strftime('%H:%M:%S')} {t.year:04d}\n")


def histories():
    import datetime as dt
    D = dt.datetime
    three = [(D(2026, 12, 22, 10, 0, 12), 162), (D(2026, 12, 22, 10, 0, 31), 174),
             (D(2026, 12, 22, 10, 0, 50), 170)]
    return [
        ("3 builds in 38 s", three, []),
        ("3 builds in 38 s, --max 64K", three, ["--max", "64K"]),
        ("one entry", three[:1], []),
        ("20 builds in ten minutes",
         [(D(2026, 12, 22, 10) + dt.timedelta(seconds=30 * i),
           162 + 12 * i - i % 4 * 5) for i in range(20)], ["--max", "2K"]),
        ("a day", [(D(2026, 12, 22) + dt.timedelta(minutes=47 * i),
                    30000 + i * 37 % 500) for i in range(31)],
         ["--max", "32K"]),
        ("a year of daily builds",
         [(D(2026, 1, 1, 9) + dt.timedelta(days=i), 20000 + i * 13 - i % 5 * 40)
          for i in range(365)], ["--max", "32K"]),
        ("10 000 years", [(D(1, 1, 1), 100), (D(5000, 6, 1), 5000),
                          (D(9999, 12, 31, 23, 59, 59), 9000)], []),
        ("totals from 0 to 2^64 - 1",
         [(D(2026, 1, 1), 0), (D(2026, 1, 2), 2**63),
          (D(2026, 1, 3), 2**64 - 1)], []),
    ]


def render(prog, log, svg, png, extra):
    subprocess.run([prog] + extra + ["--svg", svg, log],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["xmllint", "--noout", svg], check=True)
    subprocess.run(["rsvg-convert", svg, "-o", png], check=True)
    text = open(svg, encoding="utf-8").read()
    assert "<script" not in text and "href" not in text, "external content"
    return text, png_rows(png)


def white_edges(rows):
    height, width = len(rows), len(rows[0])
    edges = [rows[y][x] for y in range(height) for x in (0, 1, width - 2,
                                                        width - 1)]
    edges += [rows[y][x] for y in (0, 1, height - 2, height - 1)
              for x in range(width)]
    return all(p == (255, 255, 255) for p in edges)


def check_languages(prog, work):
    """One history with every text the chart has (ticks with a decimal, a
    maximum and a warning on the axis, the last build over the maximum and
    dated before the one ahead of it), in German and in English."""
    import datetime as dt
    t = dt.datetime(2026, 12, 22, 10)
    log = os.path.join(work, "l.log")
    write_points(log, [(t, 10000), (t + dt.timedelta(hours=1), 10200),
                       (t - dt.timedelta(hours=1), 10600)])
    want = {
        "de": ["Programmspeicher: l.log", "KiB", "8,5",
               "3 Eintraege, vom 2026-12-22 10:00:00 bis 2026-12-22 11:00:00",
               "Die Daten im Log sind nicht in zeitlicher Reihenfolge: in "
               "Logreihenfolge gezeichnet", "10600 Bytes (ueber Maximum)",
               "Maximum 10 KiB", "Warnung 90 %", "103,5 %", "von 10 KiB"],
        "en": ["Program memory: l.log", "KiB", "8.5",
               "3 entries, from 2026-12-22 10:00:00 to 2026-12-22 11:00:00",
               "The dates in the log are not in time order: drawn in log "
               "order", "10600 bytes (over maximum)", "Maximum 10 KiB",
               "Warning 90 %", "103.5 %", "of 10 KiB"],
    }
    drawn = {}
    for language, texts in want.items():
        svg = os.path.join(work, f"lang-{language}.svg")
        png = os.path.join(work, f"lang-{language}.png")
        env = dict(os.environ, MURVELIN_SPRACHE=language)
        subprocess.run([os.path.abspath(prog), "--max", "10K", "--svg", svg,
                        "l.log"], env=env, cwd=work,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["xmllint", "--noout", svg], check=True)
        subprocess.run(["rsvg-convert", svg, "-o", png], check=True)
        text = open(svg, encoding="utf-8").read()
        shown = [re.sub(r"&#?\w+;", " ", t)
                 for t in re.findall(r"<text[^>]*>([^<]*)</text>", text)]
        missing = [t for t in texts if t not in shown]
        assert not missing, f"{language}: no {missing} in {shown}"
        assert white_edges(png_rows(png)), \
            f"{language}: something is cut at the edge of the picture"
        drawn[language] = re.findall(r'<(?:path|circle|line|rect)[^>]*>', text)
        if language == "en":
            words = set(w.lower() for t in shown
                        for w in re.findall(r"[A-Za-z]{3,}", t))
            german = words & german_words()
            assert not german, f"en: German words {sorted(german)}"
    assert drawn["de"] == drawn["en"], "the languages draw different charts"
    print(f"de and en: the same drawing, {len(want['en'])} texts each")


def is_blue(p):
    return p[2] > 120 and p[0] < 90 and p[1] < 130


def main():
    prog, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    log, svg, png = (os.path.join(work, n) for n in ("l.log", "c.svg", "c.png"))

    # Every history as a viewer sees it: the line and the marks across
    # most of the plot, across a part of its height in proportion to the
    # change (no more than five times it: the axis spans a fifth of the
    # largest total at least), and nothing cut at the picture's edges.
    for what, points, extra in histories():
        write_points(log, points)
        text, rows = render(prog, log, svg, png, extra)
        left = 90
        right = 850 if extra else 930
        blue = [(x, y) for y, row in enumerate(rows)
                for x, p in enumerate(row) if is_blue(p) and 50 <= y <= 410
                and left <= x <= right]
        xs = [x for x, _ in blue]
        ys = [y for _, y in blue]
        assert blue, f"{what}: nothing drawn"
        if len(points) > 1:
            assert max(xs) - min(xs) >= 0.85 * (right - left), \
                f"{what}: drawn from x={min(xs)} to {max(xs)}"
        else:
            assert abs((max(xs) + min(xs)) / 2 - (left + right) / 2) < 30, \
                f"{what}: a single entry at x={min(xs)}-{max(xs)}"
        totals = [t for _, t in points]
        if len(set(totals)) > 1:
            change = (max(totals) - min(totals)) / max(totals)
            drawn = (max(ys) - min(ys)) / (410 - 50)
            assert 0.4 * change - 0.02 <= drawn <= 5 * change + 0.04, \
                f"{what}: drawn from y={min(ys)} to {max(ys)}, change {change:.3f}"
        assert white_edges(rows), \
            f"{what}: something is cut at the edge of the picture"
        print(f"{what}: x {min(xs)}-{max(xs)}, y {min(ys)}-{max(ys)}")

    # The maximum line where the axis ticks put it, when it lies in the
    # axis: 20 builds from 162 to 375 bytes against 400.
    write_points(log, histories()[3][1])
    text, rows = render(prog, log, svg, png, ["--max", "400"])
    ticks = [(float(y), float(v.replace(",", "."))) for y, v in
             re.findall(r'class="ytick"><line x1="\d+" y1="([\d.]+)"[^>]*/>'
                        r'<text[^>]*>([\d,]+)</text>', text)]
    assert len(ticks) >= 3, ticks
    (y0, v0), (y1, v1) = ticks[0], ticks[-1]
    want = y0 + (400 - v0) * (y1 - y0) / (v1 - v0)
    red = [y for y, row in enumerate(rows)
           if sum(1 for p in row[90:850] if p[0] > 150 and p[1] < 90
                  and p[2] < 90) > 400]
    assert red, "no maximum line in the picture"
    got = sum(red) / len(red)
    assert abs(got - want) <= 2, f"maximum line at y={got}, axis says {want}"
    print(f"maximum line at y={got:.1f} (axis: {want:.1f})")

    # Dates that run backwards (a clock change, runs appended out of order)
    # are drawn in log order: the step line only goes right, the last total
    # is the last line's, and the chart says that the dates are not in order.
    write_log(log, 40, 3600 * 5)
    lines = open(log).read().splitlines(keepends=True)
    with open(log, "w") as f:
        f.writelines(lines[20:] + lines[:20])
    subprocess.run([prog, "--svg", svg, log], check=True,
                   stdout=subprocess.DEVNULL)
    chart = open(svg).read()
    d = re.search(r'id="history"[^>]* d="([^"]*)"', chart).group(1)
    xs = [int(x) for x in re.findall(r"[MH](\d+)", d)]
    assert xs == sorted(xs) and len(xs) > 15, xs
    last = lines[19].split(",")[0]
    assert re.search(r'id="last"[^>]*>' + last + " Bytes<", chart), last
    assert 'id="order"' in chart, "no word on the dates"
    subprocess.run(["rsvg-convert", "-o", os.path.join(work, "order.png"), svg],
                   check=True)

    check_languages(prog, work)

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
