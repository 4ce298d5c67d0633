#!/bin/sh
# Growth accepted on purpose, against a real repository: the trailers of a
# pull request's commits in its comparison with a git base, and the
# accepted growth the gate notes with the build after the merge, as the
# history shows it.
#
# usage: accept_test.sh path/to/murvelin-verlauf WORK_DIR
set -eu
verlauf=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "accept_test: $*" >&2; exit 1; }
export GIT_AUTHOR_NAME=ci GIT_AUTHOR_EMAIL=ci@example.org
export GIT_COMMITTER_NAME=ci GIT_COMMITTER_EMAIL=ci@example.org
export GIT_CONFIG_NOSYSTEM=1 HOME="$work"
export GIT_CEILING_DIRECTORIES="$work"
unset MURVELIN_SPRACHE
git config --global init.defaultBranch main
git config --global advice.detachedHead false
en() { MURVELIN_SPRACHE=en "$verlauf" "$@"; }
entry() { # bytes, minute: a log's line
    printf '%s, Byte, Sun Dec  6 09:%02d:00 2026\n' "$1" "$2"
}
same() { # expected text, file
    printf '%s' "$1" >want.txt
    cmp -s want.txt "$2" || { diff want.txt "$2" >&2 || true; fail "$2 differs"; }
}
id() { git rev-parse --short=7 "$1"; }

git init -q repo && cd repo
printf '*.log\n*.txt\n*.err\n*.html\n*.toml\n' >.gitignore && git add .gitignore && git commit -qm A
entry 100 0 >fw.groesse.log && entry 50 0 >boot.groesse.log
"$verlauf" --git fw.groesse.log >/dev/null
"$verlauf" --git boot.groesse.log >/dev/null
base=$(id HEAD)
logs="fw.groesse.log boot.groesse.log"

# A branch from main with one commit of this message; fw grown to $2.
branch() { # name, fw's bytes, message
    git checkout -q -b "$1" main
    echo "$1" >>f && git add f && git commit -qm "$3"
    entry "$2" 1 >fw.groesse.log
}
compare() { # out, err, arguments...: the status in rc
    o=$1 e=$2
    shift 2
    rc=0
    "$@" >"$o" 2>"$e" || rc=$?
}

# Accepted growth passes, with the reason in the table.
branch pr 140 "Treiber

Groesse-akzeptiert: fw +50 Neuer Treiber fuer das Board"
compare cmp.txt cmp.err "$verlauf" --vergleich git:main --zuwachs 10 $logs
[ $rc -eq 0 ] || { cat cmp.txt cmp.err; fail "accepted growth failed ($rc)"; }
same "Ziel        vorher       nachher  Aenderung                 Anteil        Frei  Status
fw             100           140  +40 (+40,0 %)                  -           -  ok (akzeptiert)
boot            50            50  0 (0,0 %)                      -           -  ok

Akzeptierter Zuwachs:
  fw: Zuwachs bis 50 Bytes akzeptiert: Neuer Treiber fuer das Board

2 Ziele: 0 gescheitert, 0 Warnungen, 1 deutlich geaendert
Basis: $base, Merge-Basis von main und $(id HEAD)
Ergebnis: in Ordnung
" cmp.txt
same "murvelin-verlauf: Basis git:main: Merge-Basis $base
" cmp.err
compare cmp.txt cmp.err "$verlauf" --vergleich git:main --zuwachs 10 --markdown $logs
grep -qxF '| fw | 100 | 140 | +40 (+40,0 %) | - | - | ok (akzeptiert) | - |' cmp.txt &&
    grep -qxF -- '- fw: Zuwachs bis 50 Bytes akzeptiert: Neuer Treiber fuer das Board' cmp.txt ||
    { cat cmp.txt; fail "no reason in the Markdown"; }
compare cmp.txt cmp.err "$verlauf" --vergleich git:main --zuwachs 10 --junit $logs
grep -qF 'Status ok (akzeptiert). fw: Zuwachs bis 50 Bytes akzeptiert: Neuer Treiber fuer das Board</system-out>' cmp.txt &&
    grep -qF 'failures="0"' cmp.txt || { cat cmp.txt; fail "no reason in JUnit"; }
# English: the same verdict in English; what programs read, the same bytes.
compare en.txt en.err en --vergleich git:main --zuwachs 10 $logs
[ $rc -eq 0 ] || fail "accepted growth failed in English ($rc)"
same "Target        Before         After  Change                     Share        Free  Status
fw               100           140  +40 (+40.0 %)                  -           -  ok (accepted)
boot              50            50  0 (0.0 %)                      -           -  ok

Accepted growth:
  fw: growth up to 50 bytes accepted: Neuer Treiber fuer das Board

2 targets: 0 failed, 0 warnings, 1 changed significantly
Base: $base, merge base of main and $(id HEAD)
Result: passed
" en.txt
for form in --json --csv; do
    "$verlauf" --vergleich git:main --zuwachs 10 $form $logs >de.txt 2>/dev/null
    en --vergleich git:main --zuwachs 10 $form $logs >en.txt 2>/dev/null
    cmp -s de.txt en.txt || { diff de.txt en.txt >&2 || true; fail "$form differs by language"; }
done
"$verlauf" --vergleich git:main --zuwachs 10 --json $logs 2>/dev/null |
    grep -qF '"status": "accepted", "accepted": {"bytes": 50, "reason": "Neuer Treiber fuer das Board"}' ||
    fail "no accepted growth in the JSON"
"$verlauf" --vergleich git:main --zuwachs 10 --csv $logs 2>/dev/null | tr -d '\r' >csv.txt
same "target,before,after,change,change_percent,max,percent,significant,status,accepted_bytes,accepted_reason
fw,100,140,40,40.0,,,true,accepted,50,Neuer Treiber fuer das Board
boot,50,50,0,0.0,,,false,ok,,
" csv.txt

# A target file's limit, and the page's comparison, the same.
printf '[ziel.fw]\nhex = "fw.hex"\nzuwachs = 10\n[ziel.boot]\nhex = "boot.hex"\n' >murvelin.toml
compare cmp.txt cmp.err "$verlauf" --ziele murvelin.toml --vergleich git:main
[ $rc -eq 0 ] && grep -q '^fw .*  ok (akzeptiert)$' cmp.txt ||
    { cat cmp.txt cmp.err; fail "the target file's limit was not lifted ($rc)"; }
"$verlauf" --ziele murvelin.toml --html pr.html --vergleich git:main 2>page.err ||
    { cat page.err; fail "the page failed"; }
grep -qF '>ok (akzeptiert)</span>' pr.html || fail "the page's status is not accepted"
# The reason below the status, in the overview and the section, as the
# table names it; only fw's.
why='<span class="s-accepted">ok (akzeptiert)</span><br><small class="note">Zuwachs bis 50 Bytes akzeptiert: Neuer Treiber fuer das Board</small>'
grep -qF "$why</td><td class=\"text trend\"" pr.html && grep -qF "$why</p>" pr.html &&
    [ "$(grep -c '<small class="note">' pr.html)" -eq 2 ] || fail "the page does not say why fw may grow"
en --ziele murvelin.toml --html pr.html --vergleich git:main 2>page.err || { cat page.err; fail "the English page failed"; }
grep -qF '<span class="s-accepted">ok (accepted)</span><br><small class="note">Growth up to 50 bytes accepted: Neuer Treiber fuer das Board</small></td>' pr.html ||
    fail "the English page does not say why fw may grow"

# Growth beyond the accepted size fails; a budget is not raised.
entry 151 2 >>fw.groesse.log
compare cmp.txt cmp.err "$verlauf" --vergleich git:main --zuwachs 10 $logs
[ $rc -eq 1 ] && grep -q '^fw .*  Zuwachs zu gross (hoechstens 10 Bytes)$' cmp.txt ||
    { cat cmp.txt; fail "growth beyond the accepted size passed ($rc)"; }
entry 140 3 >>fw.groesse.log
compare cmp.txt cmp.err "$verlauf" --vergleich git:main --zuwachs 10 --max fw=120 $logs
[ $rc -eq 1 ] && grep -q '^fw .*  ueber Maximum$' cmp.txt ||
    { cat cmp.txt; fail "accepted growth raised the budget ($rc)"; }

# A trailer naming another target changes nothing: the report of a branch
# without one, byte for byte.
branch other 140 "Bootlader

Groesse-akzeptiert: boot +1K Neuer Bootlader"
compare other.txt other.err "$verlauf" --vergleich git:main --zuwachs 10 $logs
[ $rc -eq 1 ] || { cat other.txt; fail "another target's trailer passed fw ($rc)"; }
sed "s/$(id HEAD)/HEAD/" other.txt >other.out.txt
branch plain 140 "Ohne"
compare plain.txt plain.err "$verlauf" --vergleich git:main --zuwachs 10 $logs
sed "s/$(id HEAD)/HEAD/" plain.txt >plain.out.txt
cmp -s other.out.txt plain.out.txt && cmp -s other.err plain.err ||
    { diff other.out.txt plain.out.txt >&2 || true; fail "another target's trailer changed the report"; }

# A malformed trailer is named on standard error and in the report, and
# accepts nothing.
branch bad 140 "Kaputt

Groesse-akzeptiert: fw +50
Size-accepted: fw 2K no plus"
bad=$(id HEAD)
compare cmp.txt cmp.err "$verlauf" --vergleich git:main --zuwachs 10 $logs
[ $rc -eq 1 ] || fail "a malformed trailer accepted growth ($rc)"
same "murvelin-verlauf: Basis git:main: Merge-Basis $base
murvelin-verlauf: Warnung: Commit $bad: \"Groesse-akzeptiert: fw +50\" gilt nicht: ohne Grund
murvelin-verlauf: Warnung: Commit $bad: \"Size-accepted: fw 2K no plus\" gilt nicht: ohne gueltige Groesse (+2K, +512)
" cmp.err
grep -qxF "  Commit $bad: \"Groesse-akzeptiert: fw +50\" gilt nicht: ohne Grund" cmp.txt ||
    { cat cmp.txt; fail "the malformed trailer is not in the report"; }
compare en.txt en.err en --vergleich git:main --zuwachs 10 $logs
grep -qxF "murvelin-verlauf: warning: commit $bad: \"Groesse-akzeptiert: fw +50\" does not count: no reason" en.err &&
    grep -qxF "  commit $bad: \"Size-accepted: fw 2K no plus\" does not count: no valid size (+2K, +512)" en.txt ||
    { cat en.err en.txt; fail "the malformed trailer is not named in English"; }
"$verlauf" --vergleich git:main --zuwachs 10 --json $logs 2>/dev/null |
    grep -qF '"trailer_errors": [' || fail "no trailer_errors in the JSON"

# After the merge, the gate on main notes the accepted growth with the
# build; the history names it, and the next build notes it no more.
git checkout -q main
git merge -q --no-ff -m "Merge pr

Groesse-akzeptiert: boot +8 Bootlader" pr
entry 140 5 >fw.groesse.log
# A gate per target: each notes its own, the other's kept.
"$verlauf" --git fw.groesse.log >/dev/null 2>gate.err
"$verlauf" --git boot.groesse.log >/dev/null 2>>gate.err
merged=$(id HEAD)
git notes --ref=murvelin-akzeptiert show HEAD >note.txt
same "fw +50 Neuer Treiber fuer das Board
boot +8 Bootlader
" note.txt
[ ! -s gate.err ] || { cat gate.err; fail "the gate said something"; }
"$verlauf" --git-verlauf --ziel fw >hist.txt 2>hist.err
same "Commit   Datum                       Bytes   Aenderung
$base  2026-12-06 09:00:00           100
$merged  2026-12-06 09:05:00           140         +40

2 Eintraege, vom 2026-12-06 09:00:00 bis 2026-12-06 09:05:00
Kleinster Stand 100 Bytes, groesster Stand 140 Bytes
Aenderung vom ersten zum letzten Eintrag: +40 Bytes

Akzeptierter Zuwachs laut Notizen:
  $merged  fw: +50 Bytes akzeptiert: Neuer Treiber fuer das Board
" hist.txt
en --git-verlauf --ziel fw >hist.txt 2>hist.err
grep -qxF "  $merged  fw: +50 bytes accepted: Neuer Treiber fuer das Board" hist.txt ||
    { cat hist.txt; fail "the history does not name it in English"; }
"$verlauf" --git-verlauf --ziel fw --csv >hist.txt
grep -q akzeptiert hist.txt && fail "the CSV history holds a text for people"
# The history of a target no trailer named shows none.
"$verlauf" --git-verlauf --ziel boot >hist.txt
grep -qxF "  $merged  boot: +8 Bytes akzeptiert: Bootlader" hist.txt &&
    ! grep -q ' fw: ' hist.txt || { cat hist.txt; fail "boot's history is not its own"; }
# The page from the notes says it beside the change.
for l in de en; do
    MURVELIN_SPRACHE=$l "$verlauf" --ziele murvelin.toml --html "$l.html" --git-verlauf 2>page.err ||
        { cat page.err; fail "no page from the notes"; }
done
grep -qF '<td>+40 <small>+50 Bytes akzeptiert: Neuer Treiber fuer das Board</small></td>' de.html &&
    grep -qF '<td>+40 <small>+50 bytes accepted: Neuer Treiber fuer das Board</small></td>' en.html ||
    fail "the page does not say why the size jumped"
[ "$(grep -c '<small>' de.html)" -eq 2 ] &&
    grep -qF '<td>0 <small>+8 Bytes akzeptiert: Bootlader</small></td>' de.html ||
    fail "the page names the acceptances elsewhere"

# Pushed and fetched with the sizes: a clone's history names it too.
git init -q --bare ../remote.git
git remote add origin ../remote.git && git push -q origin main
"$verlauf" --git-push origin 2>push.err || { cat push.err; fail "not pushed"; }
(
    cd .. && git clone -q remote.git clone 2>/dev/null && cd clone
    "$verlauf" --git-fetch origin 2>fetch.err || { cat fetch.err; fail "not fetched"; }
    "$verlauf" --git-verlauf --ziel fw | grep -qxF -- "  $merged  fw: +50 Bytes akzeptiert: Neuer Treiber fuer das Board" ||
        fail "the clone's history does not name the accepted growth"
)
echo next >>f && git commit -qam next
entry 141 6 >fw.groesse.log
"$verlauf" --git fw.groesse.log >/dev/null
git notes --ref=murvelin-akzeptiert show HEAD >/dev/null 2>&1 &&
    fail "the next build noted the merged trailer again"
echo "accept_test: passed"
