#!/usr/bin/env python3
"""The page's treemaps as a reader sees them, in headless Chromium: the
firmware of tests/data/shares gated in two checkouts (fw, then fw_v2
where ring_put grew), the page of the second against the first. At 1280
and 390 pixels wide, in the laid-out page, for the treemap of the build
and the diff treemap: the map lies in its box on the page, every
rectangle inside the picture and either inside another or apart from it,
the rectangles directly inside one share its area in proportion to the
bytes their titles give, and no two texts overlap.

usage: page_treemap_check.py path/to/murvelin-verlauf path/to/data/shares WORK
Exits 77 (left out) where Chromium is not installed.
"""
import os
import re
import shutil
import subprocess
import sys

from page_check import asked, chromium

HEADINGS = ["Flash nach Komponenten", "Flash gegen die Basis"]

MEASURE = """new Promise(function (done) {
  function box(e) {
    var c = e.getBoundingClientRect();
    return [c.left, c.top, c.right, c.bottom];
  }
  function measure() {
    var maps = [];
    document.querySelectorAll('h3').forEach(function (h) {
      if (HEADINGS.indexOf(h.textContent) < 0) return;
      var div = h.nextElementSibling, svg = div.querySelector('svg');
      maps.push({heading: h.textContent, div: box(div), svg: box(svg),
        viewbox: svg.viewBox.baseVal.width,
        rects: Array.prototype.map.call(svg.querySelectorAll('rect'),
          function (r) { var t = r.querySelector('title');
            return [box(r), t ? t.textContent : null]; }),
        texts: Array.prototype.map.call(svg.querySelectorAll('text'),
          function (t) { return [box(t), t.textContent]; })});
    });
    done({width: window.innerWidth,
          scroll: document.documentElement.scrollWidth, maps: maps});
  }
  (function wait() {
    location.protocol === 'file:' && document.readyState === 'complete' &&
        document.querySelector('#ziele') ? measure() : setTimeout(wait, 50);
  })();
})""".replace("HEADINGS", repr(HEADINGS))

EPS = 0.5  # pixels: the browser's rounding of scaled boxes


def fail(what):
    print("page_treemap_check: " + what, file=sys.stderr)
    sys.exit(1)


def inside(a, b, eps=EPS):
    return (a[0] >= b[0] - eps and a[1] >= b[1] - eps and
            a[2] <= b[2] + eps and a[3] <= b[3] + eps)


def apart(a, b, eps=EPS):
    return (a[2] <= b[0] + eps or b[2] <= a[0] + eps or a[3] <= b[1] + eps
            or b[3] <= a[1] + eps)


def area(b):
    return (b[2] - b[0]) * (b[3] - b[1])


def check_map(m, name):
    svg = m["svg"]
    scale = (svg[2] - svg[0]) / m["viewbox"]
    # Wider than a phone: the map scrolls within its box, never the page.
    if m["div"][2] > m["div"][0] + 1 and svg[0] < m["div"][0] - EPS:
        fail(f"{name}: the map starts left of its box")
    rects = m["rects"]
    if rects[0][1] is not None:
        fail(f"{name}: no background first")
    cells = []
    for b, title in rects[1:]:
        got = re.match(r"(.*): (\d+) Bytes( \(vorher \d+\))?$", title or "")
        if not got:
            fail(f"{name}: title {title!r}")
        if not inside(b, svg):
            fail(f"{name}: {title} outside the picture")
        cells.append((b, got.group(1), int(got.group(2))))
    children = {}
    for j, (b, label, _) in enumerate(cells):
        holders = []
        for i in range(j):
            a = cells[i][0]
            if inside(b, a):
                holders.append(i)
            elif not apart(a, b):
                fail(f"{name}: {label} cuts across {cells[i][1]}")
        parent = min(reversed(holders), key=lambda i: area(cells[i][0]),
                     default=-1)
        children.setdefault(parent, []).append(j)
    # The map's area below the title, 960 by 600 in the picture's units.
    top = (svg[0], svg[1] + 30 * scale, svg[0] + 960 * scale,
           svg[1] + 630 * scale)
    for parent, kids in children.items():
        room = area(top if parent < 0 else cells[parent][0])
        total = sum(cells[k][2] for k in kids)
        for k in kids:
            want = room * cells[k][2] / total
            # Within a pixel's width along the rectangle's edges.
            b = cells[k][0]
            slack = max(1.0, 2 * ((b[2] - b[0]) + (b[3] - b[1])) * 0.01)
            if abs(area(b) - want) > slack:
                fail(f"{name}: {cells[k][1]} has {area(b):.1f} px², "
                     f"not {want:.1f}")
    boxes = []
    for b, t in m["texts"]:
        if not inside(b, svg, 1.0):
            fail(f"{name}: {t!r} outside the picture")
        for other, was in boxes:
            if not apart(b, other, 0.01):
                fail(f"{name}: {t!r} over {was!r}")
        boxes.append((b, t))
    return len(cells), len(boxes)


def main():
    verlauf, data, work = (os.path.abspath(a) for a in sys.argv[1:4])
    browser = chromium()
    if browser is None:
        print("page_treemap_check: left out: no Chromium "
              "(apt-get install chromium)")
        sys.exit(77)
    shutil.rmtree(work, ignore_errors=True)
    for build, v in (("base", "fw"), ("pr", "fw_v2")):
        os.makedirs(os.path.join(work, build, "build"))
        with open(os.path.join(work, build, "murvelin.toml"), "w") as f:
            f.write('[ziel.fw]\nelf = "build/fw.elf"\n'
                    'linkerkarte = "build/fw.map"\n')
        for ext in ("elf", "map"):
            shutil.copy(os.path.join(data, v + "." + ext),
                        os.path.join(work, build, "build", "fw." + ext))
        subprocess.run([verlauf, "--ziele", os.path.join(build, "murvelin.toml"),
                        "--pruefen"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
    page = os.path.join(work, "seite.html")
    subprocess.run([verlauf, "--ziele", "pr/murvelin.toml", "--html",
                    "seite.html", "--vergleich", "base"], cwd=work,
                   check=True)
    common = [browser, "--headless", "--disable-gpu", "--no-first-run",
              "--disable-background-networking", "--disable-component-update",
              "--disable-sync", "--hide-scrollbars",
              "--proxy-server=127.0.0.1:9",
              "--host-resolver-rules=MAP * ~NOTFOUND"]
    if os.geteuid() == 0:
        common.append("--no-sandbox")
    profile = os.path.join(work, "profile")
    for width in (1280, 390):
        got = asked(common, page, profile, "treemaps", width, MEASURE)
        if [m["heading"] for m in got["maps"]] != HEADINGS:
            fail(f"at {width} px: maps {[m['heading'] for m in got['maps']]}")
        if got["scroll"] > got["width"]:
            fail(f"at {width} px the page is {got['scroll']} px wide")
        for m in got["maps"]:
            name = f"{m['heading']} at {width} px"
            cells, texts = check_map(m, name)
            print(f"{name}: {cells} rectangles, {texts} texts")
    print("page_treemap_check: passed")


if __name__ == "__main__":
    main()
