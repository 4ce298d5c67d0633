#!/usr/bin/env python3
"""The stack's bound against real runs: the programs of
tests/data/stack/runs run in simulators (a Cortex-M3 and a Cortex-M4F
with its FPU in use in qemu-system-arm, an ATmega328P in simavr), each painting its stack at reset and writing
out, per run, how many bytes of it the run touched. A run that takes
interrupts lets the low one in at the floor of its deepest call, and
there the high one in. The static bound is at or above each measure:

  a run's bound = the frame of the function that starts it (the reset
  handler or main) + the bound of the run's own function as a root
  + with interrupts, per level its worst handler + the exception frame;
  the program's = its entry's bound + the same for every level.

The bounds come from stack_runs_bound (the library with the notes a
target file would give).

Given murvelin-verlauf as well, a real firmware's run besides: FreeRTOS
with its tasks, timer and interrupts (tests/data/freertos/run, made by
its make_fw.sh) runs in qemu-system-arm (lm3s6965evb) and writes out how
many bytes of each task's stack and of the main stack it used. Each is at
or below what --stapel bounds with the target file beside the firmware:

  a task's = its entry function's bound + what the kernel's port keeps on
  a task's stack besides its calls: the word above the initial frame and
  the alignment to 8 bytes at its top, the exception frame of the
  interrupt that switches it out (36) and the registers r4-r11 that
  PendSV saves below it (32);
  the main stack's = Reset_Handler's bound + per interrupt level its worst
  handler + the exception frame (the levels the target file declares).

A simulator that is not installed is skipped with a message; without
either, status 77 (skipped).

usage: stack_runs.py path/to/stack_runs_bound DATA_DIR [murvelin-verlauf]
"""
import json
import os
import re
import shutil
import subprocess
import sys

BOUND = os.path.abspath(sys.argv[1])
DATA = os.path.join(os.path.abspath(sys.argv[2]), "stack", "runs")
VERLAUF = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
FREERTOS = os.path.join(os.path.abspath(sys.argv[2]), "freertos", "run")

# Cortex-M3 without an FPU: 8 words, and a word of alignment.
CORTEX_FRAME = 32 + 4
# With the FPU in use: S0-S15, FPSCR and a reserved word besides.
FPU_FRAME = 104 + 4

QEMU = ["qemu-system-arm", "-nographic", "-monitor", "none", "-serial",
        "none", "-semihosting-config", "enable=on,target=native"]
CORTEX_NOTES = ["--indirekt", "dispatch=cmd_*", "--rekursion", "depth=16",
                "--indirekt", "_printf_i=__ssputs_r",
                "--indirekt", "_printf_common=__ssputs_r"]

PROGRAMS = [
    {
        "name": "cortex",
        "tool": "qemu-system-arm",
        "run": QEMU + ["-M", "lm3s6965evb", "-kernel", "cortex.elf"],
        "files": ["cortex.elf", "cortex.ci", "cortex.su"],
        "notes": CORTEX_NOTES,
        "entry": "Reset_Handler",
        "levels": [["GPIOA_IRQHandler"], ["SysTick_Handler"]],
        "frame": CORTEX_FRAME,
        "runs": {"deep": True, "format": False},
    },
    {
        "name": "cortex_fpu",
        "tool": "qemu-system-arm",
        "run": QEMU + ["-M", "mps2-an386", "-kernel", "cortex_fpu.elf"],
        "files": ["cortex_fpu.elf", "cortex_fpu.ci", "cortex_fpu.su"],
        "notes": CORTEX_NOTES,
        "entry": "Reset_Handler",
        "levels": [["GPIOA_IRQHandler"], ["SysTick_Handler"]],
        "frame": FPU_FRAME,
        "runs": {"deep": True, "format": False},
    },
    {
        "name": "avr",
        "tool": "simavr",
        "run": ["simavr", "-m", "atmega328p", "-f", "16000000", "avr.elf"],
        "files": ["avr.elf", "avr.su"],
        "notes": ["--rekursion", "depth=10"],
        "entry": "main",
        # The handler's own frame holds the return address.
        "levels": [["__vector_16"]],
        "frame": 0,
        "runs": {"deep": True, "lib": False},
    },
]


def fail(what):
    print(f"stack_runs: {what}", file=sys.stderr)
    sys.exit(1)


def bounds(p):
    """Each root's bytes, certainty and path (name, frame) by name."""
    roots = []
    for r in p["runs"]:
        roots += ["--wurzel", r]
    got = subprocess.run([BOUND] + p["files"] + p["notes"] + roots,
                         cwd=DATA, capture_output=True, text=True,
                         timeout=60)
    if got.returncode != 0:
        fail(f"{p['name']}: stack_runs_bound: {got.stderr.strip()}")
    out = {}
    for line in got.stdout.splitlines():
        name, size, verdict, path = line.split(" ", 3)
        steps = [s.lstrip("^").rsplit(":", 1) for s in path.split(" > ")]
        out[name] = (int(size), verdict == "sicher",
                     [(n, int(f)) for n, f in steps])
    return out


def root(p, b, name):
    if name not in b:
        fail(f"{p['name']}: {name} is no root")
    size, certain, path = b[name]
    if not certain:
        fail(f"{p['name']}: the bound of {name} is not certain")
    return size, path


def measure(p):
    """The bytes each run touched, as the program wrote them."""
    try:
        got = subprocess.run(p["run"], cwd=DATA, capture_output=True,
                             text=True, errors="replace", timeout=20)
    except subprocess.TimeoutExpired:
        fail(f"{p['name']}: {p['tool']} did not end within 20 s")
    if got.returncode != 0:
        fail(f"{p['name']}: {p['tool']} ended with {got.returncode}: "
             f"{(got.stdout + got.stderr).strip()}")
    # qemu writes semihosting's text to standard error, simavr the UART's
    # to standard output in colour.
    text = re.sub(r"\x1b\[[0-9;]*m", "", got.stdout + got.stderr)
    found = dict((k, int(v)) for k, v in
                 re.findall(r"\b([a-z]+) ([0-9]+)\b", text))
    for r in p["runs"]:
        if r not in found:
            fail(f"{p['name']}: no measure of the run {r} in {text!r}")
    return found


def check(p):
    b = bounds(p)
    used = measure(p)
    levels = 0
    for level in p["levels"]:
        levels += max(root(p, b, h)[0] for h in level) + p["frame"]
    entry, entry_path = root(p, b, p["entry"])
    whole = entry + levels
    start = entry_path[0][1]  # the frame of the function starting each run
    for r, interrupts in p["runs"].items():
        bound = start + root(p, b, r)[0] + (levels if interrupts else 0)
        print(f"{p['name']} {r}: measured {used[r]}, bound {bound}, "
              f"program {whole}")
        if used[r] > bound or used[r] > whole:
            fail(f"{p['name']} {r}: the run used {used[r]} bytes, above the "
                 f"bound ({bound}; the program's {whole})")


# The FreeRTOS run's tasks by their entry functions.
RTOS_TASKS = ["sample", "publish", "prvIdleTask", "prvTimerTask"]
# The top's word and alignment, the exception frame, r4-r11.
RTOS_CONTEXT = (4 + 4) + CORTEX_FRAME + 8 * 4


def rtos_levels():
    """The interrupt levels, lowest first, as the target file has them."""
    import tomllib  # Python 3.11: only this run needs it
    with open(os.path.join(FREERTOS, "stapel.toml"), "rb") as f:
        return tomllib.load(f)["ziel"]["run"]["stapel"]["ebenen"]


def rtos_bounds(levels):
    """Each root's bytes by name; every root used here certain."""
    got = subprocess.run([VERLAUF, "--stapel", "out/fw.elf", "--ziele",
                          "stapel.toml", "--json"], cwd=FREERTOS,
                         capture_output=True, text=True, timeout=60)
    if got.returncode != 0:
        fail(f"freertos: --stapel ended with {got.returncode}: "
             f"{got.stderr.strip()}")
    roots = {r["name"]: r for r in json.loads(got.stdout)["roots"]}
    out = {}
    for name in RTOS_TASKS + ["Reset_Handler"] + sum(levels, []):
        r = roots.get(name)
        if r is None:
            fail(f"freertos: {name} is no root")
        if not r["certain"] or r["bytes"] is None:
            fail(f"freertos: the bound of {name} is not certain: "
                 f"{r['reasons']}")
        out[name] = r["bytes"]
    return out


def rtos_measure():
    """The bytes each stack was used to, as the firmware wrote them."""
    run = QEMU + ["-M", "lm3s6965evb", "-kernel", "out/fw.elf"]
    try:
        got = subprocess.run(run, cwd=FREERTOS, capture_output=True,
                             text=True, errors="replace", timeout=60)
    except subprocess.TimeoutExpired:
        fail("freertos: qemu-system-arm did not end within 60 s")
    text = got.stdout + got.stderr
    if got.returncode != 0:
        fail(f"freertos: qemu-system-arm ended with {got.returncode}: "
             f"{text.strip()}")
    found = dict((k, int(v)) for k, v in
                 re.findall(r"^([A-Za-z]+) ([0-9]+)$", text, re.M))
    for name in RTOS_TASKS + ["msp"]:
        if name not in found:
            fail(f"freertos: no measure of {name} in {text!r}")
    return found


def check_rtos():
    levels = rtos_levels()
    b = rtos_bounds(levels)
    used = rtos_measure()
    over = []
    for task in RTOS_TASKS:
        bound = b[task] + RTOS_CONTEXT
        print(f"freertos {task}: measured {used[task]}, bound {bound} "
              f"({b[task]} + {RTOS_CONTEXT})")
        if used[task] > bound:
            over.append(task)
    interrupts = sum(max(b[h] for h in level) + CORTEX_FRAME
                     for level in levels)
    bound = b["Reset_Handler"] + interrupts
    print(f"freertos main stack: measured {used['msp']}, bound {bound} "
          f"({b['Reset_Handler']} + {interrupts})")
    if used["msp"] > bound:
        over.append("the main stack")
    if over:
        fail("freertos: used above the bound: " + ", ".join(over))


def main():
    ran = 0
    for p in PROGRAMS:
        if shutil.which(p["tool"]) is None:
            print(f"stack_runs: {p['name']} skipped: {p['tool']} is not "
                  "installed")
            continue
        check(p)
        ran += 1
    if VERLAUF is not None:
        if shutil.which("qemu-system-arm") is None:
            print("stack_runs: freertos skipped: qemu-system-arm is not "
                  "installed")
        else:
            check_rtos()
            ran += 1
    if ran == 0:
        sys.exit(77)


main()
