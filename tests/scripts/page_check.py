#!/usr/bin/env python3
"""The report page as a reader sees it, in a real browser: headless
Chromium loads it from disk with the network off, the test reads the
rendered DOM for every target's figures, checks that no request left the
page and no console message came, and takes screenshots at 1280 and 390
pixels wide (kept in WORK to be looked at). A project of three targets (one
with regions, one over its budget) and one of 200; the first once more in
English: lang="en", its figures with the decimal point, and no word of
the German table in the text a reader sees.

usage: page_check.py path/to/murvelin-verlauf WORK
Exits 77 (left out) where Chromium is not installed.
"""
import base64
import datetime
import fcntl
import hashlib
import html.parser
import json
import os
import re
import shutil
import subprocess
import time
import sys


def fail(what):
    print("page_check: " + what, file=sys.stderr)
    sys.exit(1)


def table_words(language):
    """The words (three letters or more, lower case) of every text of the
    message table in language, the printf conversions left out."""
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          "..", "..", "src", "words", language)
    words = set()
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            code = re.sub(r"//[^\n]*", "", f.read())
        for body in re.findall(r'W\(\s*\w+\s*,((?:\s*(?:"(?:[^"\\]|\\.)*"'
                               r'|PRI\w+))+)\s*\)', code):
            pieces = re.findall(r'"((?:[^"\\]|\\.)*)"|(PRI\w+)', body)
            text = "".join(lit if lit else "llu" for lit, _ in pieces)
            text = re.sub(r"\\.", " ", text)
            text = re.sub(r"%[-+ #0']*\*?\d*(?:\.\*?\d*)?"
                          r"(?:ll|l|z|j|t|h+|I64)?[a-zA-Z%]", " ", text)
            words.update(w.lower() for w in re.findall(r"[A-Za-z]{3,}", text))
    return words


def german_words():
    """The words of the German table that no English text has."""
    return table_words("de") - table_words("en")


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def write_log(path, totals):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    t = datetime.datetime(2026, 12, 1, 9, 0)
    with open(path, "w") as f:
        for v in totals:
            f.write(f"{v}, Byte, {t.strftime('%a %b %e %H:%M:%S %Y')}\n")
            t += datetime.timedelta(minutes=37)


class rows_of(html.parser.HTMLParser):
    """The cells of the overview's rows, and the sections' headings, as
    the browser left them in the DOM."""

    def __init__(self):
        super().__init__()
        self.rows, self.sections, self.cell = [], [], None
        self.in_table = self.in_h2 = False
        # Where each row leads, and the title of each chart by the id of
        # its own box or of the section it opens.
        self.links, self.charts = [], {}
        self.section = self.chart = self.title = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "section":
            self.section = a.get("id")
        elif tag == "div" and a.get("class") == "chart":
            self.chart = a.get("id") or self.section
        elif tag == "svg" and self.chart is not None:
            self.charts[self.chart] = None
        elif tag == "text" and self.chart in self.charts and \
                self.charts[self.chart] is None:
            self.title = ""
        elif tag == "a" and self.in_table and self.rows:
            self.links.append(a.get("href", ""))
        if tag == "table" and a.get("id") == "ziele":
            self.in_table = True
        elif tag == "tr" and self.in_table and "data-name" in a:
            self.rows.append([])
        elif tag == "td" and self.in_table and self.rows:
            self.cell = ""
        elif tag == "h2":
            self.in_h2, self.cell = True, ""

    def handle_endtag(self, tag):
        if tag == "text" and self.title is not None:
            self.charts[self.chart] = self.title
            self.title = None
        elif tag == "svg":
            self.chart = None
        if tag == "table":
            self.in_table = False
        elif tag == "td" and self.cell is not None and self.in_table:
            self.rows[-1].append(" ".join(self.cell.split()))
            self.cell = None
        elif tag == "h2" and self.in_h2:
            self.sections.append(self.cell.strip())
            self.in_h2, self.cell = False, None

    def handle_data(self, data):
        if self.title is not None:
            self.title += data
        if self.cell is not None:
            self.cell += data


def browse(browser, page, work, name):
    """The rendered DOM, the URLs the browser asked for, its console
    lines, and a screenshot at each width."""
    common = [browser, "--headless", "--disable-gpu", "--no-first-run",
              "--disable-background-networking", "--disable-component-update",
              "--disable-sync", "--hide-scrollbars",
              # The network off: any request outside the file fails.
              "--proxy-server=127.0.0.1:9",
              "--host-resolver-rules=MAP * ~NOTFOUND",
              "--enable-logging=stderr", "--v=0"]
    if os.geteuid() == 0:
        common.append("--no-sandbox")  # Chromium refuses root otherwise
    url = "file://" + os.path.abspath(page)
    netlog = os.path.join(work, name + "-net.json")
    profile = os.path.join(work, name + "-profile")
    shutil.rmtree(profile, ignore_errors=True)
    run = subprocess.run(common + [f"--user-data-dir={profile}",
                                   f"--log-net-log={netlog}", "--dump-dom",
                                   url],
                         capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        fail(f"{name}: chromium failed: {run.stderr[-2000:]}")
    for width in (1280, 390):
        shot = os.path.join(work, f"{name}-{width}.png")
        shutil.rmtree(profile, ignore_errors=True)
        subprocess.run(common + [f"--user-data-dir={profile}",
                                 f"--window-size={width},1600",
                                 f"--screenshot={shot}", url],
                       capture_output=True, timeout=120, check=True)
        with open(shot, "rb") as f:
            head = f.read(24)
        if head[:8] != b"\x89PNG\r\n\x1a\n" or \
                int.from_bytes(head[16:20], "big") != width:
            fail(f"{name}: no screenshot {width} wide")
    check_phone(common, page, profile, name)
    seen = asked(common, page, profile, name, 1280, SEEN)
    with open(netlog) as f:
        text = f.read()
    try:
        events = json.loads(text)
    except json.JSONDecodeError:  # cut off when the browser ends
        events = json.loads(text.rstrip().rstrip(",") + "]}")
    # The page's own requests: those with an initiator. The browser's own
    # (its updater, its clock) start with "not an origin".
    start = events["constants"]["logEventTypes"]["URL_REQUEST_START_JOB"]
    urls = set()
    for e in events.get("events", []):
        params = e.get("params", {})
        if e.get("type") == start and "url" in params and \
                params.get("initiator") != "not an origin":
            urls.add(params.get("url", ""))
    console = [line for line in run.stderr.splitlines() if ":CONSOLE" in line]
    return run.stdout, urls, console, seen


# Measured in the laid-out page at a phone's width: how far the page and
# each target's status reach to the right, and the chart labels' height.
LAYOUT = """new Promise(function (done) {
  function measure() {
    var w = window.innerWidth, rows = [];
    document.querySelectorAll('#ziele tbody tr').forEach(function (tr) {
      var s = tr.querySelector('td[data-label=Status]') ||
              tr.cells[tr.cells.length - 2];
      rows.push([tr.getAttribute('data-name'),
                 s.getBoundingClientRect().right]);
    });
    var labels = Array.prototype.map.call(
      document.querySelectorAll('svg text'),
      function (t) { return t.getBoundingClientRect().height; });
    done({width: w, scroll: document.documentElement.scrollWidth,
          rows: rows, label: labels.length ? Math.min.apply(null, labels) : 0});
  }
  // The tab may still show about:blank when it is first asked.
  (function wait() {
    location.protocol === 'file:' && document.readyState === 'complete' &&
        document.querySelector('#ziele') ? measure() : setTimeout(wait, 50);
  })();
})"""


# The text a reader sees: the page's own, the charts' (and their marks'
# tooltips), the cells' labels a phone shows, the tab's title; and the
# page's language.
SEEN = """new Promise(function (done) {
  function texts(sel, f) {
    return Array.prototype.map.call(document.querySelectorAll(sel), f)
        .join('\\n');
  }
  function read() {
    done({lang: document.documentElement.lang, title: document.title,
          body: document.body.innerText,
          svg: texts('svg text, svg title', function (t) {
            return t.textContent; }),
          labels: texts('[data-label]', function (t) {
            return t.getAttribute('data-label'); })});
  }
  (function wait() {
    location.protocol === 'file:' && document.readyState === 'complete' &&
        document.querySelector('#ziele') ? read() : setTimeout(wait, 50);
  })();
})"""


def layout_at(common, page, profile, width, expression=LAYOUT):
    """LAYOUT's figures (or expression's) in Chromium at width, over its
    DevTools pipe (a request and its answer each end with a NUL)."""
    shutil.rmtree(profile, ignore_errors=True)
    to_r, to_w = os.pipe()
    from_r, from_w = os.pipe()
    # The shell hands them on as the 3 and 4 Chromium reads and writes.
    high = [fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (to_r, from_w)]
    os.close(to_r)
    os.close(from_w)
    redirect = f'exec "$@" 3<&{high[0]} 4>&{high[1]} {high[0]}<&- {high[1]}>&-'
    proc = subprocess.Popen(["bash", "-c", redirect, "bash"] + common +
                            [f"--user-data-dir={profile}",
                             f"--window-size={width},1600",
                             "--remote-debugging-pipe",
                             "file://" + os.path.abspath(page)],
                            pass_fds=high, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    for fd in high:
        os.close(fd)
    out, pending = os.fdopen(to_w, "wb"), b""

    def call(n, method, params, session=None):
        nonlocal pending
        msg = {"id": n, "method": method, "params": params}
        if session:
            msg["sessionId"] = session
        out.write(json.dumps(msg).encode() + b"\0")
        out.flush()
        while True:
            while b"\0" not in pending:
                chunk = os.read(from_r, 65536)
                if not chunk:
                    raise EOFError("chromium closed its DevTools pipe")
                pending += chunk
            line, pending = pending.split(b"\0", 1)
            answer = json.loads(line)
            if answer.get("id") == n:
                return answer.get("result", answer)

    try:
        pages = [t for t in call(1, "Target.getTargets", {})["targetInfos"]
                 if t["type"] == "page"]
        session = call(2, "Target.attachToTarget",
                       {"targetId": pages[0]["targetId"],
                        "flatten": True})["sessionId"]
        # The page may navigate from about:blank while it is asked (the
        # context then goes, and the answer is an error): asked again.
        for n in range(3, 43):
            got = call(n, "Runtime.evaluate",
                       {"expression": expression, "awaitPromise": True,
                        "returnByValue": True}, session)
            value = got.get("result", {}).get("value")
            if isinstance(value, dict):
                return value
            time.sleep(0.25)
        raise KeyError(f"no layout: {got}")
    finally:
        out.close()
        os.close(from_r)
        proc.kill()
        proc.wait()


def asked(common, page, profile, name, width, expression=LAYOUT):
    """expression's value at width; a browser that dies on a loaded
    machine is started again, twice."""
    for attempt in range(3):
        try:
            return layout_at(common, page, profile, width, expression)
        except (EOFError, KeyError, IndexError) as e:
            if attempt == 2:
                fail(f"{name}: at {width} px: {e}")


def check_phone(common, page, profile, name):
    """At 390 pixels every target's status is on screen, nothing but a
    chart's own box scrolls sideways, and the chart labels are readable."""
    got = asked(common, page, profile, name, 390)
    if got["scroll"] > got["width"]:
        fail(f"{name}: at 390 px the page is {got['scroll']} px wide")
    off = [n for n, right in got["rows"] if right > got["width"]]
    if off or not got["rows"]:
        fail(f"{name}: at 390 px the status of {off[:5]} is off screen")
    if got["label"] < 8:
        fail(f"{name}: at 390 px chart labels are {got['label']:.1f} px high")


def check_policy(page, name):
    """Only the page's own script may run (by its SHA-256), and no base
    or form may send it elsewhere."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    policy = re.search(r'http-equiv="Content-Security-Policy" content="([^"]*)"',
                       text)
    scripts = re.findall(r"<script>(.*?)</script>", text, re.S)
    if policy is None or len(scripts) != 1:
        fail(f"{name}: no policy, or {len(scripts)} scripts")
    rules = dict((r.split()[0], r.split()[1:])
                 for r in policy.group(1).split(";") if r.strip())
    digest = base64.b64encode(
        hashlib.sha256(scripts[0].encode()).digest()).decode()
    if rules.get("script-src") != [f"'sha256-{digest}'"] or \
            rules.get("base-uri") != ["'none'"] or \
            rules.get("form-action") != ["'none'"]:
        fail(f"{name}: policy {rules} (script's hash {digest})")


def check_page(browser, page, work, name):
    check_policy(page, name)
    dom, urls, console, seen = browse(browser, page, work, name)
    outside = sorted(u for u in urls
                     if not u.startswith(("file://", "data:", "about:")))
    if outside:
        fail(f"{name}: requests left the page: {outside[:5]}")
    if console:
        fail(f"{name}: console: {console[:3]}")
    p = rows_of()
    p.feed(dom)
    p.seen = seen
    return p


def check_english(p, name):
    """The page says it is English, and no word of the German table is
    left in what a reader sees."""
    if p.seen.get("lang") != "en":
        fail(f"{name}: lang={p.seen.get('lang')!r}")
    german = german_words()
    for part in ("title", "body", "svg", "labels"):
        words = set(w.lower() for w in
                    re.findall(r"[A-Za-z]{3,}", p.seen.get(part, "")))
        if words & german:
            fail(f"{name}: German in the {part}: {sorted(words & german)}")


def small_project(verlauf, work, language="de"):
    """Five targets (app with two regions), one over its budget (in
    German; in English big has room: its status is the judge's word)."""
    root = os.path.join(work, "small" if language == "de" else "small-en")
    shutil.rmtree(root, ignore_errors=True)
    app = [20000 + 12 * i for i in range(30)]
    boot = [3000 + 2 * i for i in range(30)]
    logs = {"build/app.groesse.log": app,
            "build/app.boot.groesse.log": boot,
            "build/app.anwendung.groesse.log": [a - b for a, b in zip(app, boot)],
            "build/big.groesse.log": [30000 + 100 * i for i in range(30)],
            "build/tiny.groesse.log": [1200 + (i % 3) for i in range(30)]}
    for path, totals in logs.items():
        write_log(os.path.join(root, path), totals)
        write_log(os.path.join(root, "base", path), totals[:25])
    with open(os.path.join(root, "murvelin.toml"), "w") as f:
        f.write('[ziel.app]\nhex = "build/app.hex"\nmax = "32K"\n'
                '[ziel.app.bereich.boot]\nvon = 0x7000\nbis = 0x7FFF\n'
                'max = "4K"\n[ziel.app.bereich.anwendung]\nvon = 0\n'
                'bis = 0x6FFF\nmax = "28K"\n'
                '[ziel.big]\nhex = "build/big.hex"\nmax = "%s"\n'
                '[ziel.tiny]\nhex = "build/tiny.hex"\nmax = "2K"\n'
                % ("32K" if language == "de" else "40K"))
    page = os.path.join(root, "seite.html")
    env = dict(os.environ, MURVELIN_SPRACHE=language)
    run = subprocess.run([verlauf, "--ziele", "murvelin.toml", "--html",
                          "seite.html", "--vergleich", "base"], cwd=root,
                         capture_output=True, text=True, env=env)
    if run.returncode != (1 if language == "de" else 0):  # big over it
        fail(f"small: status {run.returncode}: {run.stderr}")
    return page


# A name as long as C++ makes them, with no room to break it.
LONG_NAME = ("motor::regler<std::array<int, 16ul>>::"
             "schritt_mit_vorsteuerung_und_begrenzung_und_grenzwertueberwachung"
             "_im_regelkreis(int)")


def stack_project(verlauf, work):
    """A target with its stack, its deepest path kept beside the log: a
    line below the stack's chart that wraps at a phone's width."""
    root = os.path.join(work, "stack")
    shutil.rmtree(root, ignore_errors=True)
    write_log(os.path.join(root, "build", "fw.groesse.log"),
              [4000 + i for i in range(10)])
    stack_log = os.path.join(root, "build", "fw.stapel.groesse.log")
    write_log(stack_log, [600 + 8 * i for i in range(10)])
    with open(stack_log) as f:
        entry = f.read().splitlines()[-1]
    steps = [("Reset_Handler", 8), ("main", 16), (LONG_NAME, 480),
             ("memset", 12)]
    with open(os.path.join(root, "build", "fw.stapel.pfad"), "w") as f:
        f.write(f"# murvelin-stapel 1\t{entry}\n")
        for name, frame in steps:
            f.write(f"{name}\t{frame}\tci\t\tcall\n")
        f.write("\t36\t-\t\tinterrupt\nSysTick_Handler\t24\tci\t\tcall\n")
    with open(os.path.join(root, "murvelin.toml"), "w") as f:
        f.write('[ziel.fw]\nelf = "build/fw.elf"\naufrufe = "build"\n'
                'stapel_max = "2K"\n')
    subprocess.run([verlauf, "--ziele", "murvelin.toml", "--html",
                    "seite.html"], cwd=root, check=True)
    return os.path.join(root, "seite.html")


def many_targets(verlauf, work, n=200):
    root = os.path.join(work, "many")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    with open(os.path.join(root, "murvelin.toml"), "w") as f:
        for i in range(n):
            f.write(f'[ziel.t{i:03}]\nhex = "b/t{i:03}.hex"\nmax = "64K"\n')
            write_log(os.path.join(root, "b", f"t{i:03}.groesse.log"),
                      [1000 + 50 * i + 7 * k for k in range(12)])
    subprocess.run([verlauf, "--ziele", "murvelin.toml", "--html",
                    "seite.html"], cwd=root, check=True)
    return os.path.join(root, "seite.html")


def main():
    verlauf, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    browser = chromium()
    if browser is None:
        print("page_check: left out, Chromium is not installed "
              "(apt-get install chromium)")
        sys.exit(77)
    os.makedirs(work, exist_ok=True)

    small = small_project(verlauf, work)
    p = check_page(browser, small, work, "small")
    with open(small, encoding="utf-8") as f:
        if "5 Ziele: 1 gescheitert (big), 0 Warnungen." not in f.read():
            fail("small: the failed target is not named in the heading")
    rows = {r[0]: r for r in p.rows}
    want = {
        "app": ["app", "20348", "32 KiB", "62,1 %", "12420", "+60 (+0,3 %)",
                "ok", "+12 Bytes je Build, bei diesem Zuwachs voll in etwa "
                "1035 Builds"],
        "app.boot": ["app.boot", "3058", "4 KiB", "74,7 %", "1038",
                     "+10 (+0,3 %)", "ok",
                     "+2 Bytes je Build, bei diesem Zuwachs voll in etwa "
                     "519 Builds"],
        "big": ["big", "32900", "32 KiB", "100,4 %", "0", "+500 (+1,5 %)",
                "ueber Maximum", "+100 Bytes je Build, schon ueber dem "
                "Maximum"],
        "tiny": ["tiny", "1202", "2 KiB", "58,7 %", "846", "+2 (+0,2 %)",
                 "ok", "gleichbleibend"],
    }
    for name, cells in want.items():
        if rows.get(name) != cells:
            fail(f"small: row {name}: {rows.get(name)} (want {cells})")
    if len(p.rows) != 5 or p.sections != ["app", "big", "tiny"]:
        fail(f"small: rows {len(p.rows)}, sections {p.sections}")
    # Each row leads to a chart of its own, its title naming the row's
    # target (and a region as such).
    titles = {r[0]: p.charts.get(link[1:]) for r, link in zip(p.rows, p.links)}
    if titles != {"app": "Programmspeicher: app",
                  "app.boot": "Bereich: app.boot",
                  "app.anwendung": "Bereich: app.anwendung",
                  "big": "Programmspeicher: big",
                  "tiny": "Programmspeicher: tiny"} or len(p.charts) != 5:
        fail(f"small: the rows' charts {titles}, {len(p.charts)} charts")

    # The same in English.
    small = small_project(verlauf, work, "en")
    p = check_page(browser, small, work, "small-en")
    check_english(p, "small-en")
    with open(small, encoding="utf-8") as f:
        text = f.read()
    if "5 targets: 0 failed, 0 warnings. Source: log files. Base: base." \
            not in text:
        fail("small-en: the heading's line is not in English")
    rows = {r[0]: r[:5] for r in p.rows}
    want = {"app": ["app", "20348", "32 KiB", "62.1 %", "12420"],
            "app.boot": ["app.boot", "3058", "4 KiB", "74.7 %", "1038"],
            "big": ["big", "32900", "40 KiB", "80.3 %", "8060"]}
    for name, cells in want.items():
        if rows.get(name) != cells:
            fail(f"small-en: row {name}: {rows.get(name)} (want {cells})")
    titles = {r[0]: p.charts.get(link[1:]) for r, link in zip(p.rows, p.links)}
    if titles.get("app") != "Program memory: app" or \
            titles.get("app.boot") != "Region: app.boot":
        fail(f"small-en: the rows' charts {titles}")
    for heading in ("<h3>Regions</h3>", "<h3>Last builds</h3>",
                    "<th>Date</th><th>Bytes</th><th>Change</th>"):
        if heading not in text:
            fail(f"small-en: no {heading}")

    # The stack's path below its chart; check_page's phone width holds
    # the page to 390 px, so the path's long name must wrap.
    page = stack_project(verlauf, work)
    p = check_page(browser, page, work, "stack")
    with open(page, encoding="utf-8") as f:
        text = f.read()
    want = ('<p class="path">tiefster Pfad: Reset_Handler (8) &gt; main (16) '
            '&gt; ' + LONG_NAME.replace("<", "&lt;").replace(">", "&gt;") +
            ' (480) &gt; memset (12) + SysTick_Handler (24)</p>')
    if want not in text:
        fail("stack: no deepest path below the stack's chart")

    page = many_targets(verlauf, work)
    p = check_page(browser, page, work, "many")
    if len(p.rows) != 200 or len(p.sections) != 200:
        fail(f"many: {len(p.rows)} rows, {len(p.sections)} sections")
    if p.rows[199][:2] != ["t199", str(1000 + 50 * 199 + 77)]:
        fail(f"many: last row {p.rows[199]}")
    # No base: the budget judges, nothing is new.
    states = {r[6] for r in p.rows}
    if states != {"ok"}:
        fail(f"many: without a base the states are {sorted(states)}")
    print(f"page_check: passed; pages of {os.path.getsize(page)} bytes for "
          "200 targets; screenshots in " + work)


if __name__ == "__main__":
    main()
