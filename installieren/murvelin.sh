#!/bin/sh
# Murvelin for a CI job, built from the action's own checkout.
#
#   murvelin.sh schluessel SOURCE  the cache key: version, sources, system
#   murvelin.sh bauen SOURCE PREFIX  build and install into PREFIX unless
#                                    the cache brought it; PATH and
#                                    CMAKE_PREFIX_PATH for the later steps
set -eu
what=$1 src=$2
packages="cmake g++ libtomlplusplus-dev"
case $what in
schluessel)
    version=$(sed -n 's/^project(murvelin VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
    sources=$(cd "$src" && find CMakeLists.txt cmake src -type f | LC_ALL=C sort |
        xargs sha256sum | sha256sum | cut -c1-16)
    # A binary runs on the system it was built on: the job's image (GitLab
    # names it), the distribution and its C library, not the runner's
    # kind alone (ubuntu-22.04 and ubuntu-24.04 are both Linux X64).
    system=$({
        echo "${CI_JOB_IMAGE:-}"
        cat /etc/os-release 2>/dev/null || true
        getconf GNU_LIBC_VERSION 2>/dev/null || true
        uname -m
    } | sha256sum | cut -c1-8)
    echo "murvelin-$version-$sources-${RUNNER_OS:-Linux}-${RUNNER_ARCH:-X64}-$system"
    ;;
bauen)
    prefix=$3
    if [ -x "$prefix/bin/murvelin-verlauf" ]; then
        echo "Murvelin aus dem Cache: $prefix"
    else
        # Debian and Ubuntu runners (ubuntu-22.04, ubuntu-24.04): the
        # compiler, CMake and toml++ from the system's packages; as root
        # (a container job) without sudo, which such images seldom have.
        if command -v apt-get >/dev/null 2>&1; then
            if [ "$(id -u)" -eq 0 ]; then
                apt-get update -q
                # shellcheck disable=SC2086 # one word a package
                apt-get install -y -q --no-install-recommends $packages
            elif command -v sudo >/dev/null 2>&1; then
                sudo apt-get update -q
                # shellcheck disable=SC2086
                sudo apt-get install -y -q --no-install-recommends $packages
            else
                echo "murvelin.sh: weder root noch sudo: $packages muessen schon installiert sein" >&2
            fi
        fi
        if ! command -v cmake >/dev/null 2>&1; then
            echo "murvelin.sh: kein cmake; vor diesem Schritt $packages installieren (oder was das System so nennt)" >&2
            exit 2
        fi
        work=${RUNNER_TEMP:-/tmp}/murvelin-bau
        cmake -S "$src" -B "$work" -DCMAKE_BUILD_TYPE=Release \
            -DBUILD_TESTING=OFF >/dev/null
        cmake --build "$work" -j "$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)" >/dev/null
        cmake --install "$work" --prefix "$prefix" >/dev/null
    fi
    echo "$prefix/bin" >>"$GITHUB_PATH"
    echo "CMAKE_PREFIX_PATH=$prefix${CMAKE_PREFIX_PATH:+:$CMAKE_PREFIX_PATH}" >>"$GITHUB_ENV"
    ;;
*)
    echo "murvelin.sh: schluessel oder bauen, nicht $what" >&2
    exit 2
    ;;
esac
