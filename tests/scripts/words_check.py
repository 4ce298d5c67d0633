#!/usr/bin/env python3
"""Every text murvelin-verlauf shows comes from its message table.

The words of the German table that its English table does not have are
German words; a string literal of the sources that holds one is a text
left outside the table, unless it is data a program reads (a target file
key, a file name, a JSON name): those are listed in words_data.txt. Also
checks the tables themselves: the same keys in the same order in both
languages, no text empty. Prints each finding and exits 1 if any.

usage: words_check.py SRC_DIR DATA_LIST
"""
import pathlib
import re
import sys

# The counting program's own files: its texts are its fixed interface and
# German only, never the table's.
OWN_TEXTS = {"murvelin.cpp", "count/hex_file.cpp", "log/usage_log.cpp"}

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
WORD = re.compile(r"(?<![A-Za-z0-9_])[A-Za-z]{3,}(?![A-Za-z0-9_])")
ENTRY = re.compile(r"^W\((\w+),\s*(.*)\)\s*$")
# German words any message is bound to hold, for texts that never reached
# the table.
COMMON = set("""nicht kein keine keinen keiner und oder ist sind mit fuer
ueber von eine einen einer als bei nach aus den dem des sich wird noch nur
auch schon gilt braucht Datei Zeile Zeilen Ziel Ziele Bereich Bereiche
Groesse Fehler Warnung Eintrag Abschnitt Speicher""".split())


def strip_comments(code):
    """The code without its comments, its literals kept (and lines)."""
    out, i, n = [], 0, len(code)
    while i < n:
        c = code[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and code[j] != c and code[j] != "\n":
                j += 2 if code[j] == "\\" else 1
            out.append(code[i:j + 1])
            i = j + 1
        elif code.startswith("//", i):
            j = code.find("\n", i)
            i = n if j < 0 else j
        elif code.startswith("/*", i):
            j = code.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * code.count("\n", i, j))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def table(folder):
    """[(key, text)] of a language's .inc files, in de.inc's order."""
    entries = []
    order = (folder.parent / (folder.name + ".inc")).read_text()
    for name in re.findall(r'#include "words/\w+/(\w+\.inc)"', order):
        joined = ""
        for line in (folder / name).read_text().splitlines():
            if line.startswith("//"):
                continue
            joined += line.strip() + " "
            m = ENTRY.match(joined.strip())
            if m:
                text = "".join(LITERAL.findall(m.group(2)))
                entries.append((m.group(1), text))
                joined = ""
    return entries


def main():
    src = pathlib.Path(sys.argv[1])
    data = set()
    for line in pathlib.Path(sys.argv[2]).read_text().splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            data.add(line)
    findings = []
    de, en = table(src / "words" / "de"), table(src / "words" / "en")
    if [k for k, _ in de] != [k for k, _ in en]:
        findings.append("the English table's keys differ from the German's")
    findings += ["empty text: " + k for k, t in de + en if t == ""]

    english = {w for _, t in en for w in WORD.findall(t)}
    german = ({w for _, t in de for w in WORD.findall(t)} | COMMON) - english
    for path in sorted(src.rglob("*")):
        rel = path.relative_to(src).as_posix()
        if path.suffix not in (".cpp", ".h") or rel.startswith("words/"):
            continue
        if rel in OWN_TEXTS:
            continue
        code = strip_comments(path.read_text(errors="replace"))
        for number, line in enumerate(code.splitlines(), 1):
            for literal in LITERAL.findall(line):
                if literal in data:
                    continue
                hits = [w for w in WORD.findall(literal) if w in german]
                if hits:
                    findings.append("src/%s:%d: \"%s\" (%s)" %
                                    (rel, number, literal, ", ".join(hits)))
    for f in findings:
        print(f)
    if findings:
        print("words_check: %d findings" % len(findings))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
