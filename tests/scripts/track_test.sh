#!/bin/sh
# murvelin_track() in real firmware builds: the AVR example, and small
# projects of custom targets, against an installed Murvelin.
#
# usage: track_test.sh SOURCE_DIR WORK_DIR BUILD_DIR
#        track_test.sh SOURCE_DIR WORK_DIR --prefix PREFIX
#   BUILD_DIR: a build of Murvelin, installed into WORK_DIR/prefix first.
#   PREFIX: where Murvelin is installed already (say the usr of a root that
#   dpkg -x filled).
set -eu
src=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "track_test: $*" >&2; exit 1; }
if [ "$3" = --prefix ]; then
    prefix=$4
else
    prefix="$work/prefix"
    cmake --install "$3" --prefix "$prefix" >/dev/null
fi

# The example, whose toolchain file keeps packages to the target's root
# (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY), in a path with a blank:
# VERBATIM must quote the steps.
build="$work/avr build"
configure() {
    cmake -S "$src/examples/avr-cmake" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE=avr-gcc.cmake \
        -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$work/configure.out" 2>&1 ||
        { cat "$work/configure.out"; fail "configure failed"; }
}

configure
cmake --build "$build" >"$work/first.out" 2>&1 ||
    { cat "$work/first.out"; fail "first build failed"; }
cmake --build "$build" --clean-first >"$work/second.out" 2>&1 ||
    { cat "$work/second.out"; fail "second build failed"; }
log="$build/blink.groesse.log"
[ "$(grep -c ', Byte, ' "$log")" -eq 2 ] ||
    fail "the log does not hold two entries"
grep -Eq '^ +2  [0-9-]+ [0-9:]+ +162 +0 +0,5 %$' "$work/second.out" ||
    { cat "$work/second.out"; fail "the second build does not show change 0"; }
grep -q '^Frei: 32606 von 32768 Bytes$' "$work/second.out" ||
    fail "no free space in the build output"

# Above the maximum: the build fails with the message, and the attempt is
# in the history.
configure -DFLASH=100
if cmake --build "$build" --clean-first >"$work/over.out" 2>&1; then
    fail "a build above MAX passed"
fi
grep -q "Fehler: letzter Stand 162 Bytes ueberschreitet das Maximum 100 um 62 Bytes" \
    "$work/over.out" || { cat "$work/over.out"; fail "no limit message"; }
[ "$(grep -c ', Byte, ' "$log")" -eq 3 ] || fail "the attempt is not logged"

# A pull request as CI plays it: the base build's logs saved, a change (the
# image for another device), the comparison in every form.
ci="$work/ci"
mkdir -p "$ci/base" "$ci/now"
cp "$log" "$ci/base/blink.groesse.log"
cmake -S "$src/examples/avr-cmake" -B "$ci/build" \
    -DCMAKE_TOOLCHAIN_FILE=avr-gcc.cmake -DCMAKE_PREFIX_PATH="$prefix" \
    -DMCU=atmega2560 -DFLASH=256K >"$ci/configure.out" 2>&1 ||
    { cat "$ci/configure.out"; fail "configure for the change failed"; }
cmake --build "$ci/build" >"$ci/build.out" 2>&1 ||
    { cat "$ci/build.out"; fail "the changed build failed"; }
cp "$ci/build/blink.groesse.log" "$ci/now/"
verlauf="$prefix/bin/murvelin-verlauf"
before=$(sed -n 's/, Byte, .*//p' "$ci/base/blink.groesse.log" | tail -1)
after=$(sed -n 's/, Byte, .*//p' "$ci/now/blink.groesse.log" | tail -1)
[ "$before" != "$after" ] || fail "the change changed no size"
(cd "$ci" && "$verlauf" --vergleich base --max 256K now/blink.groesse.log) \
    >"$ci/table.out" || fail "the comparison failed"
grep -Eq "^blink +$before +$after " "$ci/table.out" ||
    { cat "$ci/table.out"; fail "no row for blink"; }
(cd "$ci" && "$verlauf" --vergleich base --max 256K --markdown \
    now/blink.groesse.log) >"$ci/report.md"
grep -q '^### Programmspeicher: :white_check_mark: in Ordnung$' \
    "$ci/report.md" || { cat "$ci/report.md"; fail "no Markdown heading"; }
grep -q "^| blink | $before | $after | " "$ci/report.md" ||
    { cat "$ci/report.md"; fail "no Markdown row for blink"; }
if (cd "$ci" && "$verlauf" --vergleich base --max 256K --zuwachs 0 --junit \
    now/blink.groesse.log) >"$ci/report.xml"; then
    [ "$after" -le "$before" ] || fail "growth beyond --zuwachs 0 passed"
fi
if command -v xmllint >/dev/null 2>&1; then
    xmllint --noout --schema "$src/tests/data/junit.xsd" "$ci/report.xml" \
        2>"$ci/xmllint.out" || { cat "$ci/xmllint.out"; fail "JUnit invalid"; }
fi
if command -v python3 >/dev/null 2>&1; then
    (cd "$ci" && "$verlauf" --vergleich base --csv now/blink.groesse.log) |
        python3 -c 'import csv, sys; r = list(csv.DictReader(sys.stdin)); assert r[0]["target"] == "blink", r' ||
        fail "the CSV does not parse"
    (cd "$ci" && "$verlauf" --vergleich base --json now/blink.groesse.log) |
        python3 -c 'import json, sys; d = json.load(sys.stdin); assert d["targets"][0]["before"] == int(sys.argv[1]), d' "$before" ||
        fail "the JSON does not parse"
fi

# The build's target file: both targets with their budgets, read by
# --ziele for every target at once, by name.
toml="$ci/build/murvelin.toml"
grep -q '^\[ziel."blink"\]$' "$toml" && grep -q '^\[ziel."blink_mega"\]$' "$toml" &&
    grep -q '^max = "256K"$' "$toml" || { cat "$toml"; fail "murvelin.toml lacks a target"; }
mkdir -p "$ci/tbase"
cp "$log" "$ci/tbase/blink.groesse.log"
(cd "$ci" && "$verlauf" --ziele build/murvelin.toml --vergleich tbase --csv) \
    >"$ci/targets.csv" || { cat "$ci/targets.csv"; fail "--ziele --vergleich failed"; }
grep -q "^blink,$before,$after," "$ci/targets.csv" &&
    grep -q '^blink_mega,,[0-9]*,,,262144,' "$ci/targets.csv" ||
    { cat "$ci/targets.csv"; fail "the targets are not compared by name"; }

# The Ninja generator prints the same lines.
if command -v ninja >/dev/null 2>&1; then
    ninja_build="$work/avr ninja"
    cmake -S "$src/examples/avr-cmake" -B "$ninja_build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE=avr-gcc.cmake \
        -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1 ||
        fail "configure with Ninja failed"
    cmake --build "$ninja_build" >"$work/ninja.out" 2>&1 ||
        { cat "$work/ninja.out"; fail "the Ninja build failed"; }
    grep -Eq '^ +1  [0-9-]+ [0-9:]+ +162 +0,5 %$' "$work/ninja.out" ||
        { cat "$work/ninja.out"; fail "no table in the Ninja build output"; }
fi

# The Makefile example: two targets by their target file; over a budget
# make fails, and fails again.
m="$work/make"
mkdir -p "$m"
cp "$src/examples/avr-make/murvelin.toml" "$m/"
run_make() {
    make -C "$m" -f "$src/examples/avr-make/Makefile" \
        BLINK_C="$src/examples/blink.c" \
        MURVELIN_VERLAUF="$prefix/bin/murvelin-verlauf" "$@"
}
run_make >"$m/first.out" 2>&1 || { cat "$m/first.out"; fail "make failed"; }
grep -Eq '^blink-328p +162 +- +0,5 %  ok$' "$m/first.out" &&
    grep -Eq '^blink-2560 +[0-9]+ +- +0,1 %  ok$' "$m/first.out" ||
    { cat "$m/first.out"; fail "no table of both targets in the make output"; }
for attempt in 1 2; do
    if run_make MAX=100 >"$m/over.out" 2>&1; then
        cat "$m/over.out"
        fail "make above the limit passed (attempt $attempt)"
    fi
    grep -q "Fehler: blink-328p: letzter Stand 162 Bytes ueberschreitet das Maximum 100 um 62 Bytes" \
        "$m/over.out" || { cat "$m/over.out"; fail "no limit message (attempt $attempt)"; }
done
[ "$(grep -c ', Byte, ' "$m/blink-328p.groesse.log")" -eq 3 ] &&
    [ "$(grep -c ', Byte, ' "$m/blink-2560.groesse.log")" -eq 3 ] ||
    fail "make: the logs do not hold three entries each"

# Static RAM from the target's own ELF file and the regions from the map
# its link writes: the build fails over RAM_MAX, and passes within it.
r="$work/ram"
mkdir -p "$r"
cat >"$r/CMakeLists.txt" <<EOT
cmake_minimum_required(VERSION 3.16)
project(ram C)
find_package(Murvelin 1.2 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
add_executable(mem $src/tests/data/elf/avr_memory.c)
set_target_properties(mem PROPERTIES SUFFIX .elf)
target_compile_options(mem PRIVATE -mmcu=atmega328p -Os)
target_link_options(mem PRIVATE -mmcu=atmega328p)
add_custom_command(TARGET mem POST_BUILD
  COMMAND \${CMAKE_OBJCOPY} -O ihex -R .eeprom \$<TARGET_FILE:mem> mem.hex
  VERBATIM)
murvelin_track(TARGET mem HEX mem.hex MAX 32K RAM_MAX \${RAM} MAP mem.map
               ZUWACHS 2% SIGNIFIKANT 0,25)
EOT
ram_build() { # RAM_MAX; the build's output in $r/build.out
    cmake -S "$r" -B "$r/build" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_TOOLCHAIN_FILE="$src/examples/avr-cmake/avr-gcc.cmake" \
        -DRAM="$1" >"$r/configure.out" 2>&1 ||
        { cat "$r/configure.out"; fail "configure with RAM_MAX failed"; }
    cmake --build "$r/build" --clean-first >"$r/build.out" 2>&1
}
if ram_build 256; then
    cat "$r/build.out"
    fail "a build over RAM_MAX passed"
fi
grep -q "Fehler: mem.ram_statisch: letzter Stand [0-9]* Bytes ueberschreitet das Maximum 256" \
    "$r/build.out" || { cat "$r/build.out"; fail "no RAM limit message"; }
grep -q '^elf = "/.*/mem.elf"$' "$r/build/murvelin.toml" &&
    grep -q '^linkerkarte = "mem.map"$' "$r/build/murvelin.toml" &&
    grep -q '^ram_max = "256"$' "$r/build/murvelin.toml" &&
    grep -q '^zuwachs = "2%"$' "$r/build/murvelin.toml" &&
    grep -q '^signifikant = "0,25"$' "$r/build/murvelin.toml" ||
    { cat "$r/build/murvelin.toml"; fail "murvelin.toml lacks the ELF keys or the growth rules"; }
# The flags' hash as documented: SHA-256 of the flags' lines, 16 digits;
# the target's -mmcu=atmega328p;-Os among them.
want=$(printf '%s\n' "" "" "" "" "-mmcu=atmega328p;-Os" "" | sha256sum | cut -c1-16)
grep -q "^flaggen_hash = \"$want\"$" "$r/build/murvelin.toml" ||
    { cat "$r/build/murvelin.toml"; fail "murvelin.toml lacks the flags' hash $want"; }
ram_build 2K || { cat "$r/build.out"; fail "a build within RAM_MAX failed"; }
for f in mem.groesse.log mem.ram_statisch.groesse.log mem.data.groesse.log \
    mem.symbole.tsv mem.fingerabdruck; do
    [ -s "$r/build/$f" ] || { ls "$r/build"; fail "no $f"; }
done

image() { # file, records, bytes each: a sound image from address 0
    awk -v n="$2" -v len="$3" 'BEGIN {
        for (i = 0; i < n; i++) {
            s = sprintf(":%02X%04X00", len, i * len)
            sum = len + int(i * len / 256) + (i * len) % 256
            for (j = 0; j < len; j++) s = s "00"
            printf "%s%02X\n", s, (256 - sum % 256) % 256
        }
        print ":00000001FF"
    }' >"$1"
}

# Projects of custom targets whose HEX files come from fixtures.
project() { # folder, calls after the two targets small and large
    mkdir -p "$1"
    image "$1/small.hex.in" 1 16
    image "$1/large.hex.in" 9 255
    cat >"$1/CMakeLists.txt" <<EOT
cmake_minimum_required(VERSION 3.16)
project(gate NONE)
find_package(Murvelin 1.2 REQUIRED)
foreach(t small large)
  add_custom_target(\${t} ALL)
  add_custom_command(TARGET \${t} POST_BUILD
    COMMAND \${CMAKE_COMMAND} -E copy \${CMAKE_SOURCE_DIR}/\${t}.hex.in \${t}.hex)
endforeach()
$2
EOT
}
configure_project() { # folder; output in folder/configure.out
    cmake -S "$1" -B "$1/build" -DCMAKE_PREFIX_PATH="$prefix" \
        >"$1/configure.out" 2>&1
}

# A HEX file that is not there fails the build, even with an old entry of
# a good size in the log.
p="$work/missing"
project "$p" 'murvelin_track(TARGET small HEX nix.hex MAX 1K)'
configure_project "$p" || { cat "$p/configure.out"; fail "configure failed"; }
echo "16, Byte, Tue Dec 22 14:22:44 2026" >"$p/build/small.groesse.log"
if cmake --build "$p/build" >"$p/build.out" 2>&1; then
    fail "a build without its HEX file passed"
fi
grep -q "murvelin-verlauf: HEX-Datei nix.hex: Datei oder Verzeichnis nicht vorhanden" \
    "$p/build.out" || { cat "$p/build.out"; fail "no message for the HEX file"; }
[ "$(cat "$p/build/small.groesse.log")" = "16, Byte, Tue Dec 22 14:22:44 2026" ] ||
    fail "the log changed"

# Two targets, each with its own log, built together 30 times: the one
# over its maximum fails every time, the other is recorded every time.
p="$work/parallel"
project "$p" 'murvelin_track(TARGET small HEX small.hex MAX 1K)
murvelin_track(TARGET large HEX large.hex MAX 1K SVG "a;b c'"'"'d\$e.svg")'
configure_project "$p" || { cat "$p/configure.out"; fail "configure failed"; }
i=0 failed=0
while [ $i -lt 30 ]; do
    if cmake --build "$p/build" --parallel 4 -- -k >"$p/build.out" 2>&1; then
        :
    else
        failed=$((failed + 1))
    fi
    grep -q "Fehler: letzter Stand 2295 Bytes ueberschreitet das Maximum 1024" \
        "$p/build.out" || { cat "$p/build.out"; fail "build $i: no limit message"; }
    i=$((i + 1))
done
[ $failed -eq 30 ] || fail "the over-size target failed $failed of 30 builds"
[ "$(grep -c '^16, Byte, ' "$p/build/small.groesse.log")" -eq 30 ] ||
    fail "the small target's log does not hold 30 entries"
[ "$(grep -c '^2295, Byte, ' "$p/build/large.groesse.log")" -eq 30 ] ||
    fail "the large target's log does not hold 30 entries"
grep -q '<svg' "$p/build/a;b c'd\$e.svg" || fail "no chart under its odd name"

# STAPEL: the compiler's stack files beside the objects, the worst case
# recorded by the gate as a target of its own, the same log lines as ever.
p="$work/stapel"
mkdir -p "$p"
cat >"$p/CMakeLists.txt" <<EOT
cmake_minimum_required(VERSION 3.16)
project(stapel C)
find_package(Murvelin 1.2 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
add_executable(blink $src/examples/blink.c)
set_target_properties(blink PROPERTIES SUFFIX .elf)
target_compile_options(blink PRIVATE -mmcu=atmega328p -Os)
target_link_options(blink PRIVATE -mmcu=atmega328p)
add_custom_command(TARGET blink POST_BUILD
  COMMAND \${CMAKE_OBJCOPY} -O ihex -R .eeprom \$<TARGET_FILE:blink> blink.hex
  VERBATIM)
murvelin_track(TARGET blink HEX blink.hex MAX 32K STAPEL)
EOT
cmake -S "$p" -B "$p/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_TOOLCHAIN_FILE="$src/examples/avr-cmake/avr-gcc.cmake" \
    >"$p/configure.out" 2>&1 || { cat "$p/configure.out"; fail "configure with STAPEL failed"; }
cmake --build "$p/build" >"$p/build.out" 2>&1 ||
    { cat "$p/build.out"; fail "the build with STAPEL failed"; }
grep -q '^aufrufe = "CMakeFiles/blink.dir"$' "$p/build/murvelin.toml" ||
    { cat "$p/build/murvelin.toml"; fail "murvelin.toml names no stack files"; }
find "$p/build/CMakeFiles/blink.dir" -name '*.su' | grep -q . ||
    fail "no stack file beside the object"
grep -q '^[0-9][0-9]*, Byte, ' "$p/build/blink.stapel.groesse.log" ||
    { cat "$p/build.out"; fail "the gate recorded no worst case"; }

# SPRACHE: the gate speaks English, the target file says so for the runs
# that read it, and the log is the same bytes as a German build writes.
p="$work/english"
project "$p" 'murvelin_track(TARGET large HEX large.hex MAX 1K SPRACHE en)'
configure_project "$p" || { cat "$p/configure.out"; fail "configure failed"; }
if cmake --build "$p/build" >"$p/build.out" 2>&1; then
    fail "the English build over its maximum passed"
fi
grep -q "error: last size 2295 bytes exceeds the maximum 1024" "$p/build.out" &&
    ! grep -q "ueberschreitet" "$p/build.out" ||
    { cat "$p/build.out"; fail "the English gate did not speak English"; }
grep -q '^sprache = "en"$' "$p/build/murvelin.toml" ||
    { cat "$p/build/murvelin.toml"; fail "murvelin.toml names no language"; }
grep -q '^2295, Byte, ' "$p/build/large.groesse.log" || fail "the log changed"

# Bad calls fail at configure time, with a clear message.
bad="$work/bad"
check_bad() {
    rm -rf "$bad"
    project "$bad" "$1"
    if configure_project "$bad"; then
        fail "$1 configured"
    fi
    grep -q "$2" "$bad/configure.out" ||
        { cat "$bad/configure.out"; fail "no message '$2'"; }
}
check_bad "murvelin_track(TARGET nix HEX a.hex)" "there is no target named 'nix'"
check_bad "murvelin_track(TARGET small LOG a.log)" "HEX is required"
check_bad "murvelin_track(TARGET small HEX a.hex LIMIT 3)" \
    "unknown argument(s): LIMIT;3"
check_bad "murvelin_track(TARGET small HEX a.hex WARN 80)" "WARN needs MAX"
check_bad "murvelin_track(TARGET small HEX a.hex MAX 32KB)" \
    "MAX '32KB' is no size; give bytes as 32768"
check_bad "murvelin_track(TARGET small HEX a.hex MAX 0)" "MAX '0' is no size"
check_bad "murvelin_track(TARGET small HEX a.hex MAX 18446744073709551616)" \
    "MAX '18446744073709551616' is no size"
check_bad "murvelin_track(TARGET small HEX a.hex MAX 0x40000000000000K)" \
    "MAX '0x40000000000000K' is no size"
check_bad "murvelin_track(TARGET small HEX a.hex MAX 32K WARN 101)" \
    "WARN '101' is no percent"
check_bad "murvelin_track(TARGET small HEX a.hex RAM_MAX 2KB)" \
    "RAM_MAX '2KB' is no size"
check_bad "murvelin_track(TARGET small HEX a.hex RAM_MAX 2K)" \
    "'small' links no ELF file itself; name it with ELF <file>"
check_bad "murvelin_track(TARGET small HEX a.hex ZUWACHS 1K%)" \
    "ZUWACHS '1K%' is no limit"
check_bad "murvelin_track(TARGET small HEX a.hex SIGNIFIKANT 0,5%)" \
    "SIGNIFIKANT '0,5%' is no percent"
check_bad "murvelin_track(TARGET small HEX a.hex STAPEL)" \
    "'small' links no ELF file itself; name it with ELF <file>"
check_bad "murvelin_track(TARGET small HEX a.hex SPRACHE fr)" \
    "SPRACHE is de or en, not 'fr'"
check_bad "murvelin_track(TARGET small HEX s.hex SPRACHE en)
murvelin_track(TARGET large HEX l.hex SPRACHE de)" \
    "SPRACHE de for 'large', but en before: one language a build"
check_bad "murvelin_track(TARGET small HEX s.hex LOG fw.log)
murvelin_track(TARGET large HEX l.hex LOG ./fw.log)" \
    "targets 'small' and 'large' share the LOG"
# A log outside the build folder has no place in a base folder: the target
# is gated, and left out of the target file, said.
p="$work/outside"
project "$p" 'murvelin_track(TARGET small HEX small.hex LOG ${CMAKE_SOURCE_DIR}/small.groesse.log)
murvelin_track(TARGET large HEX large.hex)'
configure_project "$p" || { cat "$p/configure.out"; fail "a LOG outside the build failed"; }
grep -q "murvelin_track: the LOG of 'small'" "$p/configure.out" &&
    ! grep -q 'ziel."small"' "$p/build/murvelin.toml" &&
    grep -q 'ziel."large"' "$p/build/murvelin.toml" ||
    { cat "$p/configure.out" "$p/build/murvelin.toml"; fail "a LOG outside the build folder is in murvelin.toml"; }
# The largest sizes still configure.
p="$work/largest"
project "$p" 'murvelin_track(TARGET small HEX small.hex MAX 18446744073709551615 WARN 100)
murvelin_track(TARGET large HEX large.hex MAX 0x3FFFFFFFFFFFFFK WARN 0)'
configure_project "$p" || { cat "$p/configure.out"; fail "the largest sizes failed"; }
echo "track_test: passed"
