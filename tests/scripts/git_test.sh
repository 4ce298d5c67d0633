#!/bin/sh
# The size history in git notes, against real repositories in a temporary
# folder with a bare repository as the remote: runners that record and push
# at once, the base of a pull request, the history along the commits, and
# arguments that must never reach git.
#
# usage: git_test.sh path/to/murvelin-verlauf WORK_DIR [CASE...]
# (the cases are the functions below; without one, all run in order)
set -eu
verlauf=$1 work=$2
shift 2
only=" $* "
data=$(cd "$(dirname "$0")/../data" && pwd) # the fixtures
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "git_test: $*" >&2; exit 1; } # ends the case it is in
export GIT_AUTHOR_NAME=ci GIT_AUTHOR_EMAIL=ci@example.org
export GIT_COMMITTER_NAME=ci GIT_COMMITTER_EMAIL=ci@example.org
export GIT_CONFIG_NOSYSTEM=1 HOME="$work"
# The folder is the outside world: no repository above it counts.
export GIT_CEILING_DIRECTORIES="$work"
git config --global init.defaultBranch main
git config --global advice.detachedHead false

hex() { # file, total (at most 255): one data record of that many bytes
    awk -v n="$2" 'BEGIN { s = sprintf(":%02X000000", n)
        for (i = 0; i < n; i++) s = s "00"
        printf "%s%02X\n:00000001FF\n", s, (256 - n % 256) % 256 }' >"$1"
}

# A git that counts its starts, before the real one on the PATH.
mkdir -p bin
real=$(command -v git)
printf '#!/bin/sh\necho "$@" >>"%s"\nexec "%s" "$@"\n' "$work/git.calls" "$real" \
    >bin/git
chmod +x bin/git

git init -q --bare remote.git
git clone -q remote.git seed 2>/dev/null
(cd seed && echo base >f && git add f && git commit -qm base &&
    git push -q origin main)

# Thirty runners at once, as a CI matrix that finishes together: each a
# clone of the remote that records two targets (on a commit of its own with
# "own") and pushes once. A push that lost a race and then landed says
# nothing.
runners() { # remote, prefix, own or same
    i=1
    while [ $i -le 30 ]; do
        (
            git clone -q "$1" "$2$i" 2>/dev/null
            cd "$2$i"
            if [ "$3" = own ]; then
                echo "$i" >"f$i" && git add "f$i" && git commit -qm "runner $i"
            fi
            hex fw.hex $((100 + i))
            hex boot.hex $i
            "$verlauf" --hex fw.hex --git fw.groesse.log >/dev/null
            "$verlauf" --hex boot.hex --git boot.groesse.log >/dev/null
            "$verlauf" --git-push origin 2>push.err
        ) >"$2$i.out" 2>&1 &
        i=$((i + 1))
    done
    wait
    for err in "$2"*/push.err; do
        [ ! -s "$err" ] || { cat "$err"; fail "$err: a push said something"; }
    done
}

# 30 runners at once, each on its own commit: all 60 lines arrive
runners_own_commits() {
    runners remote.git r own
    git clone -q remote.git check 2>/dev/null
    cd check
    git fetch -q origin refs/notes/murvelin:refs/notes/murvelin
    lines=$(git notes --ref=murvelin list | while read -r blob commit; do
        git cat-file -p "$blob"
    done)
    [ "$(echo "$lines" | grep -c '^fw: ')" -eq 30 ] ||
        { echo "$lines"; cat ../r*.out; fail "not all 30 fw lines in the remote"; }
    [ "$(echo "$lines" | grep -c '^boot: ')" -eq 30 ] ||
        { echo "$lines"; fail "not all 30 boot lines in the remote"; }
    cd ..
}

# 30 runners at once on one commit: each target's last entry, once
runners_one_commit() {
    git init -q --bare one.git
    (cd seed && git push -q ../one.git main)
    runners one.git o same
    git clone -q one.git check1 2>/dev/null
    cd check1
    git fetch -q origin refs/notes/murvelin:refs/notes/murvelin
    note=$(git notes --ref=murvelin show HEAD)
    [ "$(echo "$note" | grep -c '^fw: ')" -eq 1 ] &&
        [ "$(echo "$note" | grep -c '^boot: ')" -eq 1 ] ||
        { echo "$note"; cat ../o*.out; fail "one commit: not one line per target"; }
    cd ..
}

# the base of a pull request
pr_base() {
    git init -q base && cd base
    note() { # total of fw for HEAD
        hex fw.hex "$1"
        "$verlauf" --hex fw.hex --git fw.groesse.log >/dev/null
        rm fw.hex fw.groesse.log
    }
    echo a >f && git add f && git commit -qm A && note 100
    echo b >>f && git commit -qam B && note 200
    git branch pr
    echo c >>f && git commit -qam C && note 250 # main moves on
    git checkout -q pr
    echo d >>f && git commit -qam D
    hex fw.hex 210
    "$verlauf" --hex fw.hex fw.groesse.log >/dev/null
    "$verlauf" --vergleich git:main --csv fw.groesse.log >cmp.csv 2>cmp.err
    grep -q '^fw,200,210,10,5.0,,,true,ok' cmp.csv ||
        { cat cmp.csv cmp.err; fail "the base is not the merge base's 200"; }
    grep -q 'Merge-Basis' cmp.err || fail "the base commit is not named"
    # The merge base not measured: its nearest measured ancestor is, and named.
    git checkout -q main
    git reset -q --hard HEAD~2 # back to A
    echo e >>f && git commit -qam E # a base without a note
    git checkout -q -b pr2
    echo g >>f && git commit -qam G
    "$verlauf" --vergleich git:main --markdown fw.groesse.log >cmp.md 2>cmp.err
    grep -q '^| fw | 100 | 210 |' cmp.md || { cat cmp.md cmp.err; fail "no nearest base"; }
    # The report names its base by commit, and where a figure comes from.
    head=$(git rev-parse --short=7 HEAD)
    grep -q "(Basis: [0-9a-f]\{7\}, Merge-Basis von main und $head; fw aus [0-9a-f]\{7\}, 1 Commit davor;" cmp.md ||
        { cat cmp.md; fail "the base is not named by its commits"; }
    grep -q 'Basis fuer fw: .* 1 Commit vor der Merge-Basis' cmp.err ||
        { cat cmp.err; fail "the nearest measured commit is not named"; }
    # Nothing measured within 50 commits: new.
    n=0
    while [ $n -lt 51 ]; do
        git commit -q --allow-empty -m "empty $n"
        n=$((n + 1))
    done
    git branch -f far HEAD
    "$verlauf" --vergleich git:far --csv fw.groesse.log >cmp.csv 2>cmp.err
    grep -q '^fw,,210,,,,,true,new' cmp.csv || { cat cmp.csv cmp.err; fail "not new"; }
    cd ..
}

# the history along 1000 commits, in one git process
history_1000() {
    git init -q hist && cd hist
    {
        n=1
        while [ $n -le 1000 ]; do
            printf 'commit refs/heads/main\nmark :%d\n' "$n"
            printf 'committer ci <ci@example.org> %d +0000\n' $((1766400000 + n * 600))
            printf 'data 3\nc%02d\n' $((n % 100))
            [ $n -gt 1 ] && printf 'from :%d\n' $((n - 1))
            echo
            n=$((n + 1))
        done
        printf 'commit refs/notes/murvelin\ncommitter ci <ci@example.org> 1766999999 +0000\ndata 5\nnotes\n'
        n=1
        while [ $n -le 1000 ]; do
            if [ $((n % 10)) -ne 0 ]; then # every tenth commit unmeasured
                line="fw: $((20000 + n)), Byte, Tue Dec 22 14:30:01 2026"
                printf 'N inline :%d\ndata %d\n%s\n' "$n" $((${#line} + 1)) "$line"
            fi
            n=$((n + 1))
        done
        echo
    } | git fast-import --quiet
    git checkout -q main
    : >"$work/git.calls"
    PATH="$work/bin:$PATH" "$verlauf" --git-verlauf --csv --svg hist.svg >hist.csv
    [ "$(wc -l <"$work/git.calls")" -eq 1 ] ||
        { cat "$work/git.calls"; fail "the history took more than one git process"; }
    [ "$(grep -c ',2026-12-22T14:30:01,' hist.csv)" -eq 900 ] ||
        fail "not 900 entries in the history"
    head -2 hist.csv | tail -1 | grep -Eq '^[0-9a-f]{7},2026-12-22T14:30:01,20001,' ||
        { head -3 hist.csv; fail "the oldest entry is not first"; }
    head -1 hist.csv | grep -q '^commit,date,bytes,change' || fail "no commit column"
    grep -q '</svg>' hist.svg || fail "no chart"
    "$verlauf" --git-verlauf --json --last 1 >hist.json
    python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["revision"] == "HEAD" and d["target"] == "fw" and "log" not in d, d' hist.json ||
        { cat hist.json; fail "the revision is not named as one"; }
    "$verlauf" --git-verlauf --ziel fw --last 2 --max 32K >hist.out
    grep -q '^Commit ' hist.out || { cat hist.out; fail "no table with commits"; }
    cd ..
}

# --git on a log read as it is: its last entry
log_noted() {
    git init -q logged && cd logged
    echo a >f && git add f && git commit -qm A
    printf '%s\n%s\n' "16, Byte, Tue Dec 22 14:22:44 2026" \
        "28, Byte, Sun Dec  6 09:05:00 2026" >app.groesse.log
    echo app.groesse.log >.gitignore && git add .gitignore && git commit -qm B
    "$verlauf" --git app.groesse.log >/dev/null
    [ "$(git notes --ref=murvelin show HEAD)" = \
        "app: 28, Byte, Sun Dec  6 09:05:00 2026" ] ||
        { git notes --ref=murvelin show HEAD; fail "the log's last entry is not noted"; }
    cd ..
}

# arguments that never reach git; outside a work tree; a changed tree
args_never_reach_git() {
    : >"$work/git.calls"
    for args in "--git-push --upload-pack=x" "--git-fetch -x" \
        "--git-verlauf -- -x" "--vergleich git:-x fw.log" \
        "--git-verlauf a..b" "--git-push ext::sh%20-c%20id" "--git-push fd::0" \
        "--git-fetch fd::0" "--git-push ext::sh" "--git-fetch foo://x/y" \
        "--git-push a::b"; do
        if PATH="$work/bin:$PATH" "$verlauf" $args >/dev/null 2>&1; then
            fail "$args was taken"
        fi
    done
    [ ! -s "$work/git.calls" ] || { cat "$work/git.calls"; fail "git was started"; }
    mkdir plain && cd plain
    hex fw.hex 16
    if "$verlauf" --hex fw.hex --git fw.groesse.log >/dev/null 2>out.err; then
        fail "--git outside a work tree passed"
    fi
    grep -q 'kein Git-Arbeitsverzeichnis' out.err || fail "no message outside git"
    cd ../base
    echo changed >>f
    hex fw.hex 16
    "$verlauf" --hex fw.hex --git --max 10 fw2.groesse.log >/dev/null 2>out.err &&
        fail "over the maximum passed"
    grep -q 'Dateien weichen von HEAD ab' out.err || { cat out.err; fail "no warning"; }
    git notes --ref=murvelin show HEAD >/dev/null 2>&1 &&
        fail "a changed tree was recorded"
    # Accepted remotes still reach git: a URL of a known scheme, scp-like.
    for remote in "file://$work/remote.git" "ci@host.invalid:x.git"; do
        : >"$work/git.calls"
        (cd "$work/check" && PATH="$work/bin:$PATH" "$verlauf" --git-fetch "$remote" \
            >/dev/null 2>&1) || true
        grep -qF -- "$remote" "$work/git.calls" || fail "$remote did not reach git"
    done

    cd "$work"
}

# a target file: every target of a build in one note, compared by name
target_file() {
    git init -q sdcc && cd sdcc
    mkdir -p blinky/build uart/build
    printf '[ziel.blinky]\nhex = "blinky/build/main.hex"\n[ziel.uart]\nhex = "uart/build/main.hex"\nzuwachs = 0\n' >murvelin.toml
    printf 'build/\n' >.gitignore
    git add murvelin.toml .gitignore && git commit -qm A
    hex blinky/build/main.hex 100
    hex uart/build/main.hex 50
    : >"$work/git.calls"
    PATH="$work/bin:$PATH" "$verlauf" --ziele murvelin.toml --pruefen --git >/dev/null
    [ "$(grep -c ' notes .*add -f' "$work/git.calls")" -eq 1 ] ||
        { cat "$work/git.calls"; fail "not one note update for two targets"; }
    note=$(git notes --ref=murvelin show HEAD)
    echo "$note" | grep -q '^blinky: 100, Byte, ' && echo "$note" | grep -q '^uart: 50, Byte, ' ||
        { echo "$note"; fail "the note lacks a target"; }
    # The logs as a gate left them, noted without counting again.
    hex blinky/build/main.hex 120
    "$verlauf" --ziele murvelin.toml --pruefen >/dev/null
    git notes --ref=murvelin remove HEAD 2>/dev/null
    "$verlauf" --ziele murvelin.toml --git >/dev/null
    git notes --ref=murvelin show HEAD | grep -q '^blinky: 120, Byte, ' ||
        { git notes --ref=murvelin show HEAD; fail "--ziele --git did not note the last entries"; }
    hex blinky/build/main.hex 100
    "$verlauf" --ziele murvelin.toml --pruefen --git >/dev/null
    git checkout -q -b pr
    echo b >f && git add f && git commit -qm B
    hex blinky/build/main.hex 90
    hex uart/build/main.hex 51
    "$verlauf" --ziele murvelin.toml --pruefen >/dev/null
    if "$verlauf" --ziele murvelin.toml --vergleich git:main --csv >cmp.csv 2>cmp.err; then
        fail "uart grew and passed"
    fi
    grep -q '^blinky,100,90,-10,' cmp.csv && grep -q '^uart,50,51,1,.*,growth_exceeded' cmp.csv ||
        { cat cmp.csv cmp.err; fail "not compared by name with the file's rules"; }
    cd "$work"
}

# a fresh clone whose notes were never fetched: no base, an error
fresh_clone() {
    git clone -q remote.git nonotes 2>/dev/null && cd nonotes
    hex fw.hex 16
    "$verlauf" --hex fw.hex fw.groesse.log >/dev/null
    if "$verlauf" --vergleich git:origin/main --zuwachs 0 fw.groesse.log >out.txt 2>out.err; then
        fail "a comparison without notes passed"
    fi
    grep -q 'keine Notizen unter refs/notes/murvelin; erst --git-fetch REMOTE?' out.err ||
        { cat out.err; fail "no word on the missing notes"; }
    "$verlauf" --git-fetch origin
    "$verlauf" --vergleich git:origin/main fw.groesse.log >out.txt 2>out.err ||
        { cat out.txt out.err; fail "the comparison after --git-fetch failed"; }
    cd "$work"
}

# a repository without a commit: the entry lands, --git says why not
no_commit() {
    git init -q fresh && cd fresh
    hex fw.hex 16
    if "$verlauf" --hex fw.hex --git fw.groesse.log >/dev/null 2>out.err; then
        fail "--git without a commit passed"
    fi
    grep -q 'noch kein Commit' out.err || { cat out.err; fail "no reason given"; }
    [ "$(wc -l <fw.groesse.log)" -eq 1 ] || fail "the entry did not land"
    cd ..
}

# a note of many bad lines: ten named, the rest counted
bad_note_lines() {
    git init -q noisy && cd noisy
    echo a >f && git add f && git commit -qm A
    {
        echo "fw: 28, Byte, Sun Dec  6 09:05:00 2026"
        n=0
        while [ $n -lt 5000 ]; do
            echo "garbage $n"
            n=$((n + 1))
        done
    } >note.txt
    git notes --ref=murvelin add -F note.txt HEAD
    "$verlauf" --git-verlauf --csv >noisy.csv 2>noisy.err
    [ "$(wc -l <noisy.err)" -eq 11 ] || { head -20 noisy.err; fail "not 11 lines told"; }
    grep -q '4990 weitere Zeilen der Notizen sind keine Logzeilen' noisy.err ||
        { tail -2 noisy.err; fail "the rest is not counted"; }
    grep -q ',28,' noisy.csv || fail "the good line is lost"
    cd ..
}

# a build's regions go into its note as targets of their own
region_notes() {
    git init -q regions && cd regions
    printf ':0400000000010203F6\n:02000004008179\n:020000000506F3\n:00000001FF\n' >app.hex
    git add app.hex && git commit -qm regions
    "$verlauf" --hex app.hex app.groesse.log --bereiche avr --git >/dev/null 2>regions.err ||
        { cat regions.err; fail "the gate with regions failed"; }
    git notes --ref=murvelin show HEAD >regions.note
    # The image's 6 data bytes: the address record's 2 are none of them.
    grep -q '^app: 6, Byte, ' regions.note || { cat regions.note; fail "no app line"; }
    grep -q '^app.flash: 4, Byte, ' regions.note || { cat regions.note; fail "no app.flash"; }
    grep -q '^app.eeprom: 2, Byte, ' regions.note || { cat regions.note; fail "no app.eeprom"; }
    # The history of the notes' one target: its regions do not make it two.
    "$verlauf" --git-verlauf --csv >regions.csv 2>regions.err ||
        { cat regions.err; fail "--git-verlauf counted the regions as targets"; }
    grep -q ',6,' regions.csv || { cat regions.csv; fail "not app's history"; }
    [ "$(wc -l <regions.csv)" -eq 2 ] || { cat regions.csv; fail "not one entry"; }
    cd ..
}

# the report page from the notes: each mark names its commit
page_from_notes() {
    git init -q pages && cd pages
    printf '[ziel.app]\nhex = "app.hex"\nmax = "1K"\n' >murvelin.toml
    printf '*.log\n*.html\n*.err\n' >.gitignore
    for n in 16 32 48; do
        hex app.hex "$n"
        git add -A && git commit -qm "build $n"
        "$verlauf" --hex app.hex app.groesse.log --git >/dev/null
    done
    "$verlauf" --ziele murvelin.toml --html seite.html --git-verlauf \
        --vergleich git:HEAD~2 2>page.err || { cat page.err; fail "no page from the notes"; }
    for c in $(git rev-list --abbrev-commit HEAD); do
        grep -q "<title>$c: " seite.html || fail "mark of $c has no tooltip"
    done
    grep -q '<th>Commit</th>' seite.html || fail "the rows name no commit"
    grep -q 'Git-Notizen (HEAD)' seite.html || fail "the source is not named"
    grep -q '+32 (+200,0 %)' seite.html || { cat page.err; fail "not against the merge base"; }
    cd ..
}

# what grew, through the notes: each build's symbols noted beside its
# size, pushed and fetched with them, read by --vergleich git:REV
symbols_in_notes() {
    cm4="$data/elf/cm4"
    git init -q --bare symbols.git
    git clone -q symbols.git sym 2>/dev/null && cd sym
    printf '[ziel.fw]\nelf = "build/fw.elf"\nlinkerkarte = "build/fw.map"\n' >murvelin.toml
    printf 'build/\n' >.gitignore
    for v in fw_v1 fw_v2; do
        mkdir -p build
        cp "$cm4/$v.elf" build/fw.elf && cp "$cm4/$v.map" build/fw.map
        echo "$v" >version && git add -A && git commit -qm "$v"
        "$verlauf" --ziele murvelin.toml --pruefen --git >/dev/null ||
            fail "the gate of $v failed"
    done
    git notes --ref=murvelin-symbole show HEAD >sym.note
    head -2 sym.note | grep -q '^# murvelin-symbole 2	' &&
        head -1 sym.note | grep -q '^ziel: fw$' || { cat sym.note; fail "no listing in the notes"; }
    git push -q origin main
    "$verlauf" --git-push origin || fail "the push failed"
    cd .. && git clone -q symbols.git sym2 2>/dev/null && cd sym2
    "$verlauf" --git-fetch origin || fail "the fetch failed"
    git rev-parse -q --verify refs/notes/murvelin-symbole >/dev/null ||
        fail "the symbols' notes were not pushed and fetched"
    # This clone's build is fw_v2 again; its base the first commit's notes.
    mkdir -p build
    cp "$cm4/fw_v2.elf" build/fw.elf && cp "$cm4/fw_v2.map" build/fw.map
    "$verlauf" --ziele murvelin.toml --pruefen >/dev/null
    "$verlauf" --ziele murvelin.toml --vergleich git:HEAD~1 --markdown >cmp.md 2>cmp.err
    grep -q '^| ccm\\_samples | RAM | 512 | - | -512 |' cmp.md &&
        grep -q '^| event\\_log | RAM | - | 192 | +192 |' cmp.md ||
        { cat cmp.md cmp.err; fail "what grew is not read from the notes"; }
    # The gate of one build, --hex with --elf, notes its listing as well.
    cp "$cm4/fw_v2.hex" build/fw.hex
    "$verlauf" --hex build/fw.hex --elf build/fw.elf --git build/hexfw.groesse.log \
        >/dev/null || fail "the gate with --elf failed"
    git notes --ref=murvelin-symbole show HEAD | grep -q '^ziel: hexfw$' ||
        { git notes --ref=murvelin-symbole show HEAD; fail "the gate's listing is not noted"; }
    # No work ref is left, and none shares the symbols' prefix.
    [ -z "$(git for-each-ref 'refs/notes/murvelin.arbeit/*' 'refs/notes/murvelin-symbole-*')" ] ||
        fail "work refs left"
    cd ..
}

# the stack's deepest path noted beside its size, read by --vergleich
# git:REV: a frame grown from one commit to the next named with both
stack_in_notes() {
    st="$data/stack"
    git init -q stk && cd stk
    mkdir -p app && cp "$st/app.ci" "$st/periph.ci" "$st/start.ci" app/
    cp "$st/app.elf" "$st/app.map" .
    printf '*.groesse.log\n*.pfad\n*.symbole.tsv\n*.anteile.tsv\n*.fingerabdruck\n' >.gitignore
    for n in 460 508; do
        printf '[ziel.app]\nelf = "app.elf"\nlinkerkarte = "app.map"\naufrufe = "app"\n[ziel.app.stapel]\nindirekt = { dispatch = ["app.c:cmd_*"], "_printf_*" = ["__ssputs_r"] }\nrekursion = { depth = 8 }\ndynamisch = { scratch = %s }\n' "$n" >murvelin.toml
        git add -A && git commit -qm "scratch $n"
        "$verlauf" --ziele murvelin.toml --pruefen --git >/dev/null ||
            fail "the gate of scratch $n failed"
    done
    git notes --ref=murvelin-symbole show HEAD >stk.note
    grep -q '^ziel: app.stapel$' stk.note &&
        grep -q '^# murvelin-stapel 1	1060, Byte, ' stk.note &&
        grep -q '^scratch	508	target file		call$' stk.note ||
        { cat stk.note; fail "no stack path in the notes"; }
    "$verlauf" --ziele murvelin.toml --vergleich git:HEAD~1 --markdown >cmp.md 2>cmp.err
    grep -q '^Stapel app\\.stapel: +48 Bytes, Reset\\_Handler > main > scratch (460 > 508) > memset + USART1' cmp.md ||
        { cat cmp.md cmp.err; fail "the grown path is not read from the notes"; }
    # The page from the notes shows the last build's path, with no file
    # kept beside the log.
    rm -f app.stapel.pfad
    "$verlauf" --ziele murvelin.toml --git-verlauf --html page.html 2>page.err ||
        { cat page.err; fail "the page from the notes failed"; }
    grep -q '^<p class="path">tiefster Pfad: Reset_Handler (8) &gt; main (16) &gt; scratch (508) &gt; memset (12) + USART1_IRQHandler (8) &gt; dispatch (8) &gt; ' page.html &&
        [ ! -s page.err ] || { cat page.err; fail "no deepest path on the page from the notes"; }
    # A damaged block is told once and shows no line, in either language.
    git notes --ref=murvelin-symbole show HEAD | sed 's/^scratch	508	/scratch	viel	/' >bad.note
    git notes --ref=murvelin-symbole add -f -F bad.note HEAD 2>/dev/null
    for l in de en; do
        MURVELIN_SPRACHE=$l "$verlauf" --ziele murvelin.toml --git-verlauf --html page.html 2>page.err ||
            { cat page.err; fail "the page with a damaged path failed ($l)"; }
        ! grep -q 'class="path"' page.html || fail "a damaged path is shown ($l)"
        [ "$(wc -l <page.err)" -eq 1 ] || { cat page.err; fail "a damaged path is told more than once ($l)"; }
    done
    grep -q '^murvelin-verlauf: stack path of app\.stapel in the notes of [0-9a-f]*: line 4 is no line of a stack path$' page.err ||
        { cat page.err; fail "the damaged path is not named"; }
    cd ..
}

# who grew, through the notes: each build's shares noted beside its
# symbols, read by --vergleich git:REV
shares_in_notes() {
    sh="$data/shares"
    git init -q shares && cd shares
    printf '[ziel.fw]\nelf = "build/fw.elf"\nlinkerkarte = "build/fw.map"\n' >murvelin.toml
    printf 'build/\n' >.gitignore
    for v in fw fw_v2; do
        mkdir -p build
        cp "$sh/$v.elf" build/fw.elf && cp "$sh/$v.map" build/fw.map
        echo "$v" >version && git add -A && git commit -qm "$v"
        "$verlauf" --ziele murvelin.toml --pruefen --git >/dev/null ||
            fail "the gate of $v failed"
    done
    git notes --ref=murvelin-symbole show HEAD >sh.note
    grep -q '^ziel: fw@anteile$' sh.note &&
        grep -q '^# murvelin-anteile 1	' sh.note || { cat sh.note; fail "no shares in the notes"; }
    "$verlauf" --ziele murvelin.toml --vergleich git:HEAD~1 --markdown >cmp.md 2>cmp.err
    grep -q '^#### Wer gewachsen ist: fw$' cmp.md &&
        grep -q '^| \*\*libring\\.a\*\* | 30 | 38 | +8 | 0 |$' cmp.md || { cat cmp.md cmp.err; fail "who grew is not read from the notes"; }
    cd ..
}

# builds by two compilers, through the notes: each build's fingerprint
# noted beside its listing, read back as the base of --vergleich git:REV
prints_in_notes() {
    git init -q prints && cd prints
    printf '[ziel.fw]\nelf = "build/fw.elf"\nzuwachs = "64"\n' >murvelin.toml
    printf 'build/\n' >.gitignore
    mkdir -p build
    for c in gcc clang; do
        cp "$data/prints/$c.elf" build/fw.elf
        echo "$c" >compiler && git add -A && git commit -qm "$c"
        "$verlauf" --ziele murvelin.toml --pruefen --git >/dev/null ||
            fail "the gate of $c failed"
    done
    git notes --ref=murvelin-symbole show HEAD >sym.note
    grep -q '^ziel: fw$' sym.note &&
        grep -A1 '^ziel: fw.fingerabdruck$' sym.note | grep -q '^# murvelin-fingerabdruck 1	' &&
        grep -q '^compiler	Debian clang version 14.0.6$' sym.note ||
        { cat sym.note; fail "no fingerprint in the notes"; }
    # The clang build against the GCC build's note: it grew by 132 bytes,
    # over 64, between builds not alike: a warning, status 0.
    "$verlauf" --ziele murvelin.toml --vergleich git:HEAD~1 >cmp.txt 2>cmp.err ||
        { cat cmp.txt cmp.err; fail "growth between compilers failed the comparison"; }
    head -1 cmp.txt | grep -qx 'fw: Basis und Stand mit verschiedenen Compilern gebaut: GCC 12.2.1 / clang 14.0.6, GCC 12.2.1' ||
        { cat cmp.txt cmp.err; fail "the base's fingerprint is not read from the notes"; }
    # Without it in the notes, the growth fails as before.
    git notes --ref=murvelin-symbole remove HEAD~1 2>/dev/null
    if "$verlauf" --ziele murvelin.toml --vergleich git:HEAD~1 >cmp.txt 2>cmp.err; then
        cat cmp.txt; fail "growth without a base's fingerprint passed"
    fi
    cd ..
}

# a remote that refuses for good fails at once, with git's words
refusing_remote() {
    git init -q --bare refusing.git
    printf '#!/bin/sh\necho "no notes here" >&2\nexit 1\n' >refusing.git/hooks/pre-receive
    chmod +x refusing.git/hooks/pre-receive
    cd check
    start=$(date +%s)
    if "$verlauf" --git-push "$work/refusing.git" >/dev/null 2>refused.err; then
        fail "a refused push passed"
    fi
    [ $(($(date +%s) - start)) -lt 30 ] || fail "a refused push was tried for long"
    grep -q 'no notes here' refused.err || { cat refused.err; fail "git's words hidden"; }
    grep -q 'nimmt die Notizen nicht an' refused.err || fail "no verdict"
    cd ..
}

# a remote that hangs is ended at the deadline, git and all it started
hanging_remote() {
    git init -q --bare hanging.git
    printf '#!/bin/sh
    echo $$ >>"%s"
    exec sleep 200
    ' "$work/hook.pids" >hanging.git/hooks/pre-receive
    chmod +x hanging.git/hooks/pre-receive
    cd check
    start=$(date +%s)
    if "$verlauf" --git-push "$work/hanging.git" --frist 3 >/dev/null 2>hung.err; then
        fail "a push that hung passed"
    fi
    took=$(($(date +%s) - start))
    [ $took -lt 10 ] || fail "a push that hung held for $took s past --frist 3"
    grep -q 'git push lief ueber die Frist von 3 Sekunden (--frist)' hung.err ||
        { cat hung.err; fail "the deadline is not told"; }
    [ -s "$work/hook.pids" ] || fail "the hook never ran"
    for p in $(cat "$work/hook.pids"); do
        s=$(ps -o stat= -p "$p" 2>/dev/null) || continue
        case $s in Z*) ;; *) fail "the hook still runs" ;; esac
    done
    # A fetch too: an upload-pack that never answers.
    git init -q --bare slow.git
    printf '#!/bin/sh
    sleep 200
    ' >"$work/slow-upload-pack"
    chmod +x "$work/slow-upload-pack"
    git config remote.slow.url "$work/slow.git"
    git config remote.slow.uploadpack "$work/slow-upload-pack"
    start=$(date +%s)
    if "$verlauf" --git-fetch slow --frist 2 >/dev/null 2>slow.err; then
        fail "a fetch that hung passed"
    fi
    [ $(($(date +%s) - start)) -lt 10 ] || fail "a fetch that hung held"
    grep -q 'git ls-remote lief ueber die Frist von 2 Sekunden' slow.err ||
        { cat slow.err; fail "the fetch's deadline is not told"; }
    cd ..
}

# a lock file a killed git left on the notes: git's own words name it
stale_lock() {
    git init -q stale && cd stale
    git commit -q --allow-empty -m one
    hex fw.hex 4
    mkdir -p .git/refs/notes && : >.git/refs/notes/murvelin.lock
    if "$verlauf" --hex fw.hex --git fw.groesse.log >/dev/null 2>lock.err; then
        fail "noted past a lock"
    fi
    grep -q "refs/notes/murvelin.lock" lock.err &&
        grep -q "der Stand von fw liess sich nicht eintragen" lock.err ||
        { cat lock.err; fail "git's reason is hidden"; }
    cd ..
}

# English: the messages in the run's language, the notes the same bytes
english() {
    en() { MURVELIN_SPRACHE=en "$verlauf" "$@"; }
    said() { # file, exact line
        grep -qxF -- "murvelin-verlauf: $2" "$1" || { cat "$1"; fail "not said: $2"; }
    }
    # The same log noted in either language: the same note, byte for byte.
    git init -q english && cd english
    echo a >f && git add f && git commit -qm A
    printf '%s\n' "28, Byte, Sun Dec  6 09:05:00 2026" >app.groesse.log
    printf '*.log\n*.err\n*.md\n*.csv\n' >.gitignore && git add .gitignore && git commit -qm B
    "$verlauf" --git app.groesse.log >/dev/null
    git notes --ref=murvelin show HEAD >../de.note
    git notes --ref=murvelin remove HEAD 2>/dev/null
    en --git app.groesse.log >/dev/null
    git notes --ref=murvelin show HEAD | cmp -s - ../de.note ||
        { git notes --ref=murvelin show HEAD; fail "the English note differs"; }
    # The symbols' notes of the gate with --elf too (the dates aside).
    cp "$data/elf/cm4/fw_v1.hex" fw.hex && cp "$data/elf/cm4/fw_v1.elf" fw.elf
    printf 'fw.*\n' >>.gitignore && git commit -qam C
    for l in de en; do
        MURVELIN_SPRACHE=$l "$verlauf" --hex fw.hex --elf fw.elf --git fw.groesse.log >/dev/null
        git notes --ref=murvelin-symbole show HEAD |
            sed 's/Byte, .*/Byte, DATE/' >"../$l.listing"
        git notes --ref=murvelin-symbole remove HEAD 2>/dev/null
    done
    grep -q '^ziel: fw$' ../de.listing && cmp -s ../de.listing ../en.listing ||
        { diff ../de.listing ../en.listing; fail "the English listing note differs"; }
    # A changed tree, a note's bad lines, several targets.
    echo changed >>f
    en --hex fw.hex --git fw2.groesse.log >/dev/null 2>dirty.err
    said dirty.err "warning: --git: files differ from HEAD, the size is not the commit's and is not recorded"
    git checkout -q f
    {
        echo "app: 28, Byte, Sun Dec  6 09:05:00 2026"
        echo "other: 16, Byte, Sun Dec  6 09:05:00 2026"
        for n in 1 2 3 4 5 6 7 8 9 10 11; do echo "garbage $n"; done
    } >note.txt
    git notes --ref=murvelin add -f -F note.txt HEAD~1 2>/dev/null
    id=$(git rev-parse --short=7 HEAD~1)
    if en --git-verlauf --csv >several.csv 2>several.err; then
        fail "the history of several targets passed"
    fi
    said several.err "note of $id:3: not a log line"
    said several.err "1 more line of the notes is not a log line"
    said several.err "the notes name several targets, --target picks one"
    grep -qxF "'murvelin-verlauf --help' shows the options." several.err ||
        { cat several.err; fail "no English hint"; }
    echo "garbage 12" >>note.txt
    git notes --ref=murvelin add -f -F note.txt HEAD~1 2>/dev/null
    en --git-verlauf --ziel app --csv >/dev/null 2>more.err
    said more.err "2 more lines of the notes are not log lines"
    # The base of a comparison, named in English.
    git checkout -q -b pr
    echo d >>f && git commit -qam D
    en --vergleich git:main --markdown app.groesse.log >cmp.md 2>cmp.err || true
    base=$(git rev-parse --short=7 main~1) head=$(git rev-parse --short=7 HEAD)
    said cmp.err "base for app: $base, 1 commit before the merge base $(git rev-parse --short=7 main)"
    said cmp.err "base git:main: merge base $(git rev-parse --short=7 main)"
    grep -qF "$(git rev-parse --short=7 main), merge base of main and $head; app from $base, 1 commit before" cmp.md ||
        { cat cmp.md; fail "the base is not named in English"; }
    # Remotes: none where there is none, one that refuses, one that hangs.
    git init -q --bare ../en-refusing.git
    printf '#!/bin/sh\nexit 1\n' >../en-refusing.git/hooks/pre-receive
    chmod +x ../en-refusing.git/hooks/pre-receive
    en --git-push "$work/en-refusing.git" >/dev/null 2>push.err && fail "a refused push passed"
    said push.err "--git-push: $work/en-refusing.git does not accept the notes"
    en --git-fetch "$work/nowhere.git" >/dev/null 2>fetch.err && fail "a fetch from nowhere passed"
    said fetch.err "--git-fetch: could not fetch the notes of $work/nowhere.git"
    printf '#!/bin/sh\nsleep 200\n' >"$work/en-slow-upload-pack"
    chmod +x "$work/en-slow-upload-pack"
    git config remote.slow.url "$work/en-refusing.git"
    git config remote.slow.uploadpack "$work/en-slow-upload-pack"
    en --git-fetch slow --frist 1 >/dev/null 2>slow.err && fail "a fetch that hung passed"
    said slow.err "git ls-remote ran past the deadline of 1 seconds (--deadline) and was stopped"
    said slow.err "--git-fetch: could not fetch the notes of slow"
    # A lock left on the notes, a clone without notes, no commit, no git.
    mkdir -p .git/refs/notes && : >.git/refs/notes/murvelin.lock
    en --git app.groesse.log >/dev/null 2>lock.err && fail "noted past a lock"
    said lock.err "--git: could not record the size of app"
    rm .git/refs/notes/murvelin.lock
    cd .. && git clone -q english en-clone 2>/dev/null && cd en-clone
    printf '%s\n' "28, Byte, Sun Dec  6 09:05:00 2026" >app.groesse.log
    en --vergleich git:origin/main app.groesse.log >/dev/null 2>nonotes.err &&
        fail "a comparison without notes passed"
    said nonotes.err "no notes under refs/notes/murvelin; --git-fetch REMOTE first?"
    cd .. && git init -q en-fresh && cd en-fresh
    hex fw.hex 16
    en --hex fw.hex --git fw.groesse.log >/dev/null 2>fresh.err && fail "--git without a commit passed"
    said fresh.err "--git: no commit yet, nothing recorded"
    cd .. && mkdir en-plain && cd en-plain
    hex fw.hex 16
    en --hex fw.hex --git fw.groesse.log >/dev/null 2>plain.err && fail "--git outside git passed"
    said plain.err "--git: not a git work tree, nothing recorded"
    cd "$work"
}

# Every case runs, each in a subshell of its own that stops at its first
# failure (set -e holds there: the call is in no list); a case that needs
# an earlier one's repositories fails after it. Each failure is reported.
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
run_case '30 runners at once, each on its own commit: all 60 lines arrive' runners_own_commits
run_case '30 runners at once on one commit: each target'\''s last entry, once' runners_one_commit
run_case 'the base of a pull request' pr_base
run_case 'the history along 1000 commits, in one git process' history_1000
run_case '--git on a log read as it is: its last entry' log_noted
run_case 'arguments that never reach git; outside a work tree; a changed tree' args_never_reach_git
run_case 'a target file: every target of a build in one note, compared by name' target_file
run_case 'a fresh clone whose notes were never fetched: no base, an error' fresh_clone
run_case 'a repository without a commit: the entry lands, --git says why not' no_commit
run_case 'a note of many bad lines: ten named, the rest counted' bad_note_lines
run_case 'a build'\''s regions go into its note as targets of their own' region_notes
run_case 'the report page from the notes: each mark names its commit' page_from_notes
run_case 'what grew, through the notes: symbols noted, pushed, fetched, compared' symbols_in_notes
run_case 'the stack'\''s deepest path in the notes, compared with its base'\''s' stack_in_notes
run_case 'who grew, through the notes: shares noted beside the symbols, compared' shares_in_notes
run_case 'builds by two compilers: the fingerprint noted, read as the base'\''s' prints_in_notes
run_case 'a remote that refuses for good fails at once, with git'\''s words' refusing_remote
run_case 'a remote that hangs is ended at the deadline, git and all it started' hanging_remote
run_case 'a lock file left on the notes: git'\''s reason shown' stale_lock
run_case 'English: the messages in English, the notes the same bytes' english
[ $failed -eq 0 ] || { echo "git_test: $failed failed" >&2; exit 1; }
echo "git_test: passed"
