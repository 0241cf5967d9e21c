#!/bin/sh
# Builds the Debian packages of a source tree as a distribution does: a clean copy of the tree
# (the files git knows, as they are in the work tree; no build directory comes along), then
# `dpkg-buildpackage -us -uc` in the copy, with as many jobs as there are processors unless
# DEB_BUILD_OPTIONS says parallel=N. What it makes (the .dsc and .tar.xz of the source package,
# the .deb files, the .buildinfo and the .changes) is moved into OUTPUT_DIR, with the build's
# whole output in OUTPUT_DIR/build.log; on failure its last lines are shown.
#
# DEB_BUILD_OPTIONS passes through: nocheck where the tests ran already. The copy is made under
# WORK_DIR (default: a scratch directory, removed at the end), as
# WORK_DIR/semaphore-tools-VERSION.
#
# usage: build_packages.sh OUTPUT_DIR [SOURCE_DIR [WORK_DIR]]
set -eu

if [ $# -lt 1 ] || [ $# -gt 3 ]; then
    echo "usage: $0 OUTPUT_DIR [SOURCE_DIR [WORK_DIR]]" >&2
    exit 2
fi
output=$1
source=${2:-$(dirname "$0")/..}
source=$(cd "$source" && pwd)
mkdir -p "$output"
output=$(cd "$output" && pwd)
if [ $# -eq 3 ]; then
    work=$3
    mkdir -p "$work"
    work=$(cd "$work" && pwd)
else
    work=$(mktemp -d /tmp/semaphore-tools-build-XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi

version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
tree=$work/semaphore-tools-$version
rm -rf "$tree"
mkdir -p "$tree"

# The files of the source, without what a build or an editor left beside them.
if git -C "$source" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 sh -c 'for f; do [ -e "$f" ] || [ -L "$f" ] && printf "%s\n" "$f"; done' sh |
        tar -c -f - --no-recursion -T -) | tar -x -f - -C "$tree"
else
    (cd "$source" && tar -c -f - --exclude=./build --exclude='./build-*' --exclude='./obj-*' \
        --exclude=./debian/tmp --exclude=./.git .) | tar -x -f - -C "$tree"
fi

log=$output/build.log
echo "building the packages of semaphore-tools $version in $tree (log: $log)"
if ! (cd "$tree" && dpkg-buildpackage -us -uc --jobs-try=auto) > "$log" 2>&1; then
    # What a failing test printed stands where it ran, far above the log's end.
    grep -n -A 60 -E '\*\*\*(Failed|Timeout|Exception)' "$log" | head -n 400 >&2 || true
    tail -n 60 "$log"
    echo "dpkg-buildpackage failed: the whole log is $log" >&2
    exit 1
fi
for file in "$work"/semaphore-tools*_"$version"*; do
    [ -f "$file" ] && mv "$file" "$output/"
done
ls "$output"/*.changes > /dev/null
