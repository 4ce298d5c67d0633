#!/usr/bin/env python3
"""Times murvelin against `wc -l` on a small and a large HEX file and reports
peak memory.

usage: bench/bench.py [path/to/murvelin] [--runs N] [--mib N] [--starts N]
                      [--verlauf path/to/murvelin-verlauf] [--only-count]
                      [--count-before OLD-MURVELIN]
                      [--only-page] [--page-before OLD-VERLAUF]
                      [--only-svg] [--svg-before OLD-VERLAUF]

Size history: murvelin-verlauf --csv on a log of 10^6 entries against an awk
one-liner that only splits the lines, and its peak memory in every form.

Small file: examples/blink.hex, where a firmware build feels only the fixed
cost of starting the program. Large file: made once under bench/work/, about
250 MiB, with `objcopy -I binary -O ihex` from random data, and a file
holding one 200 MiB token. The two programs run alternately, so both see the
same state of the page cache; the figures are medians of whole-process
times.
"""
import argparse
import concurrent.futures
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def make_files(work, mib, token_mib):
    os.makedirs(work, exist_ok=True)
    hexfile = os.path.join(work, "random.hex")
    if not os.path.exists(hexfile):
        binfile = os.path.join(work, "random.bin")
        # An Intel HEX record of 16 bytes is 44 characters: 2.75 per byte.
        with open(binfile, "wb") as f:
            f.write(os.urandom(int(mib * 2**20 / 2.75)))
        subprocess.run(["objcopy", "-I", "binary", "-O", "ihex", binfile,
                        hexfile], check=True)
        os.remove(binfile)
    token = os.path.join(work, "one-token.hex")
    if not os.path.exists(token):
        with open(token, "wb") as f:
            f.write(b":10")
            block = b"A" * 2**20
            for _ in range(token_mib):
                f.write(block)
            f.write(b"\n")
    return hexfile, token


# The ways bench/limit.c reads the file; the fastest is the floor.
LIMIT_WAYS = ("pread", "mmap", "populate", "prefault")


def build_limit(work):
    """bench/limit.c built into work: bringing every byte of the file to
    the same cores and looking at it once, each of LIMIT_WAYS, the most
    counting can reach."""
    exe = os.path.join(work, "limit")
    cc = shutil.which("cc") or shutil.which("gcc")
    if cc is None:
        print("the machine's limit is left out: no C compiler")
        return None
    subprocess.run([cc, "-O2", "-pthread", "-o", exe,
                    os.path.join(HERE, "limit.c")], check=True)
    return exe


def run(cmd):
    """Whole-process seconds of one run."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(cmd, stdout=null, stderr=null, check=True)
        return time.perf_counter() - start


def spawn(cmd):
    """Whole-process seconds of one run, started without a shell or the
    subprocess module, whose own cost would hide a difference of 0.3 ms."""
    null = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
    start = time.perf_counter()
    pid = os.posix_spawn(cmd[0], cmd, os.environ, file_actions=actions)
    os.waitpid(pid, 0)
    took = time.perf_counter() - start
    os.close(null)
    return took


def interleaved(runs, *cmds, timer=run):
    """Seconds of each command in turn, runs times: every command sees the
    same state of the page cache and of the machine."""
    times = [[] for _ in cmds]
    for _ in range(runs):
        for t, cmd in zip(times, cmds):
            t.append(timer(cmd))
    return times


def spread(times, digits=1):
    """The min and median of runs, as every comparison prints them."""
    return (f"min {min(times) * 1000:.{digits}f} ms, median "
            f"{statistics.median(times) * 1000:.{digits}f} ms")


def small_file(binary, starts):
    example = os.path.join(HERE, "..", "examples", "blink.hex")
    wc = shutil.which("wc")
    tool, ref = interleaved(starts, [binary, example], [wc, "-l", example],
                            timer=spawn)
    mt, mw = statistics.median(tool), statistics.median(ref)
    print(f"small file ({os.path.getsize(example)} bytes), {starts} runs each:")
    print(f"murvelin: {spread(tool, 2)}; wc -l {spread(ref, 2)}; ratio "
          f"{mt / mw:.2f} (goal 0.8)")


def peak_mib(cmd, stdin=None):
    """Peak resident memory of one run, as GNU time reports it."""
    with open(stdin or os.devnull, "rb") as f:
        out = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdin=f,
                             stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True).stderr
    return int(out.strip().splitlines()[-1]) / 1024


def anon_peak_mib(cmd, runs=5):
    """The most anonymous memory (RssAnon) seen in runs of cmd, sampled from
    /proc as it runs: a mapped file's pages are the page cache's, which the
    resident set (GNU time's figure) counts as the program's."""
    most = 0
    for _ in range(runs):
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        status = f"/proc/{p.pid}/status"
        while p.poll() is None:
            try:
                with open(status) as f:
                    for line in f:
                        if line.startswith("RssAnon:"):
                            most = max(most, int(line.split()[1]))
                            break
            except OSError:
                break
    return most / 1024


def make_log(work, entries=10**6):
    """A usage log of 10^6 entries, dates a few minutes apart, totals that
    grow and shrink."""
    import datetime
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "usage.log")
    if os.path.exists(path):
        return path
    t = datetime.datetime(2020, 1, 1, 8, 0, 0)
    with open(path, "w") as f:
        for i in range(entries):
            total = 20000 + (i * 37) % 9000 - (i % 7) * 300
            f.write(f"{total}, Byte, {t.strftime('%a %b')} {t.day:2d} "
                    f"{t.strftime('%H:%M:%S %Y')}\n")
            t += datetime.timedelta(seconds=120 + i % 240)
    return path


def long_last(verlauf, work, log, copies, entries):
    """--last with no bound on a log of copies times entries: from a
    file (read twice, memory bounded) and from standard input (rows kept,
    24 bytes each)."""
    path = os.path.join(work, f"usage-x{copies}.log")
    if not os.path.exists(path):
        with open(log, "rb") as f:
            text = f.read()
        with open(path, "wb") as f:
            for _ in range(copies):
                f.write(text)
    entries *= copies
    cmd = [verlauf, "--last", "18446744073709551615", "--csv"]
    start = time.perf_counter()
    mib = peak_mib(cmd + [path])
    took = time.perf_counter() - start
    print(f"--last 2^64-1 --csv, {entries} entries from a file: peak "
          f"{mib:.2f} MiB (limit 8), {took:.1f} s")
    mib = peak_mib(cmd + ["-"], stdin=path)
    print(f"the same from standard input: peak {mib:.0f} MiB, "
          f"{mib * 2**20 / entries:.0f} bytes an entry (limit 64)")


def comparison(verlauf, work, log, targets, runs=11):
    """--vergleich over many targets, each a log of the history's length
    in this build and in the base, against `tail -q -n1` over the same
    files (what reading each last entry costs at the least)."""
    base = os.path.join(work, f"targets-{targets}", "base")
    now = os.path.join(work, f"targets-{targets}", "now")
    logs = []
    for folder in (base, now):
        os.makedirs(folder, exist_ok=True)
        for i in range(targets):
            path = os.path.join(folder, f"t{i:03d}.groesse.log")
            if not os.path.exists(path):
                os.link(log, path)
            if folder == now:
                logs.append(path)
    cmd = [verlauf, "--vergleich", base, "--max", "64K", "--markdown"] + logs
    tail = ["tail", "-q", "-n1"] + logs + [
        os.path.join(base, os.path.basename(p)) for p in logs]
    run(cmd)
    tool, ref = interleaved(runs, cmd, tail)
    mt, mr = statistics.median(tool), statistics.median(ref)
    print(f"--vergleich of {targets} targets: {spread(tool)}; tail -q -n1 over "
          f"the same {2 * targets} files: {spread(ref)}; ratio {mt / mr:.2f} "
          "(goal 1.0)")


def git_env(work):
    """git's environment for the bench's own repositories under work."""
    return dict(os.environ, GIT_AUTHOR_NAME="b", GIT_AUTHOR_EMAIL="b@example.org",
                GIT_COMMITTER_NAME="b", GIT_COMMITTER_EMAIL="b@example.org",
                GIT_CEILING_DIRECTORIES=work)


def git_history(verlauf, work, commits=1000):
    """--git-verlauf over commits notes against git log --notes alone."""
    if shutil.which("git") is None:
        return
    repo = os.path.join(work, f"notes-{commits}")
    env = git_env(work)
    if not os.path.exists(repo):
        subprocess.run(["git", "init", "-q", "-b", "main", repo], check=True,
                       env=env)
        stream = []
        for n in range(1, commits + 1):
            stream.append(f"commit refs/heads/main\nmark :{n}\ncommitter b "
                          f"<b@example.org> {1766400000 + n * 600} +0000\n"
                          f"data 2\nc\n" + (f"from :{n - 1}\n" if n > 1 else "")
                          + "\n")
        stream.append("commit refs/notes/murvelin\ncommitter b <b@example.org>"
                      " 1766999999 +0000\ndata 1\n\n")
        for n in range(1, commits + 1):
            line = f"fw: {20000 + n}, Byte, Tue Dec 22 14:30:01 2026\n"
            stream.append(f"N inline :{n}\ndata {len(line)}\n{line}")
        subprocess.run(["git", "fast-import", "--quiet"], cwd=repo, env=env,
                       input="".join(stream).encode(), check=True)
    def timed(cmd):
        # Read through a pipe, as murvelin-verlauf reads git: git writes
        # to /dev/null faster than to any reader.
        start = time.perf_counter()
        p = subprocess.Popen(cmd, cwd=repo, env=env, stdout=subprocess.PIPE)
        while p.stdout.read(1 << 16):
            pass
        p.wait()
        return time.perf_counter() - start
    # The very reading murvelin-verlauf asks of git.
    git = ["git", "log", "--first-parent", "--no-notes",
           "--notes=refs/notes/murvelin", "--format=%H%x00%N%x00",
           "--reverse", "main", "--"]
    ours, log = interleaved(11, [verlauf, "--git-verlauf", "--csv", "main"],
                            git, timer=timed)
    mo, ml = statistics.median(ours), statistics.median(log)
    print(f"--git-verlauf over {commits} commits: {spread(ours)}; the same git "
          f"log through a pipe: {spread(log)}; ratio {mo / ml:.2f} (goal 1.2)")


def backfill(verlauf, work, commits):
    """--nachtragen with a build that does nothing, --parallel 1 and 4,
    against a plain loop that checks each commit out by force in one
    worktree, cleans it and runs the same build through the shell, noting
    nothing: what is left is the cost of the notes and the counts."""
    if shutil.which("git") is None:
        return
    repo = os.path.join(work, f"backfill-{commits}")
    env = git_env(work)
    if not os.path.exists(repo):
        subprocess.run(["git", "init", "-q", "-b", "main", repo], check=True,
                       env=env)
        toml = '[ziel.fw]\nhex = "fw.hex"\n'
        stream = []
        for n in range(1, commits + 1):
            # The HEX file committed: a build that does nothing leaves it.
            hexfile = f":0{n % 10}000000" + "00" * (n % 10)
            hexfile += "%02X\n:00000001FF\n" % ((256 - n % 10) % 256)
            stream.append(
                f"commit refs/heads/main\nmark :{n}\ncommitter b "
                f"<b@example.org> {1766400000 + n * 600} +0000\ndata 2\nc\n"
                + (f"from :{n - 1}\n" if n > 1 else "")
                + f"M 644 inline fw.hex\ndata {len(hexfile)}\n{hexfile}\n"
                + f"M 644 inline murvelin.toml\ndata {len(toml)}\n{toml}\n\n")
        subprocess.run(["git", "fast-import", "--quiet"], cwd=repo, env=env,
                       input="".join(stream).encode(), check=True)
        subprocess.run(["git", "checkout", "-q", "-f", "main"], cwd=repo,
                       env=env, check=True)
    def fresh():
        subprocess.run(["git", "update-ref", "-d", "refs/notes/murvelin"],
                       cwd=repo, env=env, check=True)
    def timed(cmd):
        fresh()
        start = time.perf_counter()
        subprocess.run(cmd, cwd=repo, env=env, stdout=subprocess.DEVNULL,
                       check=True)
        return time.perf_counter() - start
    # The least any backfill does: one worktree, and for each commit a
    # forced checkout, a clean and the build (started as --bau starts it).
    bare = ("git worktree add -q --detach ../bare-tree HEAD && "
            "for c in $(git rev-list --first-parent --reverse -n %d HEAD); do "
            "git -C ../bare-tree checkout -q --detach -f $c && "
            "git -C ../bare-tree clean -q -ffdx && "
            "(cd ../bare-tree && sh -c true); done; "
            "git worktree remove --force ../bare-tree" % commits)
    ours = [verlauf, "--ziele", "murvelin.toml", "--nachtragen", str(commits),
            "--bau", "true"]
    print("load: %.2f %.2f %.2f" % os.getloadavg())
    one, four, loop = interleaved(5, ours + ["--parallel", "1"],
                                  ours + ["--parallel", "4"], ["sh", "-c", bare],
                                  timer=timed)
    m1, m4, ml = (statistics.median(t) for t in (one, four, loop))
    each = lambda m: f"{m / commits * 1000:.1f} ms a commit"
    print(f"--nachtragen {commits} with a build that does nothing: "
          f"--parallel 1 {spread(one)} ({each(m1)}), --parallel 4 "
          f"{spread(four)} ({each(m4)}); a plain loop of checkout, clean and "
          f"build {spread(loop)} ({each(ml)}); ratio {m1 / ml:.2f} "
          f"(goal 1.5), --parallel 4 {m4 / ml:.2f}, "
          f"{m1 / m4:.2f} x as fast as 1 (goal > 1)")
    few = min(commits, 12)
    sleep = [verlauf, "--ziele", "murvelin.toml", "--nachtragen", str(few),
             "--bau", "sleep 0.2"]
    one, four = interleaved(3, sleep + ["--parallel", "1"],
                            sleep + ["--parallel", "4"], timer=timed)
    m1, m4 = statistics.median(one), statistics.median(four)
    print(f"--nachtragen {few}, builds of 0.2 s: --parallel 1 {spread(one)}, "
          f"--parallel 4 {spread(four)}; {m1 / m4:.2f} x as fast (goal 2)")
    print("load: %.2f %.2f %.2f" % os.getloadavg())
    fresh()


def report_page(verlauf, work, log):
    """--html of one target whose log holds every entry: the page's size
    and time, its chart drawn from the bounded summary."""
    folder = os.path.join(work, "page")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "murvelin.toml"), "w") as f:
        f.write(f'[ziel.fw]\nhex = "fw.hex"\nlog = "{os.path.abspath(log)}"\n'
                'max = "32K"\n')
    page = os.path.join(folder, "seite.html")
    cmd = [verlauf, "--ziele", os.path.join(folder, "murvelin.toml"),
           "--html", page]
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = time.perf_counter() - start
    print(f"--html on {os.path.getsize(log) / 2**20:.0f} MiB of log: page "
          f"{os.path.getsize(page) / 1000:.1f} KB (limit 300), "
          f"{took * 1000:.0f} ms")


# The core counts the page is measured on: all, eight, four, two, one
# (taskset), each where the machine has them.
PAGE_CORES = (("all cores", None), ("eight cores", "0-7"),
              ("four cores", "0-3"), ("two cores", "0,1"), ("one core", "0"))


def many_targets_page(verlauf, work, runs, targets=200, entries=1000,
                      goal=4.0, before=None):
    """--html of targets logs of entries each, against cat of the logs,
    on each of PAGE_CORES: the targets' work runs on threads. before:
    another murvelin-verlauf (an older build) in the same interleaved
    runs."""
    folder = os.path.join(work, f"page-{targets}-{entries}")
    os.makedirs(folder, exist_ok=True)
    logs = []
    lines = open(make_log(work), "rb").read().splitlines(keepends=True)
    toml = []
    for i in range(targets):
        path = os.path.join(folder, f"t{i:03d}.groesse.log")
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.writelines(lines[i:i + entries])
        logs.append(path)
        toml.append(f'[ziel.t{i:03d}]\nhex = "t{i:03d}.hex"\nmax = "32K"\n')
    with open(os.path.join(folder, "murvelin.toml"), "w") as f:
        f.write("".join(toml))
    cmd = [verlauf, "--ziele", os.path.join(folder, "murvelin.toml"),
           "--html", os.path.join(folder, "seite.html")]
    run(cmd)
    cores = len(os.sched_getaffinity(0))
    for name, cpus in PAGE_CORES:
        wanted = (cores if cpus is None else
                  int(cpus.split("-")[1]) + 1 if "-" in cpus else
                  len(cpus.split(",")))
        if cores < wanted:
            continue
        pin = ["taskset", "-c", cpus] if cpus else []
        cmds = [pin + cmd, pin + ["cat"] + logs]
        if before:
            cmds.append(pin + [before] + cmd[1:])
        tool, ref, *old = interleaved(runs, *cmds)
        mt, mc = statistics.median(tool), statistics.median(ref)
        print(f"--html, {targets} targets of {entries} entries, {name}: "
              f"{spread(tool)}; cat of the logs {spread(ref)}; ratio "
              f"{mt / mc:.1f} (min {min(tool) / min(ref):.1f}, goal {goal:g})")
        if old:
            mo = statistics.median(old[0])
            print(f"  before: {spread(old[0])}; ratio {mo / mc:.1f} (min "
                  f"{min(old[0]) / min(ref):.1f})")
    print("load: %.2f %.2f %.2f" % os.getloadavg())


def pages(verlauf, work, runs, before=None):
    """The page of many targets, small logs and long ones."""
    many_targets_page(verlauf, work, runs, before=before)
    many_targets_page(verlauf, work, runs, entries=16000, goal=3.0,
                      before=before)


def start_up(verlauf, work, runs):
    """murvelin-verlauf --version against true: what starting costs; and
    against the floor of any program on the shared libstdc++, one that
    makes a std::string and ends."""
    true = shutil.which("true")
    cmds = [[verlauf, "--version"], [true]]
    cxx = shutil.which("c++") or shutil.which("g++")
    floor = os.path.join(work, "cxx-floor")
    if cxx and not os.path.exists(floor):
        src = floor + ".cpp"
        with open(src, "w") as f:
            f.write("#include <string>\nint main(int, char **v) { "
                    "return std::string(v[0]).size() == 1000; }\n")
        subprocess.run([cxx, "-O2", "-o", floor, src], check=True)
    if os.path.exists(floor):
        cmds.append([floor])
    tool, ref, *low = interleaved(max(runs, 5) * 20, *cmds, timer=spawn)
    mt, mr = statistics.median(tool), statistics.median(ref)
    print(f"murvelin-verlauf --version: {spread(tool, 2)}; true "
          f"{spread(ref, 2)}; ratio {mt / mr:.2f} (goal 1.5)")
    if low:
        ml = statistics.median(low[0])
        print(f"  a program on the shared libstdc++ that does nothing: "
              f"{spread(low[0], 2)}, {ml / mr:.2f} x true; murvelin-verlauf "
              f"{mt / ml:.2f} x it")


def charts(verlauf, work, runs, log, awk, before=None):
    """--svg against the awk on all cores and on two (taskset): the chart
    is made beside the rows' ranges. before: an older murvelin-verlauf in
    the same interleaved runs."""
    cmd = [verlauf, "--max", "32K", "--svg", os.path.join(work, "r.svg"), log]
    cores = len(os.sched_getaffinity(0))
    for name, pin in (("", []), (", two cores", ["taskset", "-c", "0,1"])):
        if pin and cores < 2:
            continue
        cmds = [pin + cmd, pin + awk]
        if before:
            cmds.append(pin + [before] + cmd[1:])
        tool, ref, *old = interleaved(runs, *cmds)
        mt, ma = statistics.median(tool), statistics.median(ref)
        print(f"--svg{name}: {spread(tool)}; {os.path.basename(awk[0])} "
              f"{spread(ref)}; ratio {mt / ma:.2f} (goal 0.50)")
        if old:
            print(f"  before: {spread(old[0])}; ratio "
                  f"{statistics.median(old[0]) / ma:.2f}")


def history(verlauf, work, runs, copies, entries):
    log = make_log(work, entries)
    print(f"log: {log}, {os.path.getsize(log) / 2**20:.0f} MiB")
    # The command the history forms are measured against: split each line
    # and print its first field.
    # mawk, Debian's default awk (gawk, where awk is that, is slower).
    awk = [shutil.which("mawk") or "awk", "-F", ", ", "{print $1}", log]
    run(awk)
    svg = os.path.join(work, "chart.svg")
    forms = (("table", [], 4), ("--csv", ["--csv"], 4),
             ("--json", ["--json"], 4), ("--max 32K", ["--max", "32K"], 4))
    for name, extra, limit in forms:
        cmd = [verlauf] + extra + [log]
        run(cmd)
        tool, ref = interleaved(runs, cmd, awk)
        mt, ma = statistics.median(tool), statistics.median(ref)
        print(f"murvelin-verlauf {name}: {spread(tool)}; awk {spread(ref)}; "
              f"ratio {mt / ma:.2f} (goal 0.50); peak {peak_mib(cmd):.2f} MiB "
              f"(limit {limit})")
    charts(verlauf, work, runs, log, awk)
    long_last(verlauf, work, log, copies, entries)
    for path in (log, os.path.join(work, f"usage-x{copies}.log")):
        cmd = [verlauf, "--max", "32K", "--svg", svg, path]
        start = time.perf_counter()
        mib = peak_mib(cmd)
        took = time.perf_counter() - start
        print(f"--svg on {os.path.getsize(path) / 2**20:.0f} MiB of log: peak "
              f"{mib:.2f} MiB (limit 8), {took * 1000:.0f} ms, chart "
              f"{os.path.getsize(svg) / 1000:.1f} KB (limit 300)")
    report_page(verlauf, work, log)
    pages(verlauf, work, runs)
    start_up(verlauf, work, runs)
    comparison(verlauf, work, make_log(os.path.join(work, "short"),
                                       max(entries // 10, 1)), 100, runs)
    git_history(verlauf, work)


def memory_map(verlauf, hexfile, runs):
    """murvelin-verlauf --karte on the large file (one segment of about
    100 MiB): the whole image decoded and checked in ranges on all cores,
    against `wc -l` on the same file; its memory, bounded by the segments."""
    cmd = [verlauf, "--karte", hexfile]
    run(cmd)
    tool, wc = interleaved(runs, cmd, ["wc", "-l", hexfile])
    mt, mw = statistics.median(tool), statistics.median(wc)
    print(f"--karte: {spread(tool)}; wc -l {spread(wc)}; "
          f"ratio {mt / mw:.2f} (goal 1.0); peak resident memory "
          f"{peak_mib(cmd):.2f} MiB")
    # --gegen: the same image with five records changed, against --karte
    # of both images.
    old = hexfile + ".alt"
    if not os.path.exists(old):
        with open(hexfile, "rb") as f:
            lines = f.read().splitlines(keepends=True)
        step = max(len(lines) // 6, 1)
        for k in range(1, 6):
            rec = lines[k * step].strip()
            if rec.startswith(b":") and len(rec) > 13 and rec[7:9] == b"00":
                body = bytearray.fromhex(rec[1:-2].decode())
                body[4] ^= 0xFF
                body.append((-sum(body)) & 0xFF)
                lines[k * step] = b":" + body.hex().upper().encode() + b"\n"
        with open(old, "wb") as f:
            f.writelines(lines)
    both = ["sh", "-c", f"'{verlauf}' --karte '{hexfile}' >/dev/null; "
                        f"'{verlauf}' --karte '{old}' >/dev/null"]
    diff = [verlauf, "--karte", hexfile, "--gegen", old]
    run(diff)
    tool, ref = interleaved(runs, diff, both)
    mt, mb = statistics.median(tool), statistics.median(ref)
    print(f"--karte --gegen, five records changed: {spread(tool)}; --karte of "
          f"both {spread(ref)}; ratio {mt / mb:.2f} (goal 3)")


def make_elf(work, name, functions, seed):
    """An ELF64 of the host compiler with about `functions` functions and
    as many objects, -O0 from generated source: a large firmware's symbol
    table (about 3 MiB). Made once per name, kept in the work folder."""
    elf = os.path.join(work, name)
    if os.path.exists(elf):
        return elf
    src = elf + ".c"
    with open(src, "w") as f:
        for i in range(functions):
            n = (i * 7 + seed) % 13 + 1
            f.write(f"int data_{i}[{n}] = {{{i}}};\n"
                    f"int fn_{i}(int x) {{ int s = x;"
                    + " s = s * 3 + data_%d[0];" % i * n + " return s; }\n")
        f.write("int main(void) { return fn_0(1); }\n")
    subprocess.run(["cc", "-O0", "-o", elf, src], check=True)
    return elf


def elf_reports(verlauf, work, runs):
    """--elf against `size -A`, --symbole against `nm -S --size-sort`, and
    --symbole --gegen against the two nm runs it replaces, on two ELF64
    files of about 30 000 symbols."""
    if shutil.which("cc") is None or shutil.which("nm") is None:
        print("--elf, --symbole: skipped (needs cc and binutils)")
        return
    new = make_elf(work, "symbols-new.elf", 15000, 0)
    old = make_elf(work, "symbols-old.elf", 15000, 5)
    size_mib = os.path.getsize(new) / 2**20
    cases = [
        ("--elf", [verlauf, "--elf", new, "--json"], [["size", "-A", new]]),
        ("--symbole", [verlauf, "--symbole", new, "--json"],
         [["nm", "-S", "--size-sort", new]]),
        ("--symbole --gegen", [verlauf, "--symbole", new, "--gegen", old,
                               "--json"],
         [["nm", "-S", "--size-sort", new], ["nm", "-S", "--size-sort", old]]),
        # The tables, which make only the rows they show.
        ("--symbole, the table", [verlauf, "--symbole", new],
         [["nm", "-S", "--size-sort", new]], 0.8),
        ("--symbole --gegen, the table",
         [verlauf, "--symbole", new, "--gegen", old],
         [["nm", "-S", "--size-sort", new], ["nm", "-S", "--size-sort", old]],
         0.8),
    ]
    def each(cmds):
        return sum(run(c) for c in cmds)
    for label, cmd, refs, *goal in cases:
        # The reference commands one after the other, as one run.
        run(cmd)
        tool, peer = interleaved(runs, [cmd], refs, timer=each)
        mt, mp = statistics.median(tool), statistics.median(peer)
        names = " + ".join(" ".join(r[:-1]) for r in refs)
        print(f"{label} on an ELF64 of {size_mib:.1f} MiB: {spread(tool)}; "
              f"{names}: {spread(peer)}; ratio {mt / mp:.2f} "
              f"(goal {goal[0] if goal else 1.0}); "
              f"peak resident memory {peak_mib(cmd):.2f} MiB")


def make_map(work, functions=400000, name="map-large", symbols=1):
    """An arm-none-eabi link of `functions` functions, each in a section of
    its own, with its map (-Map, --cref: about 88 MB for 400 000): a large
    firmware's map. symbols: the function symbols of each section (a
    second one, 2 bytes on, as a compiler's local labels and aliases
    give them). Made once, kept in the work folder."""
    elf = os.path.join(work, name + ".elf")
    mapfile = os.path.join(work, name + ".map")
    if os.path.exists(mapfile):
        return elf, mapfile
    src, script = elf + ".s", elf + ".ld"
    with open(src, "w") as f:
        f.write(".syntax unified\n.thumb\n")
        for i in range(functions):
            f.write(f'.section .text.fn_{i},"ax",%progbits\n.globl fn_{i}\n'
                    f".type fn_{i},%function\nfn_{i}:\nbx lr\n"
                    f".size fn_{i},2\n")
            for k in range(1, symbols):
                f.write(f".globl fn_{i}_{k}\n.type fn_{i}_{k},%function\n"
                        f"fn_{i}_{k}:\nbx lr\n.size fn_{i}_{k},2\n")
        f.write('.section .text.main,"ax",%progbits\n.globl main\n'
                "main:\nbx lr\n")
    with open(script, "w") as f:
        f.write("MEMORY { FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 8M\n"
                "RAM (xrw) : ORIGIN = 0x20000000, LENGTH = 128K }\n"
                "ENTRY(main)\nSECTIONS { .text : { *(.text*) } > FLASH\n"
                ".data : { *(.data*) } > RAM AT > FLASH\n"
                ".bss : { *(.bss*) } > RAM }\n")
    subprocess.run(["arm-none-eabi-as", src, "-o", elf + ".o"], check=True)
    subprocess.run(["arm-none-eabi-ld", "-T", script, elf + ".o", "-o", elf,
                    "-Map=" + mapfile, "--cref"], check=True)
    return elf, mapfile


def linker_map(verlauf, work, runs, before=None):
    """--elf --linkerkarte on an 88 MB map (its regions, and its listing
    checked against the ELF file) against `size -A` of the ELF file; and
    --anteile on a map of 50 000 input sections and an ELF of 100 000
    symbols against `grep -c . MAP` and `nm -S ELF`, one after the other.
    before: an older murvelin-verlauf, measured in the same runs."""
    if shutil.which("arm-none-eabi-ld") is None:
        print("--elf --linkerkarte: skipped (needs arm-none-eabi binutils)")
        return
    elf, mapfile = make_map(work)
    small_elf, small_map = make_map(work, 50000, "map-shares-2", 2)
    cases = [
        ("--elf --linkerkarte", elf, mapfile,
         lambda v: [v, "--elf", elf, "--linkerkarte", mapfile],
         ["size", "-A", elf]),
        ("--anteile", small_elf, small_map,
         lambda v: [v, "--anteile", small_elf, "--linkerkarte", small_map,
                    "--json"],
         ["sh", "-c", f"grep -c . '{small_map}' && nm -S '{small_elf}'"]),
    ]
    for label, e, m, make, ref in cases:
        cmds = [make(verlauf), ref] + ([make(before)] if before else [])
        for c in cmds:
            run(c)
        tool, peer, *old = interleaved(runs, *cmds)
        mt, mp = statistics.median(tool), statistics.median(peer)
        shares = ref[0] == "sh"
        peer_name = "grep -c . + nm -S" if shares else " ".join(ref[:-1])
        # The shares' memory may be the map's and the ELF's sizes and 32
        # MiB more.
        allowed = (os.path.getsize(m) + os.path.getsize(e)) / 2**20 + 32
        print(f"{label}, a map of {os.path.getsize(m) / 1e6:.1f} MB"
              + (f", an ELF of {os.path.getsize(e) / 1e6:.1f} MB: "
                 if shares else ": ")
              + f"{spread(tool)}; {peer_name} {spread(peer)}; ratio "
              f"{mt / mp:.2f}{' (goal 1.0)' if shares else ' (goal 3)'}; "
              f"peak resident memory {peak_mib(cmds[0]):.2f} MiB"
              + (f" (limit {allowed:.1f})" if shares else
                 f", {peer_name} {peak_mib(ref):.2f} MiB"))
        if old:
            mo = statistics.median(old[0])
            print(f"  before: {spread(old[0])}; ratio {mo / mp:.2f}; peak "
                  f"resident memory {peak_mib(cmds[2]):.2f} MiB")


STACK_PER_FILE = 100


def make_call_graph(folder, functions=20000, calls=5):
    """FUNCTIONS C functions in files of 100, each but the last making
    CALLS calls to functions of higher index (no recursion; deep and wide;
    fn_0 the one root, the heap's children called first), compiled by
    arm-none-eabi-gcc -O1 -fcallgraph-info=su and linked into
    FOLDER/fw.elf, the .ci files beside the objects in FOLDER/obj. Made
    once."""
    folder = os.path.abspath(folder)
    elf = os.path.join(folder, "fw.elf")
    if os.path.exists(elf):
        return elf
    obj = os.path.join(folder, "obj")
    os.makedirs(obj, exist_ok=True)
    sources = []
    for first in range(0, functions, STACK_PER_FILE):
        callees = {}
        for i in range(first, min(first + STACK_PER_FILE, functions)):
            left = functions - 1 - i
            # The heap's children first (every function but fn_0 called,
            # so fn_0 is the one root), the rest spread near and far.
            heap = [j for j in (2 * i + 1, 2 * i + 2) if j < functions]
            callees[i] = [] if left == 0 else (heap + [
                i + 1 + (i * 7919 + k * 104729 + k * k) % min(left, 400 + k * 3000)
                for k in range(calls)])[:calls]
        wanted = sorted({j for c in callees.values() for j in c})
        src = os.path.join(obj, f"part{first // STACK_PER_FILE:03d}.c")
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


def make_thumb(folder, kib=1024):
    """About KIB KiB of Thumb-2 code made by arm-none-eabi-as into
    FOLDER/code.elf: functions with the prologues, calls, tail calls,
    loads and epilogues a compiler writes, and no call graph files, so
    that every frame and call comes from the code. Made once."""
    folder = os.path.abspath(folder)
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


def stack_rows(verlauf, work, runs, before=None):
    """--stapel over a generated program of 20 000 functions and about
    100 000 calls in .ci files against cat of those files; and over 1 MiB
    of Thumb code without call graph files (every frame and call decoded)
    against arm-none-eabi-objdump -d of it. before: an older
    murvelin-verlauf, measured in the same runs."""
    if shutil.which("arm-none-eabi-gcc") is None:
        print("--stapel: skipped (needs arm-none-eabi-gcc)")
        return
    folder = os.path.join(work, "stack")
    elf = make_call_graph(folder)
    code = make_thumb(folder)
    obj = os.path.join(folder, "obj")
    files = sorted(os.path.join(obj, f) for f in os.listdir(obj)
                   if f.endswith(".ci"))
    edges = 0
    for path in files:
        with open(path, "rb") as f:
            edges += f.read().count(b"\nedge:")
    mib = sum(os.path.getsize(p) for p in files) / 2**20
    none = os.path.join(folder, "none")
    os.makedirs(none, exist_ok=True)
    cases = [
        (f"--stapel, {len(files)} .ci files ({mib:.1f} MiB, {edges} calls)",
         [verlauf, "--stapel", elf, "--aufrufe", obj], ["cat"] + files,
         "cat of them", 2.0),
        (f"--stapel, 1 MiB of Thumb code (an ELF of "
         f"{os.path.getsize(code) / 2**20:.1f} MiB), no call graph files",
         [verlauf, "--stapel", code, "--aufrufe", none],
         ["arm-none-eabi-objdump", "-d", code], "objdump -d", 1.0),
    ]
    print("load: %.2f %.2f %.2f" % os.getloadavg())
    for label, cmd, ref, name, goal in cases:
        cmds = [cmd, ref] + ([[before] + cmd[1:]] if before else [])
        for c in cmds:
            run(c)
        tool, peer, *old = interleaved(runs, *cmds)
        mt, mp = statistics.median(tool), statistics.median(peer)
        print(f"{label}: {spread(tool)}; {name} {spread(peer)}; ratio "
              f"{mt / mp:.2f} (goal {goal:g}); peak resident memory "
              f"{peak_mib(cmd):.2f} MiB")
        if old:
            print(f"  before: {spread(old[0])}; ratio "
                  f"{statistics.median(old[0]) / mp:.2f}; peak resident "
                  f"memory {peak_mib(cmds[2]):.2f} MiB")
    print("load: %.2f %.2f %.2f" % os.getloadavg())


def lay_out(path, state):
    """The file's pages in the page cache as a count finds them: "as
    written", in 4 KiB writes as objcopy makes it (the page cache then
    holds it page by page), or "as read", written out and read back from
    the disk (the reads ahead fill it in large pieces). A map takes a
    fault every 16 pages of the first, a few a MiB of the second."""
    with open(path, "rb") as f:
        data = f.read()
    if state == "as written":
        fd = os.open(path, os.O_WRONLY | os.O_TRUNC)
        for at in range(0, len(data), 4096):
            os.write(fd, data[at:at + 4096])
        os.close(fd)
        return
    fd = os.open(path, os.O_RDONLY)
    os.fsync(fd)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    while os.read(fd, 1 << 20):
        pass
    os.close(fd)


def faults_a_mib(limit_prog, path):
    """How the file maps: the minor faults of bench/limit.c's mmap way on
    one core, a MiB."""
    if not limit_prog:
        return "faults not measured"
    out = subprocess.run(["/usr/bin/time", "-f", "%R", "taskset", "-c", "0",
                          limit_prog, "mmap", path], capture_output=True,
                         text=True, check=True).stderr
    faults = int(out.strip().splitlines()[-1])
    return (f"{faults / (os.path.getsize(path) / 2**20):.1f} faults a MiB "
            "mapped")


def count_rows(binary, before, hexfile, limit_prog, runs):
    """The count of the large file on all cores, eight, four, two and one,
    interleaved with wc -l, every way of bench/limit.c (the fastest is the
    floor) and, where given, an older murvelin."""
    size = os.path.getsize(hexfile)
    cores = len(os.sched_getaffinity(0))
    # All cores, eight, four, two (taskset -c 0,1) and one (taskset -c 0):
    # the program counts a large file in ranges on every core it may use.
    for name, cpus, limit in (("all cores", None, 0.5),
                              ("eight cores", "0-7", 1.0),
                              ("four cores", "0-3", 1.0),
                              ("two cores", "0,1", 1.0),
                              ("one core", "0", 1.3)):
        wanted = (0 if cpus is None else
                  int(cpus.split("-")[1]) + 1 if "-" in cpus else
                  len(cpus.split(",")))
        if cpus is not None and cores < wanted:
            continue
        pin = ["taskset", "-c", cpus] if cpus else []
        cmds = [pin + [binary, hexfile], pin + ["wc", "-l", hexfile]]
        if before:
            cmds.append(pin + [before, hexfile])
        if limit_prog:
            cmds += [pin + [limit_prog, way, hexfile] for way in LIMIT_WAYS]
        tool, wc, *ways = interleaved(runs, *cmds)
        older = ways.pop(0) if before else None
        mt, mw = statistics.median(tool), statistics.median(wc)
        threads = cores if cpus is None else wanted
        # As range_threads() in src/count/count_ranges.cpp takes them.
        want = size // (4 << 20)
        if want >= 2:
            want = max(want, min(size // (1 << 20), 8))
        threads = min(threads, 64, want)
        print(f"{name} ({max(threads, 1)} threads): murvelin {spread(tool)} "
              f"({size / mt / 2**30:.2f} GiB/s); wc -l {spread(wc)}; ratio "
              f"{mt / mw:.2f} (limit {limit})")
        if older:
            print(f"  the older murvelin: {spread(older)}")
        if ways:
            for way, t in zip(LIMIT_WAYS, ways):
                print(f"  bench/limit.c {way}: {spread(t)}")
            way, bound = min(zip(LIMIT_WAYS, ways),
                             key=lambda w: statistics.median(w[1]))
            mb = statistics.median(bound)
            goal = " (goal 1.1)" if threads >= 8 else " (goal 1.3)"
            print(f"  the floor, the fastest way ({way}): murvelin "
                  f"{mt / mb:.2f} x it (min {min(tool) / min(bound):.2f})"
                  f"{goal}")
            if older:
                print(f"  the older murvelin: "
                      f"{statistics.median(older) / mb:.2f} x the floor")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary", nargs="?",
                    default=os.path.join(HERE, "..", "build", "murvelin"))
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--mib", type=float, default=250)
    ap.add_argument("--starts", type=int, default=501)
    ap.add_argument("--copies", type=int, default=10,
                    help="the long log for --last: this many times the log")
    ap.add_argument("--entries", type=int, default=10**6,
                    help="entries of the log")
    ap.add_argument("--token-mib", type=int, default=200,
                    help="size of the file of one token")
    ap.add_argument("--commits", type=int, default=200,
                    help="commits of the backfill's repository")
    ap.add_argument("--work", default=os.path.join(HERE, "work"),
                    help="where the files are made (kept between runs)")
    ap.add_argument("--verlauf", default=None,
                    help="murvelin-verlauf (default: beside murvelin)")
    ap.add_argument("--only-count", action="store_true",
                    help="the count of the large file against the floor alone")
    ap.add_argument("--count-before", default=None,
                    help="an older murvelin, its count of the large file "
                         "measured in the same runs")
    ap.add_argument("--only-page", action="store_true",
                    help="the page of many targets alone")
    ap.add_argument("--only-svg", action="store_true",
                    help="the chart of the long log alone (--svg)")
    ap.add_argument("--svg-before", default=None,
                    help="an older murvelin-verlauf, its --svg measured in "
                         "the same runs")
    ap.add_argument("--map-before", default=None,
                    help="an older murvelin-verlauf, its reads of linker "
                         "maps measured in the same runs")
    ap.add_argument("--only-map", action="store_true",
                    help="the reads of linker maps alone")
    ap.add_argument("--only-stack", action="store_true",
                    help="the stack's rows alone (--stapel)")
    ap.add_argument("--stack-before", default=None,
                    help="an older murvelin-verlauf, its --stapel measured "
                         "in the same runs")
    ap.add_argument("--page-before", default=None,
                    help="an older murvelin-verlauf, its page measured in "
                         "the same runs")
    args = ap.parse_args()
    # Absolute: some steps run in a folder of their own (a repository).
    print("load: %.2f %.2f %.2f" % os.getloadavg())
    verlauf = os.path.abspath(args.verlauf or os.path.join(
        os.path.dirname(os.path.abspath(args.binary)), "murvelin-verlauf"))
    work = os.path.abspath(args.work)
    if args.only_page:
        pages(verlauf, work, args.runs, args.page_before)
        return
    if args.only_map:
        linker_map(verlauf, work, args.runs, args.map_before)
        return
    if args.only_stack:
        stack_rows(verlauf, work, args.runs, args.stack_before)
        return
    if args.only_svg:
        log = make_log(work, args.entries)
        awk = [shutil.which("mawk") or "awk", "-F", ", ", "{print $1}", log]
        run(awk)
        charts(verlauf, work, args.runs, log, awk, args.svg_before)
        return
    if not args.only_count:
        history(verlauf, work, args.runs, args.copies, args.entries)
        backfill(verlauf, work, args.commits)

    if not args.only_count:
        small_file(os.path.abspath(args.binary), args.starts)

    hexfile, token = make_files(work, args.mib, args.token_mib)
    size = os.path.getsize(hexfile)
    print(f"input: {hexfile}, {size / 2**20:.0f} MiB")

    limit_prog = build_limit(work)
    if limit_prog:
        # Every way sums the same bytes: none leaves any out.
        sums = {subprocess.run([limit_prog, way, hexfile], check=True,
                               capture_output=True, text=True).stdout
                for way in LIMIT_WAYS}
        if len(sums) != 1:
            sys.exit(f"bench/limit.c: the ways disagree: {sums}")
    # Without posix_fadvise the file cannot be dropped to be read back.
    states = ("as written", "as read") if hasattr(os, "posix_fadvise") \
        else ("as written",)
    for state in states:
        lay_out(hexfile, state)
        print(f"the file {state}: {faults_a_mib(limit_prog, hexfile)}")
        count_rows(args.binary, args.count_before, hexfile, limit_prog,
                   args.runs)
    for pin, limit in (([], 8), (["taskset", "-c", "0"], 4)):
        cmd = pin + [args.binary, hexfile]
        print(f"anonymous memory on it{', one core' if pin else ''}: "
              f"{anon_peak_mib(cmd):.2f} MiB (limit {limit}); peak resident "
              f"memory, the mapped file's pages included: "
              f"{peak_mib(cmd):.2f} MiB")

    print("load: %.2f %.2f %.2f" % os.getloadavg())
    if args.only_count:
        return
    memory_map(verlauf, hexfile, args.runs)
    elf_reports(verlauf, work, args.runs)
    linker_map(verlauf, work, args.runs, args.map_before)
    stack_rows(verlauf, work, args.runs)

    run([args.binary, token])
    t = run([args.binary, token])
    print(f"one {args.token_mib} MiB token: {t * 1000:.1f} ms, peak resident memory "
          f"{peak_mib([args.binary, token]):.2f} MiB (limit 4)")


if __name__ == "__main__":
    main()
