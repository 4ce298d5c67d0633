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
[ -n "${NAP:-}" ] && sleep "$NAP"
mkdir -p out
awk -v n="$n" 'BEGIN { s = sprintf(":%02X000000", n)
    for (i = 0; i < n; i++) s = s "00"
    printf "%s%02X\n:00000001FF\n", s, (256 - n % 256) % 256 }' >out/fw.hex
EOF
chmod +x build.sh
export BUILDS="$work/builds"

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

# a target file that names a file outside the worktree: not counted
paths_outside_the_worktree() {
    project po 10 20
    printf '[ziel.fw]\nhex = "%s/elsewhere.hex"\nlog = "out/fw.groesse.log"\n' "$work" >murvelin.toml
    git commit -qam "absolute path"
    echo ':00000001FF' >"$work/elsewhere.hex"
    set +e
    "$verlauf" --ziele murvelin.toml --nachtragen 1 --bau ./build.sh >out.txt 2>err.txt
    rc=$?
    set -e
    [ $rc -eq 1 ] && grep -q "liegt ausserhalb des Arbeitsbaums, nicht eingetragen" err.txt ||
        { cat out.txt err.txt; fail "a file outside the worktree was counted"; }
    [ -z "$(noted HEAD)" ] || fail "noted"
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
    ! pgrep -f "sleep 30" >/dev/null || fail "the build's sleep is left running"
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
    ! pgrep -f "sleep 30" >/dev/null || fail "a build is left running"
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

failed=0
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
run_case 'a file outside the worktree is never counted' paths_outside_the_worktree
run_case 'a build over --frist is ended; --parallel keeps the commit order' deadline_and_parallel
run_case 'on a terminal one line of progress, drawn again' terminal_progress
run_case 'SIGTERM: the builds ended, no worktree, no note' sigterm
run_case 'what CI noted is fetched, not built; the notes pushed' fetch_and_push
run_case 'no repository, a target file outside it: status 2' trouble
[ $failed -eq 0 ] || { echo "backfill_test: $failed failed" >&2; exit 1; }
echo "backfill_test: passed"
