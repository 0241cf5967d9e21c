#!/bin/bash
# Follows one DOS delete through the code with gdb: bbshost runs NODRIX on a fresh tmp
# semaphore, which NODRIX deletes through the host's delete slot (the logoff event of
# strace_sequences.sh); every function of the DOS layer entered between the slot call and its
# return is listed by call depth, then the stops, files and returns (delete_walk.py says what
# each counts). The tree is built unoptimised (no inlining: each function a reader steps
# into is a stop) in BUILD_DIR.
#
# usage: tests/differential/delete_walk.sh SOURCE_TREE BUILD_DIR
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 SOURCE_TREE BUILD_DIR" >&2
    exit 2
fi
source_tree=$(cd "$1" && pwd)
build=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v gdb > /dev/null || { echo "$0: gdb is missing" >&2; exit 2; }

cmake -S "$source_tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS=-O0 > "$build.configure.log"
cmake --build "$build" -j4 --target vok bbshost nodrix > "$build.build.log"

scratch=$(mktemp -d /tmp/delete_walk_XXXXXX)
trap '[ -n "${KEEP_SCRATCH:-}" ] || rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bbs"
printf '[NODRIX]\nLog = Yes\n' > "$scratch/bbs.ini"
clock='2027-01-04 08:00:00'
# Fresh for NODRIX: stamped at the pinned clock's minute.
(cd "$scratch/bbs" && DOS_CLOCK=$clock "$build/vok/vok" NODRIX.NOW 0 > /dev/null)
touch -d '2026-12-01 10:00' "$scratch/bbs"

cd "$scratch"
DOS_CLOCK=$clock TZ=UTC gdb -q -batch -nx \
    -ex "file $build/platform/host/bbshost" \
    -ex "set args --module $build/nodrix/nodrix.so --path $scratch/bbs/ --config $scratch/bbs.ini --log $scratch/host.log --runs 1 < /dev/null > $scratch/out" \
    -x "$here/delete_walk.py" 2> "$scratch/gdb.err" | grep '^WALK' | sed 's/^WALK //'
if [ -e "$scratch/bbs/NODRIX.NOW" ]; then
    echo "$0: the semaphore was not deleted" >&2
    exit 1
fi
