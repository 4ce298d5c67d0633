#!/bin/sh
# murvelin_track() in a real firmware build: the AVR example against an
# installed Murvelin.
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

# Blanks in the build path: VERBATIM must quote the steps.
build="$work/avr build"
configure() {
    cmake -S "$src/examples/avr-cmake" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$src/examples/avr-cmake/avr-gcc.cmake" \
        -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$work/configure.out" 2>&1 ||
        { cat "$work/configure.out"; fail "configure failed"; }
}

configure
cmake --build "$build" >"$work/first.out" 2>&1 ||
    { cat "$work/first.out"; fail "first build failed"; }
cmake --build "$build" --clean-first >"$work/second.out" 2>&1 ||
    { cat "$work/second.out"; fail "second build failed"; }
grep -q "Das Hexfile belegt 162 Bytes Programmspeicher" "$work/second.out" ||
    fail "no size in the build output"
[ "$(grep -c ', Byte, ' "$build/usage.log")" -eq 2 ] ||
    fail "the log does not hold two entries"
grep -Eq '^ +2  [0-9-]+ [0-9:]+ +162 +0 +0,5 %$' "$work/second.out" ||
    { cat "$work/second.out"; fail "the second build does not show change 0"; }

# Above the maximum: the build fails with the message.
configure -DFLASH=100
if cmake --build "$build" --clean-first >"$work/over.out" 2>&1; then
    fail "a build above MAX passed"
fi
grep -q "Fehler: letzter Stand 162 Bytes ueberschreitet das Maximum 100 um 62 Bytes" \
    "$work/over.out" || { cat "$work/over.out"; fail "no limit message"; }

# Bad calls fail at configure time, with a clear message.
bad="$work/bad"
mkdir -p "$bad"
check_bad() {
    cat >"$bad/CMakeLists.txt" <<EOT
cmake_minimum_required(VERSION 3.16)
project(bad NONE)
find_package(Murvelin 1.1 REQUIRED)
add_custom_target(fw)
murvelin_track($1)
EOT
    if cmake -S "$bad" -B "$bad/build" -DCMAKE_PREFIX_PATH="$prefix" \
        >"$bad/out" 2>&1; then
        fail "murvelin_track($1) configured"
    fi
    grep -q "$2" "$bad/out" || { cat "$bad/out"; fail "no message '$2'"; }
    rm -rf "$bad/build"
}
check_bad "TARGET nix HEX a.hex LOG a.log" "there is no target named 'nix'"
check_bad "TARGET fw LOG a.log" "HEX is required"
check_bad "TARGET fw HEX a.hex LOG a.log LIMIT 3" "unknown argument(s): LIMIT;3"
check_bad "TARGET fw HEX a.hex LOG a.log WARN 80" "WARN needs MAX"
echo "track_test: passed"
