#!/usr/bin/env python3
"""The stack's bound against a real firmware's run: FreeRTOS with its
tasks, timer and interrupts (tests/data/freertos/run, made by
make_run.sh) runs in qemu-system-arm (lm3s6965evb) and writes out how
many bytes of each task's stack and of the main stack it used. Each is at
or below what --stapel bounds with the target file's declarations:

  a task's = its entry function's bound + what the kernel's port keeps on
  a task's stack besides its calls: the word above the initial frame and
  the alignment to 8 bytes at its top, the exception frame of the
  interrupt that switches it out (36) and the registers r4-r11 that
  PendSV saves below it (32);
  the main stack's = Reset_Handler's bound + per interrupt level its worst
  handler + the exception frame (the program's levels as the target file
  declares them).

Without qemu-system-arm, status 77 (skipped).

usage: freertos_run.py path/to/murvelin-verlauf DATA_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys

VERLAUF = os.path.abspath(sys.argv[1])
RUN = os.path.join(os.path.abspath(sys.argv[2]), "freertos", "run")

TASKS = ["sample", "publish", "prvIdleTask", "prvTimerTask"]
# The target file's levels, lowest first: the kernel's handlers, the
# UART's and the SVC's above them, the faults' above all.
LEVELS = [["SysTick_Handler", "PendSV_Handler"],
          ["UART0_IRQHandler", "SVC_Handler"], ["Default_Handler"]]
EXCEPTION_FRAME = 32 + 4
TASK_TOP = 4 + 4
PENDSV_SAVE = 8 * 4
TASK_CONTEXT = TASK_TOP + EXCEPTION_FRAME + PENDSV_SAVE


def fail(what):
    print(f"freertos_run: {what}", file=sys.stderr)
    sys.exit(1)


def bounds():
    """Each root's bytes by name; every root used here certain."""
    got = subprocess.run([VERLAUF, "--stapel", "out/fw.elf", "--ziele",
                          "stapel.toml", "--json"], cwd=RUN,
                         capture_output=True, text=True, timeout=60)
    if got.returncode != 0:
        fail(f"--stapel ended with {got.returncode}: {got.stderr.strip()}")
    roots = {r["name"]: r for r in json.loads(got.stdout)["roots"]}
    out = {}
    for name in TASKS + ["Reset_Handler"] + sum(LEVELS, []):
        r = roots.get(name)
        if r is None:
            fail(f"{name} is no root")
        if not r["certain"] or r["bytes"] is None:
            fail(f"the bound of {name} is not certain: {r['reasons']}")
        out[name] = r["bytes"]
    return out


def measure():
    """The bytes each stack was used to, as the firmware wrote them."""
    run = ["qemu-system-arm", "-nographic", "-monitor", "none", "-serial",
           "none", "-semihosting-config", "enable=on,target=native",
           "-M", "lm3s6965evb", "-kernel", "out/fw.elf"]
    try:
        got = subprocess.run(run, cwd=RUN, capture_output=True, text=True,
                             errors="replace", timeout=60)
    except subprocess.TimeoutExpired:
        fail("qemu-system-arm did not end within 60 s")
    text = got.stdout + got.stderr
    if got.returncode != 0:
        fail(f"qemu-system-arm ended with {got.returncode}: {text.strip()}")
    found = dict((k, int(v)) for k, v in
                 re.findall(r"^([A-Za-z]+) ([0-9]+)$", text, re.M))
    for name in TASKS + ["msp"]:
        if name not in found:
            fail(f"no measure of {name} in {text!r}")
    return found


def main():
    if shutil.which("qemu-system-arm") is None:
        print("freertos_run: skipped: qemu-system-arm is not installed")
        sys.exit(77)
    b = bounds()
    used = measure()
    over = []
    for task in TASKS:
        bound = b[task] + TASK_CONTEXT
        print(f"{task}: measured {used[task]}, bound {bound} "
              f"({b[task]} + {TASK_CONTEXT})")
        if used[task] > bound:
            over.append(task)
    levels = sum(max(b[h] for h in level) + EXCEPTION_FRAME
                 for level in LEVELS)
    bound = b["Reset_Handler"] + levels
    print(f"main stack: measured {used['msp']}, bound {bound} "
          f"({b['Reset_Handler']} + {levels})")
    if used["msp"] > bound:
        over.append("the main stack")
    if over:
        fail("used above the bound: " + ", ".join(over))


main()
