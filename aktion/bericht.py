#!/usr/bin/env python3
"""What comment.sh makes of a size run's report (FOLDER: groesse.md,
aenderung.txt), which a fork may have written: every figure and line of
it is read here as data and leaves as a file or as JSON, never as part of
a command line.

  bericht.py kommentar FOLDER VERDICT NAME QUIET HEADING OK WARNED FAILED
                     SHA CUT EARLIER BEFORE
      the comment, to FOLDER/kommentar.md, within a comment's 65 536
      characters (CUT: the note of how many rows were left out); QUIET: a
      line said below the verdict where no target changed by the
      threshold, or ""; SHA: the push it is for; BEFORE: the file of the
      comment it replaces, or "", whose pushes it keeps, folded under
      EARLIER
  bericht.py schwelle FOLDER KOMMENTAR BYTES POINT
      the input kommentar read: "immer", "nie", "ab TEXT" (a comment is
      due: some target changed by at least it) or "unter TEXT"; status 2
      where it is none of immer, nie, ab SIZE
  bericht.py check FOLDER VERDICT NAME HEADING WORD CUT GROWN NO_LINES
      the check run's completion, to FOLDER/check.json; with the
      annotations of the symbols that grew, from FOLDER/symbole/N.json
      (murvelin-verlauf --symbole --gegen --json of target N, its name in
      N.ziel): GROWN their text ("+248 Bytes: parse_line"), NO_LINES the
      summary's note where no build compared had line tables
  bericht.py zusammenfassung FOLDER SUMMARY CUT NAME
      the whole report, FOLDER/vollstaendig.md, added to the job summary's
      file SUMMARY within 1 MiB in all (CUT: the note of how many rows
      were left out)
"""
import base64
import glob
import json
import os
import re
import sys

# The Checks API's bound on a title, summary and text.
LIMIT = 65535


def quiet_mentions(text):
    """No @name notifies anyone: a zero-width joiner after the @ (an
    address stays as it is)."""
    return re.sub(r"(?<![A-Za-z0-9_])@(?=[A-Za-z0-9_-])", "@\u200d", text)


def report_lines(folder):
    with open(folder + "/groesse.md", encoding="utf-8",
              errors="replace") as f:
        return f.read().split("\n")


def kommentar(folder, verdict, name, quiet, heading, ok, warned, failed,
              sha, cut, earlier, before):
    # The verdict line is the checked verdict's, never the report's own.
    words = {"ok": ok, "warnung": warned, "gescheitert": failed}
    lines = report_lines(folder)[1:]
    if quiet:
        lines = ["", quiet] + lines
    # Kept as written: it is shown inert, mentions quieted, when shown.
    first = next((line for line in lines if line.strip()), "")
    lines = [quiet_mentions(line) for line in lines]
    pushes = history(before, (sha, verdict, one_line(first)))
    top = ("<!-- murvelin-groesse%s status=%s -->\n%s%s"
           % (name, verdict, heading, words[verdict]))
    tail = folded(pushes[1:], earlier, words)
    marks = STANDS + "\n" + "".join(
        "<!-- murvelin-stand %s %s %s -->\n"
        % (s, v, base64.b64encode(t.encode()).decode()) for s, v, t in pushes)
    room = COMMENT - width(top) - 1 - width(tail) - width(marks) - 1
    body = "\n".join([top, cut_rows(lines, room, cut, name)])
    if not body.endswith("\n"):
        body += "\n"
    with open(folder + "/kommentar.md", "w", encoding="utf-8") as f:
        f.write(body + tail + marks)


# What a comment holds, in characters as GitHub counts them.
COMMENT = 65536
# The pushes a comment keeps folded, and the characters of each one's line.
PUSHES = 20
LINE = 200
STANDS = "<!-- murvelin-staende -->"
STAND = re.compile(r"<!-- murvelin-stand ([0-9a-f]{7,40}) "
                   r"(ok|warnung|gescheitert) "
                   r"([A-Za-z0-9+/]{0,1200}={0,2}) -->")


def one_line(text):
    """text on one line of at most LINE characters."""
    return " ".join("".join(c if c.isprintable() else " "
                            for c in text).split())[:LINE]


def inert(text):
    """text as Markdown that marks nothing up: no HTML, no mention."""
    text = (text.replace("&", "&amp;").replace("<", "&lt;")
            .replace(">", "&gt;"))
    return quiet_mentions(re.sub(r"([\\`*_\[\]|~#!])", r"\\\1", text))


def history(before, push):
    """This push and the ones before it, newest first, at most PUSHES + 1:
    read back from the hidden lines of the comment in the file before
    (ours, yet its lines come from a fork's reports: each entry is
    checked, and its line is only ever shown inert)."""
    pushes, old = [push], ""
    try:
        if before:
            with open(before, encoding="utf-8", errors="replace") as f:
                old = f.read()
    except OSError:
        pass
    # Ours are the lines after the last STANDS: those the report has
    # above it are not read.
    lines = old.split("\n")
    while lines and not lines[-1]:
        lines.pop()
    end = len(lines)
    while end > 0 and STAND.fullmatch(lines[end - 1]):
        end -= 1
    if end == 0 or lines[end - 1] != STANDS:
        return pushes
    for m in (STAND.fullmatch(line) for line in lines[end:]):
        if len(pushes) > PUSHES:
            break
        try:
            told = base64.b64decode(m.group(3), validate=True).decode(
                "utf-8", errors="replace")
        except ValueError:
            continue
        # A re-run of the same push replaces its entry.
        if m.group(1) not in (s for s, _, _ in pushes):
            pushes.append((m.group(1), m.group(2), one_line(told)))
    return pushes


def folded(pushes, earlier, words):
    """The earlier pushes' lines, newest first, in a folded block."""
    if not pushes:
        return ""
    return ("\n<details><summary>%s</summary>\n\n" % (earlier % len(pushes))
            + "".join("- `%s` %s%s\n" % (s[:7], words[v],
                                          ": " + inert(t) if t else "")
                      for s, v, t in pushes)
            + "\n</details>\n")


ROW_SEP = re.compile(r"\|[ :|-]*-[ :|-]*\|?")
NUMBER = re.compile(r"([+\-\u2212]?)\s*([0-9][0-9.,' \u202f]*)")


def last_number(row):
    """The size of the change in a row's last cell, 0 where none."""
    cells = [c.strip() for c in row.strip().strip("|").split("|")]
    m = NUMBER.search(cells[-1] if cells else "")
    return int(re.sub(r"[^0-9]", "", m.group(2)) or 0) if m else 0


def cut_rows(lines, room, cut, name, first=None, measure=None):
    """The lines joined, within room characters (as measure counts them,
    width where None): where they are longer, rows are left out, the least
    important first (the rows of tables like the first one after it: the
    unchanged targets; then the rows of the other tables, the smallest
    change first: the symbols; then the first table's from its end; then
    any line from the end), and a note of how many rows were left out, and
    where the whole report is. first: the head of the first table where
    the lines no longer hold it (the check run's text)."""
    measure = measure or width
    text = "\n".join(lines)
    if measure(text) <= room:
        return text
    sizes = [measure(line) + 1 for line in lines]
    order, i = [[], [], [], []], 0
    while i < len(lines):
        if not lines[i].startswith("|"):
            i += 1
            continue
        end = i
        while end < len(lines) and lines[end].startswith("|"):
            end += 1
        head = []
        if end - i >= 2 and ROW_SEP.fullmatch(lines[i + 1].strip()):
            head = lines[i:i + 2]
        rows = range(i + len(head), end)
        if first is None:
            first = head
            order[2] += reversed(rows)
        elif head and head == first:
            order[0] += rows
        else:
            order[1] += rows
        i = end
    order[0].reverse()
    order[1].sort(key=lambda r: (last_number(lines[r]), -r))
    rows = set(order[0] + order[1] + order[2])
    order[3] = [r for r in reversed(range(len(lines))) if r not in rows]
    # The note is counted at its longest: the count of every line.
    note = cut % (len(lines), name)
    used, left = sum(sizes) + measure(note) + 1, set()
    for r in (r for group in order for r in group):
        if used <= room:
            break
        used -= sizes[r]
        left.add(r)
    kept = [line for r, line in enumerate(lines) if r not in left]
    note = cut % (len(left), name)
    text = "\n".join(kept + ["", note])
    return text if measure(text) <= room else note[:max(room, 0)]


SIZE = re.compile(r"ab +(0[xX][0-9a-fA-F]+|[0-9]+)([KM]?)")
SHARE = re.compile(r"ab +([0-9]+)(?:[.,]([0-9]{1,3}))? *%")


def changes(folder):
    """Each target's change and base from aenderung.txt, or None where
    the file is missing or not in its form."""
    try:
        with open(folder + "/aenderung.txt", encoding="utf-8",
                  errors="replace") as f:
            rows = f.read().splitlines()
    except OSError:
        return None
    out = []
    for row in rows:
        m = re.fullmatch(r"([0-9]{1,20})\t([0-9]{1,20})\t.*", row)
        if not m:
            return None
        out.append((int(m.group(1)), int(m.group(2))))
    return out


def schwelle(folder, given, bytes_format, point):
    given = given.strip()
    if given in ("immer", "nie"):
        print(given)
        return 0
    size, share = SIZE.fullmatch(given), SHARE.fullmatch(given)
    if size:
        n = int(size.group(1), 0) * {"": 1, "K": 1024, "M": 1048576}[
            size.group(2)]
        if n == 0:
            return 2
        shown = bytes_format % n
        due = lambda change, base: change >= n  # noqa: E731
    elif share:
        # Thousandths of a percent, compared exactly with change / base.
        frac = (share.group(2) or "").ljust(3, "0")
        milli = int(share.group(1)) * 1000 + int(frac)
        if milli == 0:
            return 2
        shown = share.group(1) + (point + share.group(2)
                                  if share.group(2) else "") + " %"
        due = lambda change, base: (  # noqa: E731
            change * 100000 >= milli * base if base else change > 0)
    else:
        return 2
    rows = changes(folder)
    # A report without its changes is commented, as before the threshold.
    hit = rows is None or any(due(c, b) for c, b in rows)
    print(("ab " if hit else "unter ") + shown)
    return 0


def width(text):
    """Characters as GitHub counts them at most: UTF-16 units."""
    return len(text.encode("utf-16-le")) // 2


# What a step's summary takes, in bytes: GitHub drops a larger one whole.
SUMMARY = 1 << 20


def utf8(text):
    return len(text.encode("utf-8"))


def zusammenfassung(folder, summary, cut, name):
    """The whole report (FOLDER/vollstaendig.md) added to the job's summary
    file, within what it has left of SUMMARY bytes: its rows left out as
    a comment's are, counted."""
    try:
        with open(folder + "/vollstaendig.md", encoding="utf-8",
                  errors="replace") as f:
            lines = f.read().split("\n")
    except OSError:
        return 2
    # What the job's earlier steps wrote counts; a file not yet made, none.
    used = os.path.getsize(summary) if os.path.isfile(summary) else 0
    text = cut_rows(lines, SUMMARY - used, cut, name, measure=utf8)
    if text and not text.endswith("\n"):
        text += "\n"
    # Still too large only where even the note has no room: nothing added.
    if used + utf8(text) <= SUMMARY:
        with open(summary, "a", encoding="utf-8") as f:
            f.write(text)
    return 0


# The annotations a check run takes in one request, and so in all here.
ANNOTATIONS = 50


def safe_path(path):
    """Whether path names a file of the repository as GitHub takes it:
    relative, its parts neither empty nor "." or "..", printable."""
    if not isinstance(path, str) or not 0 < len(path) <= 1000:
        return False
    parts = path.split("/")
    return (path.isprintable() and "\\" not in path and
            not re.match(r"[A-Za-z]:", path) and
            all(p not in ("", ".", "..") for p in parts))


def count(value, most):
    """Whether value is a whole number from 1 to most (JSON's true is
    none)."""
    return (isinstance(value, int) and not isinstance(value, bool) and
            0 < value <= most)


def annotations(folder, grown):
    """The annotations of the symbols that grew, the largest growth first,
    at most ANNOTATIONS; and whether any build compared had line tables
    (None where no ELF target was compared). The files come from a fork's
    run: each value is checked, a row with one out of its form is left
    out."""
    rows, lines, compared = [], False, False
    for path in sorted(glob.glob(os.path.join(folder, "symbole", "*.json"))):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                d = json.load(f)
            with open(path[:-len(".json")] + ".ziel", encoding="utf-8",
                      errors="replace") as f:
                target = one_line(f.read())
        except (OSError, ValueError, RecursionError):
            continue
        if not isinstance(d, dict):
            continue
        compared = True
        if d.get("lines") is not True:
            continue
        lines = True
        changes = d.get("changes")
        for c in changes if isinstance(changes, list) else []:
            if not isinstance(c, dict):
                continue
            delta, name = c.get("delta"), c.get("name")
            if (count(delta, 1 << 53) and isinstance(name, str) and
                    safe_path(c.get("file")) and count(c.get("line"), 10**8)):
                rows.append((delta, target, one_line(name), c["file"],
                             c["line"]))
    rows.sort(key=lambda r: (-r[0], r[1], r[2], r[3], r[4]))
    notes = [{"path": path, "start_line": line, "end_line": line,
              "annotation_level": "notice",
              "message": grown % ("+%d" % delta, name),
              **({"title": target} if target else {})}
             for delta, target, name, path, line in rows[:ANNOTATIONS]]
    return notes, (lines if compared else None)


def check(folder, verdict, name, heading, word, cut, grown, no_lines):
    lines = report_lines(folder)[1:]
    # The summary is the report's first table; the text all the rest.
    start = next((i for i, line in enumerate(lines)
                  if line.startswith("|")), None)
    if start is None:
        table, rest = [], lines
    else:
        end = start
        while end < len(lines) and lines[end].startswith("|"):
            end += 1
        table, rest = lines[start:end], lines[:start] + lines[end:]
    while rest and not rest[0].strip():
        rest.pop(0)
    while rest and not rest[-1].strip():
        rest.pop()
    # A title is plain text: no heading marks, no emoji code.
    title = (heading.lstrip("#").strip() + " " +
             re.sub(r"^:[a-z_]+: *", "", word)).strip()
    notes, lines = annotations(folder, grown)
    # Without line tables the summary says once why no line is marked.
    said = "\n\n" + no_lines if lines is False else ""
    room = LIMIT - width(said)
    table = [quiet_mentions(line) for line in table]
    rest = [quiet_mentions(line) for line in rest]
    # Both cut by their rows' importance, the text's tables weighed
    # against the summary's head (the unchanged targets' go first).
    summary = cut_rows(table, room, cut, name)
    head = table[:2] if len(table) > 1 and ROW_SEP.fullmatch(
        table[1].strip()) else None
    text = cut_rows(rest, LIMIT, cut, name, head)
    if not summary:
        summary, text = cut_rows(rest, room, cut, name) or title, ""
    summary += said
    output = {"title": title, "summary": summary}
    if text:
        output["text"] = text
    if notes:
        output["annotations"] = notes
    body = {"status": "completed",
            "conclusion": {"ok": "success", "warnung": "neutral",
                           "gescheitert": "failure"}[verdict],
            "output": output}
    with open(folder + "/check.json", "w", encoding="utf-8") as f:
        json.dump(body, f, ensure_ascii=False)


def main(args):
    what, rest = args[0], args[1:]
    if what == "kommentar":
        kommentar(*rest)
    elif what == "schwelle":
        return schwelle(*rest)
    elif what == "check":
        check(*rest)
    elif what == "zusammenfassung":
        return zusammenfassung(*rest)
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
