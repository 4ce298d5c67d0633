#!/usr/bin/env python3
"""The ELF reader against pyelftools: for real ELF files (the fixtures of
avr-gcc and arm-none-eabi-gcc, little and big endian, and an ELF64 the
host's compiler links here) the sections of --elf --json and the symbols
of --symbole --json must be what pyelftools reads, names demangled by
c++filt; and the regions of --elf --linkerkarte what ld's own
--print-memory-usage says (kept beside the map), less the gaps of
alignment between sections, which ld counts as used.

usage: elf_oracle.py MURVELIN_VERLAUF DATA_DIR WORK_DIR
Exit 77 (skipped) where pyelftools is missing.
"""
import collections
import json
import os
import shutil
import subprocess
import sys

try:
    from elftools.elf.elffile import ELFFile
    from elftools.elf.constants import SH_FLAGS
except ImportError:
    print("elf_oracle: pyelftools missing, skipped")
    sys.exit(77)

VERLAUF, DATA, WORK = sys.argv[1:4]


def fail(what):
    print("elf_oracle: " + what, file=sys.stderr)
    sys.exit(1)


def ours(*args, fits=False):
    """--json's answer; where fits, the status must say so (0)."""
    r = subprocess.run([VERLAUF, *args, "--json"], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True)
    if r.returncode not in ((0,) if fits else (0, 1)):
        fail(f"{args}: status {r.returncode}: {r.stderr}")
    return json.loads(r.stdout)


def load_address(elf, sec):
    """Where the image holds the section's bytes: none for NOBITS, else
    in the PT_LOAD segment whose file part holds its start."""
    addr = sec["sh_addr"]
    if sec["sh_type"] == "SHT_NOBITS":
        return addr
    for seg in elf.iter_segments():
        if (seg["p_type"] == "PT_LOAD" and
                seg["p_vaddr"] <= addr < seg["p_vaddr"] + seg["p_memsz"] and
                addr + sec["sh_size"] <= seg["p_vaddr"] + seg["p_memsz"]):
            if addr - seg["p_vaddr"] < seg["p_filesz"]:
                return addr - seg["p_vaddr"] + seg["p_paddr"]
            return addr
    return addr


def sections_of(elf):
    out = []
    for s in elf.iter_sections():
        if s["sh_flags"] & SH_FLAGS.SHF_ALLOC and s["sh_size"] > 0:
            out.append((s.name, s["sh_addr"], load_address(elf, s),
                        s["sh_size"]))
    return out


def demangled(names):
    if not names or shutil.which("c++filt") is None:
        return names
    r = subprocess.run(["c++filt"], input="\n".join(names) + "\n",
                       stdout=subprocess.PIPE, text=True, check=True)
    return r.stdout.splitlines()


def symbols_of(elf):
    """FUNC and OBJECT symbols with a size in an allocated section, aliases
    (one address, one size) once: global, then weak, then local."""
    table = elf.get_section_by_name(".symtab") or elf.get_section_by_name(
        ".dynsym")
    arm = elf["e_machine"] == "EM_ARM"
    rank = {"STB_GLOBAL": 0, "STB_WEAK": 1, "STB_LOCAL": 2}
    best = {}
    for i, sym in enumerate(table.iter_symbols()):
        kind = sym["st_info"]["type"]
        shndx = sym["st_shndx"]
        if kind not in ("STT_FUNC", "STT_OBJECT") or sym["st_size"] == 0 or \
                not isinstance(shndx, int):
            continue
        sec = elf.get_section(shndx)
        if not sec["sh_flags"] & SH_FLAGS.SHF_ALLOC:
            continue
        addr = sym["st_value"] & ~1 if arm and kind == "STT_FUNC" else \
            sym["st_value"]
        key = (sec.name, addr, sym["st_size"])
        order = (rank.get(sym["st_info"]["bind"], 3), i)
        if key not in best or order < best[key][0]:
            best[key] = (order, sym.name, kind)
    rows = [(name, key[2], "function" if kind == "STT_FUNC" else "object",
             key[0]) for key, (_, name, kind) in best.items()]
    names = demangled([r[0] for r in rows])
    return collections.Counter(
        (n, size, kind, sec) for n, (_, size, kind, sec) in zip(names, rows))


def check(path):
    with open(path, "rb") as f:
        elf = ELFFile(f)
        got = ours("--elf", path)
        want = sections_of(elf)
        have = [(s["name"], s["address"], s["load_address"], s["size"])
                for s in got["sections"]]
        if have != want:
            fail(f"{path}: sections\n ours  {have}\n pyelf {want}")
        cls = "ELF64" if elf.elfclass == 64 else "ELF32"
        endian = "little" if elf.little_endian else "big"
        if (got["class"], got["endian"]) != (cls, endian):
            fail(f"{path}: {got['class']} {got['endian']}, not {cls} {endian}")
        want = symbols_of(elf)
    listed = ours("--symbole", path)["symbols"]
    # Local symbols of one name from several files are told apart by file:
    # pyelftools' rows are compared without it.
    have = collections.Counter((s["name"], s["size"], s["kind"], s["section"])
                               for s in listed)
    if have != want:
        fail(f"{path}: symbols\n only ours  {sorted(have - want)}\n"
             f" only pyelf {sorted(want - have)}")
    print(f"elf_oracle: {os.path.basename(path)}: {len(have)} symbols, "
          f"{len(got['sections'])} sections as pyelftools reads them")


def regions_of_map(path):
    """The map's Memory Configuration: name, origin, length."""
    out = []
    with open(path) as f:
        lines = iter(f.read().split("Memory Configuration", 1)[1].splitlines())
    for line in lines:
        words = line.split()
        if len(words) >= 3 and words[1].startswith("0x"):
            if words[0] != "*default*":
                out.append((words[0], int(words[1], 16), int(words[2], 16)))
        elif out and not words:
            break
    return out


def ld_usage(path):
    """ld's --print-memory-usage: each region's Used Size in bytes."""
    units = {"B": 1, "KB": 1024, "MB": 1 << 20, "GB": 1 << 30}
    used = {}
    with open(path) as f:
        for line in f:
            words = line.split()
            if len(words) >= 3 and words[0].endswith(":"):
                used[words[0][:-1]] = int(words[1]) * units[words[2]]
    return used


def check_regions(elf_path, map_path, usage_path):
    """Each region's used bytes: what pyelftools places in it (a section
    at its run address, and at its load address where that differs), the
    sum equal to ours, and with the gaps between the pieces equal to ld's
    Used Size (ld counts up to the end of the last piece); status 0, as
    ld found that it fits."""
    with open(elf_path, "rb") as f:
        elf = ELFFile(f)
        pieces = []
        for s in elf.iter_sections():
            if not s["sh_flags"] & SH_FLAGS.SHF_ALLOC or not s["sh_size"]:
                continue
            pieces.append((s["sh_addr"], s["sh_size"]))
            load = load_address(elf, s)
            if load != s["sh_addr"]:
                pieces.append((load, s["sh_size"]))
    ld = ld_usage(usage_path)
    got = ours("--elf", elf_path, "--linkerkarte", map_path, fits=True)
    # ld counts the stack and heap reserved in a region as used.
    have = {r["name"]: r["used"] + r["reserved"] for r in got["regions"]}
    for name, origin, length in regions_of_map(map_path):
        mine = sorted(p for p in pieces if origin <= p[0] < origin + length)
        total = sum(n for _, n in mine)
        end = max((a + n for a, n in mine), default=origin)
        padding = ld[name] - total
        if end - origin != ld[name] or have.get(name, 0) != total:
            fail(f"{map_path}: {name}: ours {have.get(name)}, pyelftools "
                 f"{total}, ld {ld[name]} (to the last piece "
                 f"{end - origin})")
        print(f"elf_oracle: {os.path.basename(map_path)}: {name} {total} "
              f"bytes, ld {ld[name]} with {padding} of alignment")
    return got


def main():
    files = [os.path.join(DATA, "elf", "avr_memory.elf")]
    files += [os.path.join(DATA, "elf", "cm4", n) for n in
              ("fw_v1.elf", "fw_v2.elf", "fw_v1_be.elf")]
    files.append(os.path.join(DATA, "elf", "cm4_one", "fw.elf"))
    real = os.path.join(DATA, "freertos", "out")
    files.append(os.path.join(real, "fw.elf"))
    cc = shutil.which("cc") or shutil.which("gcc")
    if cc:
        os.makedirs(WORK, exist_ok=True)
        src = os.path.join(WORK, "host.cpp")
        with open(src, "w") as f:
            f.write("namespace motor { int table[64]; int drehzahl(int x)"
                    " { return table[x & 63] * 3; } }\n"
                    "static char banner[] = \"host\";\n"
                    "int main(int argc, char **) { return motor::drehzahl("
                    "argc) + banner[0]; }\n")
        host = os.path.join(WORK, "host.elf")
        subprocess.run([cc, "-x", "c++", "-O1", "-o", host, src], check=True)
        files.append(host)
    for path in files:
        check(path)
    # .data and .bss in one segment: flash and RAM are the regions', with
    # attributes or without.
    one = os.path.join(DATA, "elf", "cm4_one")
    for name in ("fw", "bare"):
        got = check_regions(os.path.join(one, "fw.elf"),
                            os.path.join(one, name + ".map"),
                            os.path.join(one, name + ".usage.txt"))
        used = {r["name"].lower(): r["used"] for r in got["regions"]}
        if (got["flash"], got["ram"]) != (used["flash"], used["ram"]):
            fail(f"{name}.map: flash {got['flash']}, RAM {got['ram']}, "
                 f"not the regions' {used}")
    # A real firmware's build, its map below the folder ld ran in.
    check_regions(os.path.join(real, "fw.elf"), os.path.join(real, "fw.map"),
                  os.path.join(real, "fw.usage.txt"))
    print("elf_oracle: passed")


if __name__ == "__main__":
    main()
