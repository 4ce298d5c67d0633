#!/usr/bin/env python3
"""Checks the treemaps of murvelin-verlauf --anteile --svg as a viewer sees
them.

usage: treemap_check.py path/to/murvelin-verlauf path/to/tests/data/shares
       workdir

For the firmware of tests/data/shares alone and against its older build, in
German and in English, and for an old build whose object is gone under a
long name full of HTML characters: the SVG is well-formed XML (xmllint) and
renders (rsvg-convert) to a PNG of its size, mostly drawn. The rectangles
nest (two of them lie apart or one inside the other), lie in the picture,
each with a <title> that gives its bytes, and the rectangles directly inside
one share its area in proportion to their bytes. Every text lies in the
picture, no two overlap, each label lies in the one rectangle it names and
is readable on its colour (contrast with black at least 4.5). The removed
list of two builds names what is gone, or says that nothing is.
A text's box is estimated from its font size (0.6 of it per character, the
whole size above the baseline, 0.3 below).
"""
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

from chart_check import png_rows
from page_check import german_words

SVG = "{http://www.w3.org/2000/svg}"
EPS = 0.02  # the file's numbers have two decimals


def luminance(colour):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def text_box(t, size):
    x, y = float(t.get("x")), float(t.get("y"))
    n = len(t.text or "")
    return (x, y - size, x + 0.6 * size * n, y + 0.3 * size)


def inside(a, b):
    """Box a (x0, y0, x1, y1) within box b."""
    return (a[0] >= b[0] - EPS and a[1] >= b[1] - EPS and a[2] <= b[2] + EPS
            and a[3] <= b[3] + EPS)


def apart(a, b):
    return (a[2] <= b[0] + EPS or b[2] <= a[0] + EPS or a[3] <= b[1] + EPS
            or b[3] <= a[1] + EPS)


def check(name, svg, png, want_texts, gone=None):
    """The picture of file svg as a viewer sees it; want_texts must be
    shown; gone: the removed list's lines (None: there is none)."""
    subprocess.run(["xmllint", "--noout", svg], check=True)
    subprocess.run(["rsvg-convert", svg, "-o", png], check=True)
    root = ET.parse(svg).getroot()
    width, height = int(root.get("width")), int(root.get("height"))
    canvas = (0, 0, width, height)
    rows = png_rows(png)
    assert (len(rows[0]), len(rows)) == (width, height), name
    drawn = sum(1 for row in rows[30:] for p in row[:960] if p != (255, 255,
                                                                    255))
    assert drawn >= 0.9 * 960 * (height - 30), f"{name}: {drawn} pixels drawn"

    rects = root.findall(SVG + "rect")
    assert rects[0].get("x") is None, f"{name}: no background first"
    cells = []
    for r in rects[1:]:
        x, y = float(r.get("x")), float(r.get("y"))
        box = (x, y, x + float(r.get("width")), y + float(r.get("height")))
        title = r.find(SVG + "title")
        assert title is not None, f"{name}: a rectangle without a title"
        m = re.match(r"(.*): (\d+) [Bb]ytes( \(\w+ \d+\))?$", title.text)
        assert m, f"{name}: title {title.text!r}"
        assert inside(box, canvas), f"{name}: {title.text} outside"
        cells.append((box, m.group(1), int(m.group(2)), r.get("fill")))
    # Parents come before their children: a cell's parent is the smallest
    # (the latest, among equals) earlier cell that holds it.
    area = lambda b: (b[2] - b[0]) * (b[3] - b[1])
    children = {}
    for j, (b, label, _, _) in enumerate(cells):
        holders = []
        for i in range(j):
            a = cells[i][0]
            if inside(b, a):
                holders.append(i)
            else:
                assert apart(a, b), \
                    f"{name}: {label} cuts across {cells[i][1]}"
        parent = min(reversed(holders), key=lambda i: area(cells[i][0]),
                     default=-1)
        children.setdefault(parent, []).append(j)
    top = (0, 30, 960, height)
    for parent, kids in children.items():
        room = area(top if parent < 0 else cells[parent][0])
        total = sum(cells[k][2] for k in kids)
        for k in kids:
            want = room * cells[k][2] / total
            assert abs(area(cells[k][0]) - want) <= max(1.0, 0.001 * want), \
                f"{name}: {cells[k][1]} has {area(cells[k][0]):.1f} px, " \
                f"not {want:.1f}"
    leaves = [c for i, c in enumerate(cells) if i not in children]

    texts = root.findall(SVG + "text")
    boxes = []
    for t in texts:
        size = float(t.get("font-size", root.get("font-size")))
        box = text_box(t, size)
        assert inside(box, canvas), f"{name}: {t.text!r} cut at the edge"
        for other, was in boxes:
            assert apart(box, other), f"{name}: {t.text!r} over {was!r}"
        boxes.append((box, t.text))
        if t.get("pointer-events") == "none":  # a label on the map
            holders = [c for c in leaves if inside(box, c[0])]
            assert holders and holders[0][1] == t.text, \
                f"{name}: label {t.text!r} not in its rectangle"
            fill = holders[0][3]
            ratio = (luminance(fill) + 0.05) / 0.05
            assert ratio >= 4.5, f"{name}: {t.text!r} on {fill}: {ratio:.1f}"
    shown = [t.text for t in texts]
    missing = [w for w in want_texts if w not in shown]
    assert not missing, f"{name}: no {missing} in {shown}"
    side = [t.text for t in texts if float(t.get("x")) >= 960]
    if gone is None:
        assert not side, f"{name}: a removed list {side}"
    else:
        assert side[1:] == gone, f"{name}: removed {side[1:]}, not {gone}"
    labels = sum(1 for t in texts if t.get("pointer-events") == "none")
    print(f"{name}: {len(cells)} rectangles, {labels} labels, "
          f"{len(side)} texts beside")
    return [(c[0], c[2], c[3]) for c in cells], shown


def run(prog, work, args, language="de"):
    env = dict(os.environ, MURVELIN_SPRACHE=language)
    subprocess.run([prog] + args, cwd=work, env=env, check=True,
                   stdout=subprocess.DEVNULL)


def main():
    prog, data, work = (os.path.abspath(a) for a in sys.argv[1:4])
    shutil.rmtree(work, ignore_errors=True)
    build = os.path.join(work, "build")
    os.makedirs(build)
    for f in ("fw.elf", "fw.map", "fw_v2.elf", "fw_v2.map"):
        shutil.copy(os.path.join(data, f), build)
    one = ["--anteile", "build/fw.elf", "--linkerkarte", "build/fw.map"]
    two = ["--anteile", "build/fw_v2.elf", "--linkerkarte", "build/fw_v2.map",
           "--gegen", "build/fw.elf", "--gegen-karte", "build/fw.map"]
    words = {
        "de": (["Flash von build/fw.elf", "lib_a-memcpy.o", "[Fuellung]"],
               ["Flash von build/fw_v2.elf gegen build/fw.elf (rot gewachsen, "
                "gruen geschrumpft)", "Entfernt:", "keine"], ["keine"]),
        "en": (["Flash of build/fw.elf", "lib_a-memcpy.o", "[fill]"],
               ["Flash of build/fw_v2.elf against build/fw.elf (red grew, "
                "green shrank)", "Removed:", "none"], ["none"]),
    }
    drawn = {}
    for language, (alone, against, none) in words.items():
        run(prog, work, one + ["--svg", f"one-{language}.svg"], language)
        run(prog, work, two + ["--svg", f"two-{language}.svg"], language)
        a, _ = check(f"one build ({language})",
                     os.path.join(work, f"one-{language}.svg"),
                     os.path.join(work, f"one-{language}.png"), alone)
        b, shown = check(f"two builds ({language})",
                         os.path.join(work, f"two-{language}.svg"),
                         os.path.join(work, f"two-{language}.png"), against,
                         none)
        drawn[language] = (a, b)
        if language == "en":
            found = set(w.lower() for t in shown
                        for w in re.findall(r"[A-Za-z]{3,}", t))
            german = found & german_words()
            assert not german, f"en: German words {sorted(german)}"
    assert drawn["de"] == drawn["en"], "the languages draw different maps"

    # An old build whose driver had a long name of HTML characters, under a
    # long path: the name is listed as gone (cut in the middle to fit
    # beside the map), the title cut to fit the picture.
    odd = "obj/drivers/<b>&amp;\"uart\"_" + "x" * 60 + "_driver.o"
    text = open(os.path.join(build, "fw.map"), encoding="utf-8").read()
    deep = os.path.join(work, "a" * 80, "b" * 80)
    os.makedirs(deep)
    for f in ("fw.elf", "fw_v2.elf", "fw_v2.map"):
        shutil.copy(os.path.join(build, f), deep)
    with open(os.path.join(deep, "fw.map"), "w", encoding="utf-8") as f:
        f.write(text.replace("obj/drivers/uart.o", odd))
    rel = os.path.relpath(deep, work)
    run(prog, work, ["--anteile", f"{rel}/fw_v2.elf", "--linkerkarte",
                     f"{rel}/fw_v2.map", "--gegen", f"{rel}/fw.elf",
                     "--gegen-karte", f"{rel}/fw.map", "--svg", "gone.svg"])
    svg = open(os.path.join(work, "gone.svg"), encoding="utf-8").read()
    gone_line = re.findall(r'<text x="970" y="62">([^<]*)</text>', svg)
    assert len(gone_line) == 1 and "..." in gone_line[0] and \
        gone_line[0].endswith("_driver.o: 44 Bytes") and \
        gone_line[0].startswith("&lt;b&gt;&amp;amp;&quot;uart&quot;_"), \
        gone_line
    check("a long name gone", os.path.join(work, "gone.svg"),
          os.path.join(work, "gone.png"), ["Entfernt:"],
          [ET.fromstring(f"<t>{gone_line[0]}</t>").text])


if __name__ == "__main__":
    main()
