#!/usr/bin/env python3
"""What comment.sh makes of a size run's report (FOLDER: groesse.md,
aenderung.txt), which a fork may have written: every figure and line of
it is read here as data and leaves as a file or as JSON, never as part of
a command line.

  bericht.py kommentar FOLDER VERDICT NAME QUIET HEADING OK WARNED FAILED
      the comment, to FOLDER/kommentar.md; QUIET: a line said below the
      verdict where no target changed by the threshold, or ""
  bericht.py schwelle FOLDER KOMMENTAR BYTES POINT
      the input kommentar read: "immer", "nie", "ab TEXT" (a comment is
      due: some target changed by at least it) or "unter TEXT"; status 2
      where it is none of immer, nie, ab SIZE
  bericht.py check FOLDER VERDICT NAME HEADING WORD CUT
      the check run's completion, to FOLDER/check.json
"""
import json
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


def kommentar(folder, verdict, name, quiet, heading, *heads):
    # The verdict line is the checked verdict's, never the report's own.
    head = heading + dict(zip(("ok", "warnung", "gescheitert"), heads))[verdict]
    lines = report_lines(folder)[1:]
    if quiet:
        lines = ["", quiet] + lines
    body = quiet_mentions("\n".join([head] + lines))
    with open(folder + "/kommentar.md", "w", encoding="utf-8") as f:
        f.write("<!-- murvelin-groesse%s status=%s -->\n%s"
                % (name, verdict, body))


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


def bounded(lines, cut, name):
    """The lines joined, within LIMIT: the last ones left out and a note
    of how many, and where the whole report is."""
    text = "\n".join(lines)
    if width(text) <= LIMIT:
        return text
    kept = list(lines)
    while kept:
        kept.pop()
        note = cut % (len(lines) - len(kept), name)
        text = "\n".join(kept + ["", note])
        if width(text) <= LIMIT:
            return text
    return note[:LIMIT]


def check(folder, verdict, name, heading, word, cut):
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
    summary = bounded([quiet_mentions(line) for line in table], cut, name)
    text = bounded([quiet_mentions(line) for line in rest], cut, name)
    if not summary:
        summary, text = text or title, ""
    output = {"title": title, "summary": summary}
    if text:
        output["text"] = text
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
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
