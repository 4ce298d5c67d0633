#!/bin/sh
# --nachtragen against real repositories in a temporary folder: past
# commits built in worktrees, noted with their own dates, the user's work
# never touched, a build that fails, one that hangs, one ended by SIGTERM.
#
# usage: backfill_test.sh path/to/murvelin-verlauf WORK_DIR [CASE...]
# (the cases are the functions below; without one, all run in order)
set -eu
verlauf=$1 work=$2
shift 2
only=" $* "
cm4=$(cd "$(dirname "$0")/../data/elf/cm4" && pwd) # ELF, map, HEX fixtures
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "backfill_test: $*" >&2; exit 1; } # ends the case it is in
export GIT_AUTHOR_NAME=ci GIT_AUTHOR_EMAIL=ci@example.org
export GIT_COMMITTER_NAME=ci GIT_COMMITTER_EMAIL=ci@example.org
export GIT_CONFIG_NOSYSTEM=1 HOME="$work"
export GIT_CEILING_DIRECTORIES="$work"
git config --global init.defaultBranch main
git config --global advice.detachedHead false

# The project's build: out/fw.hex of as many data bytes as the file size
# says (one record each of at most 255), or a compiler's error for "fail".
# Each build is counted in $work/builds, with what it saw of git.
cat >build.sh <<'EOF'
#!/bin/sh
set -e
echo "$MURVELIN_COMMIT $(git rev-parse HEAD) ${GIT_DIR:-no-git-dir}" >>"$BUILDS"
n=$(cat size)
if [ "$n" = fail ]; then
    echo "main.c:3: error: expected ';'"
    exit 1
fi
if [ -n "${NAP:-}" ]; then
    sleep "$NAP" &
    echo $! >>"$NAPS"
    wait $!
fi
mkdir -p out
awk -v n="$n" 'BEGIN { s = sprintf(":%02X000000", n)
    for (i = 0; i < n; i++) s = s "00"
    printf "%s%02X\n:00000001FF\n", s, (256 - n % 256) % 256 }' >out/fw.hex
EOF
chmod +x build.sh
export BUILDS="$work/builds" NAPS="$work/naps" # and the pids of their sleeps

# Whether any of the processes named in a file runs (a zombie waits only
# for its reaping): by pid, so that no other test's sleep counts.
running() { # file
    for p in $(cat "$1" 2>/dev/null); do
        s=$(ps -o stat= -p "$p" 2>/dev/null) || continue
        case $s in Z*) ;; *) return 0 ;; esac
    done
    return 1
}

# A project of one commit a day, each with its size, from 2026-12-01.
project() { # folder, sizes...
    git init -q "$1"
    cp build.sh "$1/"
    cd "$1"
    shift
    printf 'out/\n' >.gitignore
    printf '[ziel.fw]\nhex = "out/fw.hex"\nlog = "out/fw.groesse.log"\n' \
        >murvelin.toml
    day=1
    for size in "$@"; do
        echo "$size" >size
        git add -A
        GIT_COMMITTER_DATE="2026-12-0${day}T12:00:00Z" \
            GIT_AUTHOR_DATE="2026-12-0${day}T12:00:00Z" git commit -qm "day $day"
        day=$((day + 1))
    done
}

noted() { # commit: its note's fw line
    git notes --ref=murvelin show "$1" 2>/dev/null | sed -n 's/^fw: //p'
}

# six commits, one of them broken: five notes with their commits' dates
six_commits() {
    project six 100 120 fail 150 160 170
    echo "user's own change" >>size
    echo scratch >untracked.txt
    before_status=$(git status --porcelain)
    before_head=$(git rev-parse HEAD)
    before_refs=$(git for-each-ref --format='%(refname) %(objectname)' refs/heads)
    worktrees=$(git worktree list --porcelain)
    rm -f "$BUILDS"
    set +e
    TZ=UTC "$verlauf" --ziele murvelin.toml --nachtragen 6 --bau ./build.sh \
        >../out.txt 2>../err.txt
    rc=$?
    set -e
    [ $rc -eq 1 ] || { cat ../out.txt ../err.txt; fail "status $rc, not 1"; }
    broken=$(git rev-parse --short=7 HEAD~3)
    grep -q "^murvelin-verlauf: Commit $broken: Bau scheiterte (Status 1), nicht eingetragen$" ../err.txt ||
        { cat ../err.txt; fail "the broken commit is not named"; }
    grep -q "main.c:3: error: expected ';'" ../err.txt || fail "no last lines of the build"
    grep -q "^Nachgetragen: 5 von 6 Commits; gescheitert: $broken$" ../out.txt ||
        { cat ../out.txt; fail "no summary"; }
    [ "$(grep -c '^\[[1-6]/6\] ' ../out.txt)" -eq 6 ] || { cat ../out.txt; fail "not a line per commit"; }
    [ "$(noted HEAD~5)" = "100, Byte, Tue Dec  1 12:00:00 2026" ] ||
        fail "first note: $(noted HEAD~5)"
    [ "$(noted HEAD)" = "170, Byte, Sun Dec  6 12:00:00 2026" ] ||
        fail "last note: $(noted HEAD)"
    [ -z "$(noted HEAD~3)" ] || fail "the broken commit has a note"
    [ "$(git notes --ref=murvelin list | wc -l)" -eq 5 ] || fail "not five notes"
    # The user's work as it was; nothing left behind.
    [ "$(git status --porcelain)" = "$before_status" ] || fail "the work tree changed"
    [ "$(git rev-parse HEAD)" = "$before_head" ] || fail "HEAD moved"
    [ "$(git for-each-ref --format='%(refname) %(objectname)' refs/heads)" = "$before_refs" ] ||
        fail "a branch moved"
    [ "$(git worktree list --porcelain)" = "$worktrees" ] || fail "a worktree left"
    grep -q "user's own change" size || fail "the user's change is gone"
    # Each build saw its own commit, and no GIT_DIR of ours.
    while read -r said at dir; do
        [ "$said" = "$at" ] || fail "MURVELIN_COMMIT $said, checked out $at"
        [ "$dir" = no-git-dir ] || fail "the build saw GIT_DIR=$dir"
    done <"$BUILDS"
    [ "$(wc -l <"$BUILDS")" -eq 6 ] || fail "not six builds"
    # Again: only the broken commit is built; then nothing at all.
    rm -f "$BUILDS"
    set +e
    "$verlauf" --ziele murvelin.toml --nachtragen 6 --bau ./build.sh >../out.txt 2>../err.txt
    rc=$?
    set -e
    [ $rc -eq 1 ] && [ "$(wc -l <"$BUILDS")" -eq 1 ] ||
        { cat ../out.txt ../err.txt; fail "the second run built more than the broken commit"; }
    "$verlauf" --ziele murvelin.toml --nachtragen 2 --bau ./build.sh >../out.txt
    grep -q "^Nichts nachzutragen: jeder der letzten 2 Commits hat eine Notiz$" ../out.txt ||
        { cat ../out.txt; fail "nothing to build is not said"; }
    # The history draws the five sizes in their commits' order and dates.
    TZ=UTC "$verlauf" --git-verlauf --csv >../history.csv
    [ "$(cut -d, -f3 ../history.csv | tr '\n' ' ')" = "bytes 100 120 150 160 170 " ] ||
        { cat ../history.csv; fail "the history is not the five sizes"; }
    grep -q ',2026-12-02T12:00:00,' ../history.csv || { cat ../history.csv; fail "not the commit's date"; }
}

# commits from before the target file: DATEI's targets, in the worktree
target_file_from_the_commit() {
    project tf 10 20
    git rm -q murvelin.toml && git commit -q --amend -m "day 2, no target file"
    git rebase -q --exec 'git rm -q --ignore-unmatch murvelin.toml && git commit -q --amend --no-edit --allow-empty' --root 2>/dev/null
    mkdir cfg
    printf '[ziel.own]\nhex = "../out/fw.hex"\n' >cfg/ziele.toml
    echo 30 >size
    git add -A && git commit -qm "target file of its own"
    # The user's copy names another target: it counts where a commit has none.
    printf '[ziel.fw]\nhex = "../out/fw.hex"\n' >cfg/ziele.toml
    "$verlauf" --ziele cfg/ziele.toml --nachtragen 3 --bau ./build.sh >out.txt 2>err.txt ||
        { cat out.txt err.txt; fail "status $?"; }
    [ "$(noted HEAD~2 | cut -d, -f1)" = 10 ] || fail "no note from DATEI's targets"
    [ "$(git notes --ref=murvelin show HEAD)" = "own: 30, Byte, $(git notes --ref=murvelin show HEAD | sed 's/^own: 30, Byte, //')" ] ||
        fail "the commit's own target file not used: $(git notes --ref=murvelin show HEAD)"
    [ ! -e cfg/out ] && [ ! -e out ] || fail "a log written into the user's tree"
}

# a file outside the worktree never counts: named by its absolute path,
# or behind a link the commit holds
not_counted() { # what is told, what the failure says
    set +e
    "$verlauf" --ziele murvelin.toml --nachtragen 1 --bau ./build.sh >out.txt 2>err.txt
    rc=$?
    set -e
    [ $rc -eq 1 ] && grep -q "$1" err.txt || { cat out.txt err.txt; fail "$2"; }
    [ -z "$(noted HEAD)" ] || fail "noted: $(noted HEAD)"
}

paths_outside_the_worktree() {
    project po 10 20
    printf '[ziel.fw]\nhex = "%s/elsewhere.hex"\nlog = "out/fw.groesse.log"\n' "$work" >murvelin.toml
    git commit -qam "absolute path"
    echo ':00000001FF' >"$work/elsewhere.hex"
    not_counted "liegt ausserhalb des Arbeitsbaums, nicht eingetragen" \
        "a file outside the worktree was counted"
    mkdir "$work/outside"
    printf ':03000000000000FD\n:00000001FF\n' >"$work/outside/fw.hex"
    ln -s "$work/outside" build
    printf '[ziel.fw]\nhex = "build/fw.hex"\nlog = "out/fw.groesse.log"\n' >murvelin.toml
    git add -A && git commit -qm "a link out"
    not_counted "build/fw.hex liegt ausserhalb des Arbeitsbaums, nicht eingetragen" \
        "a file behind a link out of the worktree was counted"
}

# a build over its deadline is ended and named; several at once keep order
deadline_and_parallel() {
    project dp 11 12 13 14 15 16
    start=$(date +%s)
    set +e
    NAP=30 "$verlauf" --ziele murvelin.toml --nachtragen 1 --bau ./build.sh \
        --frist 1 >out.txt 2>err.txt
    rc=$?
    set -e
    [ $rc -eq 1 ] && grep -q "Bau lief ueber die Frist von 1 Sekunden (--frist), nicht eingetragen" err.txt ||
        { cat out.txt err.txt; fail "the deadline did not end the build"; }
    [ $(($(date +%s) - start)) -lt 10 ] || fail "the deadline took too long"
    ! running "$NAPS" || fail "the build's sleep is left running"
    NAP=0.3 "$verlauf" --ziele murvelin.toml --nachtragen 6 --bau ./build.sh \
        --parallel 4 >out.txt
    [ "$(sed -n 's/^\[\([1-6]\)\/6\].*/\1/p' out.txt | tr -d '\n')" = 123456 ] ||
        { cat out.txt; fail "not in commit order"; }
    for back in 0 1 2 3 4 5; do
        [ "$(noted HEAD~$back | cut -d, -f1)" = $((16 - back)) ] || fail "HEAD~$back"
    done
    [ "$(git worktree list | wc -l)" -eq 1 ] || fail "worktrees left"
}

# on a terminal, one line drawn again in place; elsewhere a line a commit
terminal_progress() {
    command -v script >/dev/null || { echo "no script(1): skipped"; return 0; }
    project tp 1 2
    NAP=1.2 script -qec "'$verlauf' --ziele murvelin.toml --nachtragen 2 --bau ./build.sh" \
        /dev/null >out.txt
    tr '\r' '\n' <out.txt >lines.txt
    grep -q '^\[2/2\] [0-9a-f]\{7\} \.\.\. 0:0[0-9], noch etwa 0:0[0-9] *$' lines.txt ||
        { cat lines.txt; fail "no line of progress with the time left"; }
    [ "$(grep -c '^$' out.txt)" -eq 0 ] && [ "$(wc -l <out.txt)" -le 3 ] ||
        { cat lines.txt; fail "not one line drawn again"; }
}

# SIGTERM during the builds: ended, no worktree, no process left
sigterm() {
    project st 1 2 3 4
    NAP=30 "$verlauf" --ziele murvelin.toml --nachtragen 4 --bau ./build.sh \
        --parallel 2 >out.txt 2>err.txt &
    pid=$!
    n=0
    while [ ! -s "$BUILDS" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
    sleep 0.3
    kill -TERM $pid
    set +e
    wait $pid
    rc=$?
    set -e
    [ $rc -eq 143 ] || { cat out.txt err.txt; fail "status $rc, not ended by SIGTERM"; }
    [ "$(git worktree list | wc -l)" -eq 1 ] || { git worktree list; fail "a worktree left"; }
    [ ! -e .git/murvelin-nachtragen ] || fail "the worktrees' folder left"
    ! running "$NAPS" || fail "a build is left running"
    [ "$(git notes --ref=murvelin list | wc -l)" -eq 0 ] || fail "a note of a killed build"
}

# what CI noted is fetched first and not built again; the notes pushed
fetch_and_push() {
    git init -q --bare remote.git
    project fp 5 6 7
    git remote add origin ../remote.git
    git push -q origin main
    # CI noted the last commit.
    git clone -q ../remote.git ../ci 2>/dev/null
    (cd ../ci && ./build.sh && "$verlauf" --hex out/fw.hex --git out/fw.groesse.log >/dev/null &&
        "$verlauf" --git-push origin)
    rm -f "$BUILDS"
    "$verlauf" --ziele murvelin.toml --nachtragen 3 --bau ./build.sh \
        --git-fetch origin --git-push origin >out.txt
    [ "$(wc -l <"$BUILDS")" -eq 2 ] || { cat "$BUILDS"; fail "not two builds: CI's commit built again"; }
    git clone -q ../remote.git ../check 2>/dev/null
    cd ../check
    git fetch -q origin refs/notes/murvelin:refs/notes/murvelin
    [ "$(git notes --ref=murvelin list | wc -l)" -eq 3 ] || fail "not three notes in the remote"
}

# The build of an ELF project: from the commit's file parts, which of the
# fixtures' builds it is (or none) and which files it makes beside the ELF
# file, as builds before the map flag or the objcopy step did.
cat >build_elf.sh <<EOF
#!/bin/sh
set -e
read -r v made <parts
mkdir -p out
[ "\$v" = none ] && exit 0
cp "$cm4/\$v.elf" out/fw.elf
case " \$made " in *" map "*) cp "$cm4/\$v.map" out/fw.map ;; esac
case " \$made " in *" hex "*) cp "$cm4/\$v.hex" out/fw.hex ;; esac
exit 0
EOF
chmod +x build_elf.sh

elf_project() { # folder, parts of each commit...
    git init -q "$1"
    cp build_elf.sh "$1/build.sh"
    cd "$1"
    shift
    printf 'out/\n' >.gitignore
    printf '[ziel.fw]\nelf = "out/fw.elf"\nlinkerkarte = "out/fw.map"\n' >murvelin.toml
    printf '[ziel.img]\nhex = "out/fw.hex"\nelf = "out/fw.elf"\nlog = "out/img.groesse.log"\n' \
        >>murvelin.toml
    day=1
    for parts in "$@"; do
        echo "$parts" >parts
        git add -A
        GIT_COMMITTER_DATE="2026-12-0${day}T12:00:00Z" \
            GIT_AUTHOR_DATE="2026-12-0${day}T12:00:00Z" git commit -qm "day $day"
        day=$((day + 1))
    done
}

# commits from before the map flag or the HEX step: what their files give
# is noted (the ELF's flash and static RAM), what needs the missing file
# left out and said once; a build with none of its files is not noted.
# Every build notes its symbols, so a later build compares with them.
files_not_made() {
    elf_project nm none fw_v1 "fw_v2 map" "fw_v1 map hex"
    set +e
    "$verlauf" --ziele murvelin.toml --nachtragen 4 --bau ./build.sh >out.txt 2>err.txt
    rc=$?
    set -e
    [ $rc -eq 1 ] || { cat out.txt err.txt; fail "status $rc, not 1"; }
    c1=$(git rev-parse --short=7 HEAD~3) c2=$(git rev-parse --short=7 HEAD~2)
    c3=$(git rev-parse --short=7 HEAD~1)
    grep -q "^murvelin-verlauf: Commit $c1: Bau ohne out/fw.elf, nicht eingetragen$" err.txt ||
        { cat err.txt; fail "a build without any file is not refused"; }
    grep -q "^Nachgetragen: 3 von 4 Commits; gescheitert: $c1$" out.txt ||
        { cat out.txt err.txt; fail "not three commits noted"; }
    [ "$(grep -c 'ohne out/fw.map' err.txt)" -eq 1 ] &&
        grep -q "^murvelin-verlauf: --nachtragen: 1 Commit ohne out/fw.map ($c2): fw eingetragen ohne die Bereiche der Linkerkarte$" err.txt ||
        { cat err.txt; fail "the map's regions left out are not said once"; }
    [ "$(grep -c 'ohne out/fw.hex' err.txt)" -eq 1 ] &&
        grep -q "^murvelin-verlauf: --nachtragen: 2 Commits ohne out/fw.hex (der erste $c2, der letzte $c3): img eingetragen ohne die Zaehlung der HEX-Datei (Flash aus der ELF-Datei)$" err.txt ||
        { cat err.txt; fail "the HEX count left out is not said once"; }
    # The figures are the ELF file's own, as --elf reads them.
    for v in fw_v1 fw_v2; do
        "$verlauf" --elf "$cm4/$v.elf" >"$v.txt"
    done
    flash() { sed -n 's/^Flash: \([0-9]*\) Bytes$/\1/p' "$1.txt"; }
    ram() { sed -n 's/^RAM (statisch, ohne Stack und Heap): \([0-9]*\) Bytes$/\1/p' "$1.txt"; }
    lines() { git notes --ref=murvelin show "$1" | sed 's/, Byte, .*//' | LC_ALL=C sort; }
    want=$(printf 'fw: %s\nfw.ram_statisch: %s\nimg: %s\nimg.ram_statisch: %s\n' \
        "$(flash fw_v1)" "$(ram fw_v1)" "$(flash fw_v1)" "$(ram fw_v1)" | LC_ALL=C sort)
    [ "$(lines HEAD~2)" = "$want" ] || fail "without map and HEX: $(lines HEAD~2), not $want"
    for line in "fw: $(flash fw_v2)" "fw.ram_statisch: $(ram fw_v2)" "img: $(flash fw_v2)" \
        "img.ram_statisch: $(ram fw_v2)" "fw.FLASH: $(flash fw_v2)" fw.RAM:; do
        lines HEAD~1 | grep -q "^$line" || fail "with the map, no $line: $(lines HEAD~1)"
    done
    [ -z "$(git notes --ref=murvelin show HEAD~3 2>/dev/null)" ] || fail "the build without files is noted"
    for back in 0 1 2; do
        [ "$(git notes --ref=murvelin-symbole show HEAD~$back | grep -c '^ziel: [^@]*$')" -eq 2 ] ||
            fail "HEAD~$back: no listing of both targets"
    done
    # With the map, whose the bytes are beside the symbols of fw (img has none).
    [ "$(git notes --ref=murvelin-symbole show HEAD~1 | grep -c '^ziel: fw@anteile$')" -eq 1 ] &&
        [ "$(git notes --ref=murvelin-symbole show HEAD~2 | grep -c '@anteile$')" -eq 0 ] ||
        fail "the shares are not noted with the map alone"
    # A later build's symbols against the backfilled base: what changed.
    echo "fw_v2 map hex" >parts
    git commit -qam "day 5"
    ./build.sh
    "$verlauf" --ziele murvelin.toml --pruefen >/dev/null
    "$verlauf" --ziele murvelin.toml --vergleich git:HEAD~1 --markdown >cmp.md 2>cmp.err
    ! grep -q 'keine Symbolliste' cmp.md cmp.err &&
        grep -q '^| ccm\\_samples | RAM | 512 | - | -512 |' cmp.md &&
        grep -q '^| event\\_log | RAM | - | 192 | +192 |' cmp.md ||
        { cat cmp.md cmp.err; fail "no symbols of the backfilled base"; }
}

# two runs at once: one builds and notes every commit right, the other is
# refused before it touches a worktree
two_at_once() {
    project ta 31 32 33 34 35 36
    NAP=0.3 "$verlauf" --ziele murvelin.toml --nachtragen 6 --bau ./build.sh \
        >one.txt 2>one.err &
    one=$!
    NAP=0.3 "$verlauf" --ziele murvelin.toml --nachtragen 6 --bau ./build.sh \
        >two.txt 2>two.err &
    two=$!
    set +e
    wait $one
    rc1=$?
    wait $two
    rc2=$?
    set -e
    [ "$rc1 $rc2" = "0 2" ] || [ "$rc1 $rc2" = "2 0" ] ||
        { cat one.txt one.err two.txt two.err; fail "statuses $rc1 and $rc2, not 0 and 2"; }
    cat one.err two.err >both.err
    [ "$(grep -c 'in diesem Repository laeuft schon ein Nachtragen' both.err)" -eq 1 ] ||
        { cat both.err; fail "the second run is not refused by name"; }
    for back in 0 1 2 3 4 5; do
        [ "$(noted HEAD~$back | cut -d, -f1)" = $((36 - back)) ] ||
            fail "HEAD~$back noted $(noted HEAD~$back)"
    done
    [ "$(git worktree list | wc -l)" -eq 1 ] || { git worktree list; fail "worktrees left"; }
}

# the user's own worktree whose folder is away (a drive not mounted) is
# still known to git after a backfill, and works when it is back
worktree_away() {
    project wa 1 2
    git worktree add -q -b mine ../mine
    mv ../mine ../mine.away
    "$verlauf" --ziele murvelin.toml --nachtragen 2 --bau ./build.sh >out.txt 2>err.txt ||
        { cat out.txt err.txt; fail "status $?"; }
    mv ../mine.away ../mine
    git worktree list --porcelain | grep -q "^worktree $work/mine$" ||
        { git worktree list; fail "the user's worktree is forgotten"; }
    [ "$(git -C ../mine rev-parse --abbrev-ref HEAD)" = mine ] || fail "the worktree does not work"
}

# a backfill killed by SIGKILL takes its build along (no build writes on
# into a tree the next run removes), and the next run is not refused
killed() {
    project ki 1 2
    export PIDS="$work/ki.pids"
    # shellcheck disable=SC2016
    "$verlauf" --ziele murvelin.toml --nachtragen 2 \
        --bau 'echo $$ >>"$PIDS"; sleep 287 & echo $! >>"$PIDS"; wait' \
        >out.txt 2>err.txt &
    pid=$!
    n=0
    while [ "$(cat "$PIDS" 2>/dev/null | wc -l)" -lt 2 ] && [ $n -lt 100 ]; do
        sleep 0.1
        n=$((n + 1))
    done
    [ "$(wc -l <"$PIDS")" -eq 2 ] || fail "the build did not start"
    kill -KILL $pid
    set +e
    wait $pid
    set -e
    n=0
    while running "$PIDS" && [ $n -lt 100 ]; do
        sleep 0.1
        n=$((n + 1))
    done
    ! running "$PIDS" || { kill $(cat "$PIDS"); fail "the build is left running"; }
    "$verlauf" --ziele murvelin.toml --nachtragen 2 --bau ./build.sh >out.txt 2>err.txt ||
        { cat out.txt err.txt; fail "the run after the kill: status $?"; }
    [ "$(git worktree list | wc -l)" -eq 1 ] || { git worktree list; fail "a worktree left"; }
}

# a failed build's output stays until its commit is built again
output_kept() {
    project ok 1 fail
    set +e
    "$verlauf" --ziele murvelin.toml --nachtragen 2 --bau ./build.sh >out.txt 2>err.txt
    set -e
    kept=$(sed -n 's/^    (die ganze Ausgabe: \(.*\))$/\1/p' err.txt)
    [ -n "$kept" ] && grep -q "expected ';'" "$kept" || { cat err.txt; fail "no output file named"; }
    echo 3 >size
    git commit -qam "mended"
    "$verlauf" --ziele murvelin.toml --nachtragen 1 --bau ./build.sh >out.txt 2>err.txt ||
        { cat out.txt err.txt; fail "status $?"; }
    [ -f "$kept" ] || fail "the failed build's output is gone after another commit's run"
}

# A project of n commits made at once (git fast-import), the k-th of
# size k % 200 + 1, the first m of them noted as CI would have: a notes
# tree that git splits into folders.
many_commits() { # folder, n, m
    git init -q "$1"
    cd "$1"
    {
        k=1
        while [ $k -le "$2" ]; do
            printf 'commit refs/heads/main\nmark :%d\n' $k
            printf 'committer ci <ci@example.org> %d +0000\ndata 2\nc\n' \
                $((1796126400 + k * 600))
            if [ $k -eq 1 ]; then
                printf 'M 755 inline build.sh\ndata %d\n' "$(wc -c <../build.sh)"
                cat ../build.sh
                printf '\nM 644 inline .gitignore\ndata 5\nout/\n\n'
                t='[ziel.fw]\nhex = "out/fw.hex"\nlog = "out/fw.groesse.log"\n'
                printf "M 644 inline murvelin.toml\\ndata %d\\n$t\\n" \
                    "$(printf "$t" | wc -c)"
            fi
            size=$((k % 200 + 1))
            printf 'M 644 inline size\ndata %d\n%d\n\n' $((${#size} + 1)) $size
            k=$((k + 1))
        done
        printf 'commit refs/notes/murvelin\ncommitter ci <ci@example.org> '
        printf '1796126400 +0000\ndata 3\nci\n'
        k=1
        while [ $k -le "$3" ]; do
            line="fw: $k, Byte, Tue Dec  1 12:00:00 2026"
            printf 'N inline :%d\ndata %d\n%s\n\n' $k $((${#line} + 1)) "$line"
            k=$((k + 1))
        done
    } | git fast-import --quiet
    git reset -q --hard
}

# Whether each of the last n commits' notes is whole: its one line of
# the size its commit builds. Names those that are not.
not_whole() { # n
    git log --first-parent --max-count="$1" --format=%H main | while read -r c; do
        note=$(git notes --ref=murvelin show "$c" 2>/dev/null) || continue
        [ "$(echo "$note" | sed 's/, Byte, .*//')" = "fw: $(git show "$c:size")" ] ||
            echo "$c: $note"
    done
}

# notes a gate adds while a backfill writes its own are kept, read from
# a notes tree git split into folders; a backfill killed at any moment
# leaves each note whole, and the next run notes the rest
notes_meanwhile() {
    many_commits nw 320 280
    git ls-tree refs/notes/murvelin | grep -q '^040000 tree' ||
        fail "the notes tree is not split into folders"
    # Two commits noted elsewhere during the run: the one being built, and
    # one built later. The notes ref is locked for a moment at times.
    cat >../meanwhile.sh <<'END'
#!/bin/sh
[ "$MURVELIN_COMMIT" = "$(git rev-parse main~25)" ] || exit 0
for c in "$MURVELIN_COMMIT" "$(git rev-parse main~10)"; do
    n=0
    until git notes --ref=murvelin add -m "ci: 5, Byte, Tue Dec  1 12:00:00 2026" "$c" 2>/dev/null; do
        n=$((n + 1))
        [ $n -lt 100 ] || exit 1
        sleep 0.05
    done
done
END
    "$verlauf" --ziele murvelin.toml --nachtragen 40 \
        --bau "./build.sh && sh $work/meanwhile.sh" >out.txt 2>err.txt ||
        { cat out.txt err.txt; fail "status $?"; }
    for back in 25 10; do
        note=$(git notes --ref=murvelin show main~$back)
        [ "$(echo "$note" | sed 's/, Byte, .*//')" = "$(printf 'ci: 5\nfw: %d' "$(git show main~$back:size)")" ] ||
            fail "main~$back: $note"
    done
    [ "$(git notes --ref=murvelin list | wc -l)" -eq 320 ] || fail "not 320 notes"
    [ "$(git notes --ref=murvelin show main~319)" = "fw: 1, Byte, Tue Dec  1 12:00:00 2026" ] ||
        fail "CI's note changed: $(git notes --ref=murvelin show main~319)"
    [ -z "$(git for-each-ref refs/notes/murvelin.arbeit)" ] || fail "a work ref left"
    # Killed while it notes: what it noted is whole, and the rest follows.
    cd .. && rm -rf nw && many_commits nw 320 280
    "$verlauf" --ziele murvelin.toml --nachtragen 40 --bau ./build.sh \
        >out.txt 2>err.txt &
    pid=$!
    n=0
    while [ "$(git notes --ref=murvelin list | wc -l)" -le 280 ] && [ $n -lt 500 ]; do
        sleep 0.01
        n=$((n + 1))
    done
    kill -KILL $pid
    set +e
    wait $pid
    set -e
    [ -z "$(not_whole 40)" ] || fail "a note not whole after the kill: $(not_whole 40)"
    "$verlauf" --ziele murvelin.toml --nachtragen 40 --bau ./build.sh >out.txt 2>err.txt ||
        { cat out.txt err.txt; fail "the run after the kill: status $?"; }
    [ "$(git notes --ref=murvelin list | wc -l)" -eq 320 ] && [ -z "$(not_whole 40)" ] ||
        fail "not every commit noted right after the kill"
}

# a lock left on the notes by a killed git: nothing noted, status 2,
# git's words naming the lock
notes_locked() {
    project nl 1 2
    mkdir -p .git/refs/notes && : >.git/refs/notes/murvelin.lock
    set +e
    "$verlauf" --ziele murvelin.toml --nachtragen 2 --bau ./build.sh >out.txt 2>err.txt
    rc=$?
    set -e
    [ $rc -eq 2 ] && grep -q "refs/notes/murvelin.lock" err.txt &&
        grep -q "liess.* sich nicht eintragen" err.txt ||
        { cat out.txt err.txt; fail "status $rc, the lock not named"; }
    rm .git/refs/notes/murvelin.lock
    [ -z "$(git notes --ref=murvelin list)" ] || fail "noted past the lock"
    [ -z "$(git for-each-ref refs/notes/murvelin.arbeit)" ] || fail "a work ref left"
}

# trouble: status 2 before anything is built
trouble() {
    mkdir plain && cd plain
    printf '[ziel.fw]\nhex = "fw.hex"\n' >murvelin.toml
    for args in "--nachtragen 3 --bau true" \
        "--ziele murvelin.toml --nachtragen 3 --bau true"; do
        set +e
        # shellcheck disable=SC2086
        "$verlauf" $args >out.txt 2>err.txt
        rc=$?
        set -e
        [ $rc -eq 2 ] || { cat err.txt; fail "$args: status $rc"; }
    done
    grep -q "kein Git-Arbeitsverzeichnis" err.txt || { cat err.txt; fail "no repository not said"; }
    cd ..
    project tr 1
    set +e
    "$verlauf" --ziele ../plain/murvelin.toml --nachtragen 1 --bau true 2>err.txt
    rc=$?
    set -e
    [ $rc -eq 2 ] && grep -q "liegt nicht im Arbeitsverzeichnis" err.txt ||
        { cat err.txt; fail "a target file outside the repository"; }
    [ ! -e .git/murvelin-nachtragen ] || fail "made worktrees on trouble"
}

# English: the backfill's own messages, and the same notes in either
english() {
    said() { # file, exact line
        grep -qxF -- "murvelin-verlauf: $2" "$1" || { cat "$1"; fail "not said: $2"; }
    }
    project en 11 12 13
    for l in de en; do
        MURVELIN_SPRACHE=$l "$verlauf" --ziele murvelin.toml --nachtragen 3 \
            --bau ./build.sh >"$l.out" 2>"$l.err" || { cat "$l.err"; fail "$l: status $?"; }
        for back in 0 1 2; do git notes --ref=murvelin show HEAD~$back; done >"$l.notes"
        git update-ref -d refs/notes/murvelin
    done
    grep -q '^fw: 11, Byte, ' en.notes && cmp -s de.notes en.notes ||
        { diff de.notes en.notes; fail "the English notes differ"; }
    # Refused: another run holds the lock; the notes are locked.
    set +e
    flock .git/murvelin-nachtragen.lock env MURVELIN_SPRACHE=en "$verlauf" \
        --ziele murvelin.toml --nachtragen 3 --bau ./build.sh >out.txt 2>busy.err
    rc=$?
    set -e
    [ $rc -eq 2 ] || { cat busy.err; fail "a held lock: status $rc"; }
    said busy.err "--backfill: a backfill is already running in this repository ($work/en/.git/murvelin-nachtragen.lock is locked); nothing built"
    mkdir -p .git/refs/notes && : >.git/refs/notes/murvelin.lock
    set +e
    MURVELIN_SPRACHE=en "$verlauf" --ziele murvelin.toml --nachtragen 2 \
        --bau ./build.sh >out.txt 2>lock.err
    rc=$?
    set -e
    rm .git/refs/notes/murvelin.lock
    [ $rc -eq 2 ] || { cat lock.err; fail "past a lock: status $rc"; }
    said lock.err "--backfill: could not record the sizes of 2 commits"
    cd .. && mkdir en-plain && cd en-plain
    printf '[ziel.fw]\nhex = "fw.hex"\n' >murvelin.toml
    set +e
    MURVELIN_SPRACHE=en "$verlauf" --ziele murvelin.toml --nachtragen 3 --bau true \
        >out.txt 2>plain.err
    rc=$?
    set -e
    [ $rc -eq 2 ] || { cat plain.err; fail "no repository: status $rc"; }
    said plain.err "--backfill: not a git work tree"
}

failed=0
# the backfill in English: its lines and messages, the same notes
in_english() {
    elf_project en none "fw_v1 map" "fw_v2 map hex" "fw_v1 map"
    set +e
    MURVELIN_SPRACHE=en "$verlauf" --ziele murvelin.toml --nachtragen 4 --bau ./build.sh \
        >out.txt 2>err.txt
    rc=$?
    set -e
    [ $rc -eq 1 ] || { cat out.txt err.txt; fail "status $rc, not 1"; }
    c1=$(git rev-parse --short=7 HEAD~3) c2=$(git rev-parse --short=7 HEAD~2)
    c4=$(git rev-parse --short=7 HEAD)
    grep -q "^murvelin-verlauf: commit $c1: build without out/fw.elf, not noted$" err.txt ||
        { cat err.txt; fail "the failed commit is not named in English"; }
    grep -q "^Backfilled: 3 of 4 commits; failed: $c1$" out.txt ||
        { cat out.txt; fail "no summary in English"; }
    grep -q "^\[4/4\] $c4 [0-9]*:[0-9][0-9]: fw " out.txt || { cat out.txt; fail "no line for the last commit"; }
    grep -q "^murvelin-verlauf: --backfill: 2 commits without out/fw.hex (the first $c2, the last $c4): img noted without the HEX file's count (flash from the ELF file)$" err.txt ||
        { cat err.txt; fail "the HEX count left out is not said in English"; }
    if grep -q '[Ee]ingetragen\|Nachgetragen\|gescheitert\|ohne' out.txt err.txt; then
        cat out.txt err.txt
        fail "German left"
    fi
    english=$(git notes --ref=murvelin list | while read -r note commit; do
        git notes --ref=murvelin show "$commit"; done)
    # The notes are data: a German run writes the same.
    git notes --ref=murvelin list | while read -r note commit; do
        git notes --ref=murvelin remove "$commit" 2>/dev/null; done
    "$verlauf" --ziele murvelin.toml --nachtragen 4 --bau ./build.sh >/dev/null 2>&1 || true
    german=$(git notes --ref=murvelin list | while read -r note commit; do
        git notes --ref=murvelin show "$commit"; done)
    [ -n "$english" ] && [ "$english" = "$german" ] ||
        fail "the notes differ by language: $english / $german"
    MURVELIN_SPRACHE=en "$verlauf" --ziele murvelin.toml --nachtragen 1 --bau ./build.sh >out.txt
    grep -q "^Nothing to backfill: each of the last 1 commits has a note$" out.txt ||
        { cat out.txt; fail "nothing to build is not said in English"; }
}

run_case() { # title, function
    [ "$only" = "  " ] || case "$only" in *" $2 "*) ;; *) return 0 ;; esac
    set +e
    (
        set -e
        cd "$work"
        "$2"
    )
    rc=$?
    set -e
    if [ $rc -eq 0 ]; then
        echo "ok   $1"
    else
        echo "FAIL $1"
        failed=$((failed + 1))
    fi
}
run_case 'six commits, one broken: five notes with their dates, the work untouched' six_commits
run_case 'commits from before the target file: its targets in the worktree' target_file_from_the_commit
run_case 'a file outside the worktree is never counted, also behind a link' paths_outside_the_worktree
run_case 'a build over --frist is ended; --parallel keeps the commit order' deadline_and_parallel
run_case 'on a terminal one line of progress, drawn again' terminal_progress
run_case 'SIGTERM: the builds ended, no worktree, no note' sigterm
run_case 'what CI noted is fetched, not built; the notes pushed' fetch_and_push
run_case 'no repository, a target file outside it: status 2' trouble
run_case 'builds without the map or the HEX file: what they give, said once; symbols' files_not_made
run_case 'two runs at once: every commit noted right, the second refused' two_at_once
run_case 'a worktree of the user'\''s whose folder is away stays known' worktree_away
run_case 'a killed backfill takes its build along; the next run goes on' killed
run_case 'a failed build'\''s output stays until it is built again' output_kept
run_case 'notes added meanwhile kept, in a split notes tree; killed: each note whole' notes_meanwhile
run_case 'a lock left on the notes: nothing noted, status 2, the lock named' notes_locked
run_case 'in English: the lines and messages, the same notes' in_english
run_case 'English: the backfill'\''s messages, the same notes in either language' english
[ $failed -eq 0 ] || { echo "backfill_test: $failed failed" >&2; exit 1; }
echo "backfill_test: passed"
