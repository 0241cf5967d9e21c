#!/bin/bash
# Builds the three programs of one side of a comparison, once, outside any work tree.
#
# usage: build_side.sh REPO COMMIT-OR-DIR CACHE_DIR
#   Prints the build directory (holding vok/vok, platform/host/bbshost, nodrix/nodrix.so).
#   A commit is exported with `git archive` into CACHE_DIR/<12 hex digits of the commit>/src;
#   a directory (a work tree) is copied there as it stands, build/ and .git left out, under a
#   name made from a hash of its path and contents' listing. The build uses the cache variables
#   of the `demo` preset (optimised, tests off) in CACHE_DIR/<key>/build and is kept: a second
#   comparison of the same commit does not build again.
set -euo pipefail
repo=$1 side=$2 cache=$3
mkdir -p "$cache"
if [ -d "$side" ]; then
    side=$(cd "$side" && pwd)
    key=dir-$( (echo "$side"; cd "$side" && find . -path ./build -prune -o -path ./.git -prune -o \
        -type f -printf '%P %s %T@\n' | LC_ALL=C sort) | sha256sum | cut -c1-8)
else
    commit=$(git -C "$repo" rev-parse --verify --quiet "$side^{commit}") || {
        echo "build_side.sh: $side is neither a directory nor a commit of $repo" >&2; exit 2; }
    key=${commit:0:12}
fi
root=$cache/$key
if [ ! -f "$root/build/.built" ]; then
    rm -rf "$root"
    mkdir -p "$root/src"
    if [ -d "$side" ]; then
        (cd "$side" && tar --exclude=./build --exclude=./.git -cf - .) | tar -C "$root/src" -xf -
    else
        git -C "$repo" archive "$commit" | tar -C "$root/src" -xf -
    fi
    {
        cmake -S "$root/src" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DBUILD_TESTING=OFF &&
        cmake --build "$root/build" --target vok bbshost nodrix -- -j"${HDIFF_BUILD_JOBS:-6}"
    } > "$root/build.log" 2>&1 || { echo "build_side.sh: build of $side failed, see $root/build.log" >&2; exit 1; }
    for program in vok/vok platform/host/bbshost nodrix/nodrix.so; do
        [ -f "$root/build/$program" ] || { echo "build_side.sh: $root/build/$program missing" >&2; exit 1; }
    done
    echo "$side" > "$root/build/.built"
fi
echo "$root/build"
