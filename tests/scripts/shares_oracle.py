#!/usr/bin/env python3
"""--anteile against a sum of its own: the linker map's input sections read
here with a regular expression, each counted in flash where its output
section has bytes in the image and in RAM where it is zeroed or copied to
run elsewhere (as pyelftools reads the ELF file's sections and
segments), summed by
component (an archive's name, else the object's folder). Both must agree
to the byte, and the components with the fill must add up to the
sections. With a target file, its [komponenten] rules (read here with
tomllib, matched with a regular expression of each pattern) name the
components first, as --anteile --ziele TARGETS names them. Without a
rule, an object outside any archive whose code one compile unit alone
covers (its ranges as pyelftools reads them), compiled from that unit's
source, takes the top folder of the source within the project. The
bytes of LTO's partitions (*.ltrans.o) go by their symbols to the source
that declared each (its DIE's DW_AT_decl_file, by DW_AT_abstract_origin
or DW_AT_specification where it has none, as pyelftools reads them) and
that source's top folder; what no one source's DIE holds is counted
apart, as the lto bucket.

usage: shares_oracle.py MURVELIN_VERLAUF FIRMWARE.elf FIRMWARE.map [TARGETS]
"""
import collections
import json
import os
import re
import subprocess
import sys

from elftools.elf.elffile import ELFFile

verlauf, elf_path, map_path = sys.argv[1:4]
targets = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None


def pattern_re(pattern):
    """A pattern of the target file as a regular expression of a path."""
    out, i = "", 0
    while i < len(pattern):
        if pattern.startswith("**/", i):
            out, i = out + "(?:.*/)?", i + 3
        elif pattern.startswith("**", i):
            out, i = out + ".*", i + 2
        elif pattern[i] == "*":
            out, i = out + "[^/]*", i + 1
        elif pattern[i] == "?":
            out, i = out + "[^/]", i + 1
        else:
            out, i = out + re.escape(pattern[i]), i + 1
    return re.compile(out + r"\Z")


rules = []  # (component, [(regex, whole path?)]) in the file's order
root = None
if targets:
    import tomllib
    with open(targets, "rb") as f:
        doc = tomllib.load(f)
    root = os.path.dirname(targets)
    table = doc.get("komponenten", doc.get("components", {}))
    for name, given in table.items():
        given = [given] if isinstance(given, str) else given
        rules.append((name, [(pattern_re(p), "/" in p) for p in given]))


def ruled(path):
    """The component of the first rule that matches path, or None."""
    full = os.path.normpath(os.path.join(os.path.dirname(
        os.path.abspath(map_path)), path))
    if full.startswith(root + os.sep):
        full = full[len(root) + 1:]
    for name, patterns in rules:
        for regex, whole in patterns:
            if regex.match(full if whole else os.path.basename(full)):
                return name
    return None


SHF_ALLOC = 2
kinds = {}  # output section: (in flash, in RAM)
with open(elf_path, "rb") as f:
    elf = ELFFile(f)
    loads = [s for s in elf.iter_segments() if s["p_type"] == "PT_LOAD"]
    for sec in elf.iter_sections():
        if not sec["sh_flags"] & SHF_ALLOC or sec["sh_size"] == 0:
            continue
        nobits = sec["sh_type"] == "SHT_NOBITS"
        holding = [g for g in loads if not nobits and
                   g["p_offset"] <= sec["sh_offset"] and
                   sec["sh_offset"] + sec["sh_size"] <=
                   g["p_offset"] + g["p_filesz"]]
        in_image = bool(holding)
        # Zeroed at start, or copied from flash to run elsewhere (data,
        # code in RAM); a section that runs where it is loaded is flash's
        # (.init_array is writable, but in flash).
        written = nobits or any(g["p_vaddr"] != g["p_paddr"] for g in holding)
        kinds[sec.name] = (in_image, written, sec["sh_size"])
    units = []  # (ranges, source path) of each compile unit
    if elf.has_dwarf_info():
        dwarf = elf.get_dwarf_info()
        lists = dwarf.range_lists()
        for cu in dwarf.iter_CUs():
            top = cu.get_top_DIE()
            if top.tag != "DW_TAG_compile_unit":
                continue
            at = top.attributes
            name = at["DW_AT_name"].value.decode() if "DW_AT_name" in at else ""
            folder = (at["DW_AT_comp_dir"].value.decode()
                      if "DW_AT_comp_dir" in at else "")
            low = at["DW_AT_low_pc"].value if "DW_AT_low_pc" in at else 0
            ranges = []
            if "DW_AT_ranges" in at:
                for r in lists.get_range_list_at_offset(
                        at["DW_AT_ranges"].value, cu=cu):
                    if not hasattr(r, "begin_offset"):
                        continue
                    b, e = r.begin_offset, r.end_offset
                    if type(r).__name__ == "RangeEntry" and not r.is_absolute:
                        b, e = b + low, e + low
                    ranges.append((b, e))
            elif "DW_AT_high_pc" in at:
                high = at["DW_AT_high_pc"]
                ranges.append((low, high.value if high.form == "DW_FORM_addr"
                               else low + high.value))
            units.append(([r for r in ranges if r[1] > r[0]],
                          os.path.join(folder, name) if name else ""))


def decl_path(die):
    """The file that declared die's function or variable, or None."""
    by_spec = False
    for _ in range(8):
        at = die.attributes
        if "DW_AT_decl_file" in at and (
                "DW_AT_declaration" not in at or by_spec):
            cu = die.cu
            lp = dwarf.line_program_for_CU(cu)
            if lp is None:
                return None
            index = at["DW_AT_decl_file"].value
            files = lp["file_entry"]
            version = lp["version"]
            if version < 5:
                index -= 1
            if index < 0 or index >= len(files):
                return None
            entry = files[index]
            name = entry.name.decode()
            dirs = lp["include_directory"]
            if entry.dir_index == 0 and version < 5:
                folder = cu.get_top_DIE().attributes.get("DW_AT_comp_dir")
                folder = folder.value.decode() if folder else ""
            else:
                d = entry.dir_index - (1 if version < 5 else 0)
                folder = dirs[d].decode()
                if version >= 5 and entry.dir_index != 0 and not \
                        folder.startswith("/"):
                    folder = os.path.join(dirs[0].decode(), folder)
                elif version < 5 and not folder.startswith("/"):
                    top = cu.get_top_DIE().attributes.get("DW_AT_comp_dir")
                    folder = os.path.join(top.value.decode() if top else "",
                                          folder)
            return os.path.join(folder, name)
        if "DW_AT_abstract_origin" in die.attributes:
            die = die.get_DIE_from_attribute("DW_AT_abstract_origin")
            by_spec = False
        elif "DW_AT_specification" in die.attributes:
            die = die.get_DIE_from_attribute("DW_AT_specification")
            by_spec = True
        else:
            return None
    return None


declared = []  # (from, to, source): a variable's to is its from
symbols = []  # (address, size) of the sized functions and objects
with open(elf_path, "rb") as f:
    elf = ELFFile(f)
    tab = elf.get_section_by_name(".symtab")
    for y in tab.iter_symbols() if tab else []:
        if y["st_info"]["type"] in ("STT_FUNC", "STT_OBJECT") and \
                y["st_size"] > 0 and isinstance(y["st_shndx"], int):
            symbols.append((y["st_value"] & ~1, y["st_size"]))
    if elf.has_dwarf_info() and any(
            l.rstrip().endswith(".ltrans.o") for l in open(
                map_path, encoding="utf-8", errors="replace")):
        dwarf = elf.get_dwarf_info()
        for cu in dwarf.iter_CUs():
            for die in cu.iter_DIEs():
                at = die.attributes
                span = None
                if die.tag == "DW_TAG_subprogram" and "DW_AT_low_pc" in at \
                        and "DW_AT_high_pc" in at:
                    low, high = at["DW_AT_low_pc"].value, at["DW_AT_high_pc"]
                    span = (low, high.value if high.form == "DW_FORM_addr"
                            else low + high.value)
                elif die.tag == "DW_TAG_variable" and "DW_AT_location" in at:
                    loc = at["DW_AT_location"]
                    size = cu["address_size"]
                    if loc.form == "DW_FORM_exprloc" and \
                            len(loc.value) == 1 + size and loc.value[0] == 3:
                        a = int.from_bytes(bytes(loc.value[1:]), "little")
                        span = (a, a)
                if span:
                    path = decl_path(die)
                    if path:
                        declared.append((span[0], span[1], path))
symbols.sort()


def source_of(a, n):
    """The one source whose function holds [a, a+n) or variable is at a."""
    hits = set()
    whole = False
    for f, t, path in declared:
        variable = f == t
        if (variable and a <= f < a + n) or (not variable and f < a + n
                                              and t > a):
            hits.add(path)
            whole = whole or (f == a if variable else f <= a and t >= a + n)
    return hits.pop() if len(hits) == 1 and whole else None


records = []  # section, name, address, size, file of every input
INPUT = re.compile(r"^ (\S+)\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)(?: (.*?))?\s*$")
WRAPPED = re.compile(r"^\s{16}(0x[0-9a-f]+)\s+(0x[0-9a-f]+)(?: (.*?))?\s*$")
OUTPUT = re.compile(r"^(\S+)\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)")
sums = collections.defaultdict(lambda: [0, 0])
fill = [0, 0]
lto = [0, 0]  # LTO's partitions, whose sources the map does not name
section = None
wrapped_output = None
pending = None
listing = False
for line in open(map_path, encoding="utf-8", errors="replace"):
    line = line.rstrip("\n")
    if line.startswith("Linker script and memory map"):
        listing = True
        continue
    if not listing:
        continue
    if line and not line[0].isspace():
        m = OUTPUT.match(line)
        section = m.group(1) if m else None
        wrapped_output = line.strip() if not m and " " not in line else None
        pending = None
        continue
    if wrapped_output and re.match(r"^\s+0x[0-9a-f]+\s+0x[0-9a-f]+", line):
        section, wrapped_output = wrapped_output, None
        continue
    wrapped_output = None
    m = INPUT.match(line)
    name, size, where = None, 0, None
    if m and "(" not in m.group(1):
        name, size, where = m.group(1), int(m.group(3), 16), m.group(4) or ""
        address = int(m.group(2), 16)
    elif re.match(r"^ (\S+)$", line):
        pending = line.strip()
        continue
    elif pending and WRAPPED.match(line):
        w = WRAPPED.match(line)
        name, size, where = pending, int(w.group(2), 16), w.group(3) or ""
        address = int(w.group(1), 16)
    pending = None
    if name is None or section not in kinds or size == 0:
        continue
    records.append((section, name, address, size, where))


def unit_at(a, b):
    """The unit whose one range holds [a, b) where no other touches it."""
    hits = [i for i, (rs, _) in enumerate(units)
            if any(f < b and t > a for f, t in rs)]
    if len(set(hits)) != 1:
        return None
    i = hits[0]
    return i if any(f <= a and t >= b for f, t in units[i][0]) else None


def compiled_from(obj, source):
    obj, source = os.path.basename(obj), os.path.basename(source)
    for ext in (".o", ".obj"):
        if obj.endswith(ext) and len(obj) > len(ext):
            obj = obj[:-len(ext)]
            break
    return obj in (source, os.path.splitext(source)[0])


here = root or os.path.dirname(os.path.abspath(map_path))
map_dir = os.path.dirname(os.path.abspath(map_path))
unit_of = {}
for section, name, address, size, where in records:
    if name == "*fill*" or where.endswith(".ltrans.o") or re.match(
            r"^(.*\.a)\((.*)\)$", where):
        continue
    u = unit_at(address, address + size)
    if u is not None:
        unit_of[where] = u if unit_of.get(where, u) == u else -1
by_unit = {}
for where, u in unit_of.items():
    source = units[u][1] if u >= 0 else ""
    if not source or not compiled_from(where, source):
        continue
    full = os.path.normpath(os.path.join(map_dir, source))
    if not full.startswith(here + os.sep):
        continue
    shown = full[len(here) + 1:]
    by_unit[where] = shown.split("/")[0] if "/" in shown else "."

for section, name, address, size, where in records:
    flash, ram, _ = kinds[section]
    if where.endswith(".ltrans.o"):
        # The symbols that begin within it, each to its source.
        covered = 0
        for a, n in symbols:
            if not address <= a < address + size:
                continue
            n = min(n, address + size - a, size - covered)
            covered += n
            source = source_of(a, n)
            full = source and os.path.normpath(os.path.join(map_dir, source))
            into = lto
            if full and full.startswith(here + os.sep):
                shown = full[len(here) + 1:]
                into = sums[shown.split("/")[0] if "/" in shown else "."]
            elif full:
                into = sums[os.path.dirname(full)]
            into[0] += n if flash else 0
            into[1] += n if ram else 0
        lto[0] += size - covered if flash else 0
        lto[1] += size - covered if ram else 0
        continue
    into = fill if name == "*fill*" else None
    if into is None:
        a = re.match(r"^(.*\.a)\((.*)\)$", where)
        component = ruled(a.group(1) if a else where) if rules else None
        if component is None and not a:
            component = by_unit.get(where)
        into = sums[component or (os.path.basename(a.group(1)) if a else
                                  (os.path.dirname(where) or "."))]
    into[0] += size if flash else 0
    into[1] += size if ram else 0

# Run where ld ran, as the paths of the map are taken from there.
out = subprocess.run([os.path.abspath(verlauf)] +
                     (["--ziele", targets] if targets else []) +
                     ["--anteile", os.path.abspath(elf_path), "--linkerkarte",
                      os.path.basename(map_path), "--json"],
                     capture_output=True, text=True,
                     cwd=os.path.dirname(os.path.abspath(map_path)))
if out.returncode != 0:
    sys.exit("shares_oracle: status %d: %s" % (out.returncode, out.stderr))
report = json.loads(out.stdout)
got = {c["name"]: [c["flash"], c["ram"]] for c in report["levels"]}
problems = []
if got != dict(sums):
    problems.append("components %s, counted here %s" % (got, dict(sums)))
if [report["fill"]["flash"], report["fill"]["ram"]] != fill:
    problems.append("fill %s, counted here %s" % (report["fill"], fill))
if [report["lto"]["flash"], report["lto"]["ram"]] != lto:
    problems.append("LTO %s, counted here %s" % (report["lto"], lto))
total = [sum(s for fl, _, s in kinds.values() if fl),
         sum(s for _, r, s in kinds.values() if r)]
added = [sum(v[i] for v in sums.values()) + fill[i] + lto[i] +
         report["unattributed"][("flash", "ram")[i]] for i in (0, 1)]
if added != total:
    problems.append("the rows add up to %s, the sections to %s" %
                    (added, total))
for p in problems:
    print("shares_oracle: " + p)
if problems:
    sys.exit(1)
print("shares_oracle: %d components, flash %d, RAM %d: passed" %
      (len(got), total[0], total[1]))
