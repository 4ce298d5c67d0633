#!/usr/bin/env python3
"""A generated program for the stack's rows, made once under a folder.

usage: make_stack.py graph FOLDER [FUNCTIONS] [CALLS]
       make_stack.py thumb FOLDER [KIB]

graph: FUNCTIONS C functions (default 20 000) in files of 100, each but
the last making CALLS calls (default 5) to functions of higher index (a
call graph without recursion, deep and wide, whose one root is fn_0),
compiled by
arm-none-eabi-gcc -O1 -fcallgraph-info=su and linked into FOLDER/fw.elf;
the .ci files lie beside the objects in FOLDER/obj.

thumb: about KIB KiB (default 1024) of Thumb-2 code made by
arm-none-eabi-as into FOLDER/code.elf: functions with the prologues,
calls, tail calls, loads and epilogues a compiler writes, and no call
graph files, so that every frame and edge comes from the code.
"""
import concurrent.futures
import os
import subprocess
import sys

PER_FILE = 100


def graph(folder, functions=20000, calls=5):
    elf = os.path.join(folder, "fw.elf")
    if os.path.exists(elf):
        return elf
    obj = os.path.join(folder, "obj")
    os.makedirs(obj, exist_ok=True)
    sources = []
    for first in range(0, functions, PER_FILE):
        callees = {}
        for i in range(first, min(first + PER_FILE, functions)):
            left = functions - 1 - i
            # The heap's children first (every function but fn_0 called,
            # so fn_0 is the one root), the rest spread near and far.
            heap = [j for j in (2 * i + 1, 2 * i + 2) if j < functions]
            callees[i] = [] if left == 0 else (heap + [
                i + 1 + (i * 7919 + k * 104729 + k * k) % min(left, 400 + k * 3000)
                for k in range(calls)])[:calls]
        wanted = sorted({j for c in callees.values() for j in c})
        src = os.path.join(obj, f"part{first // PER_FILE:03d}.c")
        with open(src, "w") as f:
            for j in wanted:
                f.write(f"int fn_{j}(int);\n")
            for i, c in callees.items():
                words = 1 + i % 13
                f.write(f"int fn_{i}(int x)\n{{\n    volatile int v[{words}];\n"
                        f"    v[0] = x;\n    int s = v[0];\n")
                for k, j in enumerate(c):
                    f.write(f"    s += fn_{j}(s + {k});\n")
                f.write(f"    return s + v[{words - 1}];\n}}\n")
        sources.append(src)
    def compile_one(src):
        subprocess.run(["arm-none-eabi-gcc", "-mcpu=cortex-m4", "-mthumb",
                        "-O1", "-fno-inline", "-fcallgraph-info=su", "-c",
                        src, "-o", src[:-2] + ".o"], check=True, cwd=obj)
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 4) as pool:
        list(pool.map(compile_one, sources))
    subprocess.run(["arm-none-eabi-gcc", "-mcpu=cortex-m4", "-mthumb",
                    "-nostdlib", "-Wl,-e,fn_0", "-o", elf]
                   + [s[:-2] + ".o" for s in sources], check=True)
    return elf


def thumb(folder, kib=1024):
    elf = os.path.join(folder, "code.elf")
    if os.path.exists(elf):
        return elf
    os.makedirs(folder, exist_ok=True)
    src = os.path.join(folder, "code.s")
    # Each function 52 bytes of code.
    count = kib * 1024 // 52
    with open(src, "w") as f:
        f.write(".syntax unified\n.thumb\n.text\n")
        for i in range(count):
            # Calls to the heap's children: no recursion, one root.
            callee = min(2 * i + 1, count - 1)
            other = min(2 * i + 2, count - 1)
            f.write(f".globl fn_{i}\n.type fn_{i},%function\n.align 1\n"
                    f".thumb_func\nfn_{i}:\n")
            if i == count - 1:
                f.write(f"bx lr\n.size fn_{i}, .-fn_{i}\n")
                break
            f.write("push {r4, r5, r6, r7, lr}\n"
                    f"sub sp, sp, #{8 * (1 + i % 16)}\n"
                    "mov r4, r0\nldr r5, [r4, #4]\nadds r0, r4, r5\n"
                    f"bl fn_{callee}\n"
                    "ldr.w r6, [r4, #1024]\nadd.w r0, r0, r6, lsl #2\n"
                    "cmp r0, #0\n"
                    f"beq 1f\nbl fn_{other}\n1:\n"
                    "movw r1, #4660\nmovt r1, #22136\neors r0, r1\n"
                    "str r0, [sp, #4]\nldr r0, [sp, #4]\n"
                    f"add sp, sp, #{8 * (1 + i % 16)}\n"
                    "pop {r4, r5, r6, r7, lr}\n")
            if i % 4 == 0 and i + 1 < count:
                f.write(f"b.w fn_{i + 1}\n")
            else:
                f.write("bx lr\n")
            f.write(f".size fn_{i}, .-fn_{i}\n")
    subprocess.run(["arm-none-eabi-as", "-mcpu=cortex-m4", src, "-o",
                    elf + ".o"], check=True)
    subprocess.run(["arm-none-eabi-ld", "-e", "fn_0", elf + ".o", "-o", elf],
                   check=True)
    return elf


if __name__ == "__main__":
    what, folder, *rest = sys.argv[1:]
    folder = os.path.abspath(folder)
    made = (graph if what == "graph" else thumb)(folder, *map(int, rest))
    print(made)
