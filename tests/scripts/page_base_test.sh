#!/bin/sh
# The page against a git base, in real repositories: its verdicts those
# of the comparison on the same inputs (builds by two compilers, each
# build's fingerprint noted), and its diff treemap from the shares noted
# with the base's figure.
#
# usage: page_base_test.sh path/to/murvelin-verlauf WORK_DIR
set -eu
verlauf=$1 work=$2
data=$(cd "$(dirname "$0")/../data" && pwd) # the fixtures
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "page_base_test: $*" >&2; exit 1; }
export GIT_AUTHOR_NAME=ci GIT_AUTHOR_EMAIL=ci@example.org
export GIT_COMMITTER_NAME=ci GIT_COMMITTER_EMAIL=ci@example.org
export GIT_CONFIG_NOSYSTEM=1 HOME="$work"
export GIT_CEILING_DIRECTORIES="$work"
unset MURVELIN_SPRACHE
git config --global init.defaultBranch main
git config --global advice.detachedHead false
# The status cells of a page's overview, one a line.
statuses() { grep -o '<td class="text" data-label="[^"]*">.*</td><td class="text trend"' "$1"; }
same() { # expected text, file
    printf '%s' "$1" >want.txt
    cmp -s want.txt "$2" || { diff want.txt "$2" >&2 || true; fail "$2 differs"; }
}

# GCC's build, then clang's: 132 bytes more, over a growth of 64, each
# gated with its fingerprint in the notes.
git init -q prints && cd prints
printf '[ziel.fw]\nelf = "build/fw.elf"\nzuwachs = "64"\n' >murvelin.toml
printf 'build/\n*.html\n*.txt\n*.err\n' >.gitignore
mkdir -p build
for c in gcc clang; do
    cp "$data/prints/$c.elf" build/fw.elf
    echo "$c" >compiler && git add -A && git commit -qm "$c"
    "$verlauf" --ziele murvelin.toml --pruefen --git >/dev/null ||
        fail "the gate of $c failed"
done
# The comparison warns; the page from the logs and the one from the notes
# say the same, with its status.
"$verlauf" --ziele murvelin.toml --vergleich git:HEAD~1 >cmp.txt 2>/dev/null ||
    { cat cmp.txt; fail "the comparison failed"; }
grep -q '^fw .*  Warnung (Zuwachs ueber 64 Bytes, anders gebaut)$' cmp.txt ||
    { cat cmp.txt; fail "the comparison does not warn"; }
for from in logs notes; do
    extra=
    [ $from = logs ] || extra=--git-verlauf
    "$verlauf" --ziele murvelin.toml --html $from.html $extra --vergleich git:HEAD~1 2>page.err ||
        { cat page.err; fail "the page from the $from failed where the comparison warns"; }
    statuses $from.html >got.txt
    same '<td class="text" data-label="Status"><span class="s-warning">Warnung (Zuwachs ueber 64 Bytes, anders gebaut)</span></td><td class="text trend"
<td class="text" data-label="Status"><span class="s-ok">ok</span></td><td class="text trend"
' got.txt
    grep -qxF '<p class="note">fw: Basis und Stand mit verschiedenen Compilern gebaut: GCC 12.2.1 / clang 14.0.6, GCC 12.2.1</p>' $from.html ||
        fail "the page from the $from does not say how the builds differ"
done
MURVELIN_SPRACHE=en "$verlauf" --ziele murvelin.toml --html en.html --vergleich git:HEAD~1 2>/dev/null ||
    fail "the English page failed"
grep -qF '<span class="s-warning">warning (growth over 64 bytes, built differently)</span>' en.html &&
    grep -qxF '<p class="note">fw: base and head built with different compilers: GCC 12.2.1 / clang 14.0.6, GCC 12.2.1</p>' en.html ||
    fail "the English page does not warn"
# The page of the notes' build whose log holds another: that build's
# fingerprint is not the noted one's, the growth fails as without.
cp build/fw.groesse.log log.txt
printf '2392, Byte, Sat Jan  2 10:00:00 2027\n' >>build/fw.groesse.log
if "$verlauf" --ziele murvelin.toml --html other.html --git-verlauf --vergleich git:HEAD~1 2>/dev/null; then
    fail "the fingerprint of another build forgave the growth"
fi
cp log.txt build/fw.groesse.log
# Without the base's fingerprint in the notes, both fail alike.
git notes --ref=murvelin-symbole remove HEAD~1 2>/dev/null
if "$verlauf" --ziele murvelin.toml --vergleich git:HEAD~1 >/dev/null 2>&1; then
    fail "the comparison passed without a base's fingerprint"
fi
rc=0
"$verlauf" --ziele murvelin.toml --html none.html --vergleich git:HEAD~1 2>/dev/null || rc=$?
[ $rc -eq 1 ] || fail "the page without a base's fingerprint gave $rc"
statuses none.html | head -1 | grep -qF '<span class="s-growth_exceeded">Zuwachs zu gross (hoechstens 64 Bytes)</span>' ||
    fail "the page without a base's fingerprint does not fail the growth"
cd ..

# Who grew, through the notes: the page's diff treemap against the shares
# noted with the base's figure, as against a base folder's.
git init -q shares && cd shares
printf '[ziel.fw]\nelf = "build/fw.elf"\nlinkerkarte = "build/fw.map"\n' >murvelin.toml
printf 'build/\n*.html\n*.txt\n' >.gitignore
for v in fw fw_v2; do
    mkdir -p build
    cp "$data/shares/$v.elf" build/fw.elf && cp "$data/shares/$v.map" build/fw.map
    echo "$v" >version && git add -A && git commit -qm "$v"
    "$verlauf" --ziele murvelin.toml --pruefen --git >/dev/null ||
        fail "the gate of $v failed"
done
"$verlauf" --ziele murvelin.toml --html git.html --vergleich git:HEAD~1 2>page.err ||
    { cat page.err; fail "the page failed"; }
grep -qF '<h3>Flash gegen die Basis</h3>' git.html &&
    grep -qF '<title>ring.o: 30 Bytes (vorher 22)</title>' git.html &&
    grep -qF 'Flash von fw gegen git:HEAD~1 (rot gewachsen, gruen geschrumpft)' git.html ||
    fail "the diff treemap is not drawn from the notes"
# The same map as against a base folder that kept the base's listing.
diffmap() { sed -n '/<h3>Flash gegen die Basis<\/h3>/,/<\/section>/p' "$1" | grep -v 'Flash von fw gegen'; }
mkdir -p base/build &&
    cp "$data/shares/fw.elf" base/build/fw.elf && cp "$data/shares/fw.map" base/build/fw.map &&
    cp murvelin.toml base/ && "$verlauf" --ziele base/murvelin.toml --pruefen >/dev/null ||
    fail "no base folder"
"$verlauf" --ziele murvelin.toml --html folder.html --vergleich base 2>/dev/null ||
    fail "the page against the folder failed"
diffmap git.html >git.txt && diffmap folder.html >folder.txt
[ -s git.txt ] && cmp -s git.txt folder.txt ||
    { diff git.txt folder.txt >&2 || true; fail "the maps from the notes and the folder differ"; }
rm -rf base
# A base without shares in its note: the page as before, without the map.
git notes --ref=murvelin-symbole show HEAD~1 >note.txt
awk '/^ziel: fw@anteile$/ { skip = 1; next } /^ziel: / { skip = 0 } !skip' note.txt >cut.txt
git notes --ref=murvelin-symbole add -f -F cut.txt HEAD~1 2>/dev/null
"$verlauf" --ziele murvelin.toml --html plain.html --vergleich git:HEAD~1 2>page.err ||
    { cat page.err; fail "the page without the base's shares failed"; }
grep -q 'Flash gegen die Basis' plain.html && fail "a map without the base's shares"
grep -qF '<h3>Flash nach Komponenten</h3>' plain.html || fail "the build's own map is gone"
# A damaged listing in the note is told and drawn from nothing.
awk '/^ziel: fw@anteile$/ { cut = 1 } cut && /^total/ { next } 1' note.txt >bad.txt
git notes --ref=murvelin-symbole add -f -F bad.txt HEAD~1 2>/dev/null
"$verlauf" --ziele murvelin.toml --html bad.html --vergleich git:HEAD~1 2>page.err ||
    { cat page.err; fail "the page with a damaged base listing failed"; }
grep -q '^murvelin-verlauf: Anteilsliste der Basis in den Notizen: ' page.err ||
    { cat page.err; fail "the damaged listing is not told"; }
grep -q 'Flash gegen die Basis' bad.html && fail "a map from a damaged listing"
echo "page_base_test: passed"
