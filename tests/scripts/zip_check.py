#!/usr/bin/env python3
"""The Windows ZIP holds both programs, the README and the licence, and its
texts have CR LF line ends only.

usage: tests/scripts/zip_check.py build-win/murvelin-VERSION-win64.zip
"""
import sys
import zipfile

z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
for n in names:
    print(n)
for want in ("murvelin.exe", "murvelin-verlauf.exe", "README.txt",
             "LICENSE.txt"):
    assert any(n.endswith("/" + want) for n in names), want
for n in names:
    if n.endswith(".txt"):
        text = z.read(n)
        assert text.count(b"\n") == text.count(b"\r\n") > 0, n + ": not CR LF"
print("zip_check: passed")
