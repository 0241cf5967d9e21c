#!/bin/sh
# Checks that the packages are reproducible: two builds of the same source, in different
# directories, at different times, under umask 022 and 002 and in different time zones, give
# byte-identical .deb files. Given the directory of a build made already (under umask 022, as CI
# makes it for its other checks), only the second build is made here.
#
# usage: check_reproducible.sh [FIRST_PACKAGE_DIR]
#   DEB_BUILD_OPTIONS passes through to the build made here (nocheck, or the tests run in it).
set -u

here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/.." && pwd)
scratch=$(mktemp -d /tmp/reproducible-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

if [ $# -ge 1 ]; then
    first=$(cd "$1" && pwd) || exit 2
else
    first=$scratch/first
    (umask 022 && TZ=UTC sh "$here/build_packages.sh" "$first" "$source" "$scratch/a") || exit 1
fi
second=$scratch/second
# Another directory, of another depth and name, another umask and time zone, and later.
(umask 002 && TZ=Pacific/Kiritimati sh "$here/build_packages.sh" "$second" "$source" \
    "$scratch/second-build/in/a/deeper/directory") || exit 1

failed=0
count=0
for deb in "$first"/*.deb; do
    name=$(basename "$deb")
    count=$((count + 1))
    if [ ! -f "$second/$name" ]; then
        echo "$name: not made by the second build"
        failed=1
    elif cmp -s "$deb" "$second/$name"; then
        echo "$name: identical ($(sha256sum < "$deb" | cut -c1-16))"
    else
        echo "$name: the two builds differ"
        failed=1
        if command -v diffoscope > /dev/null 2>&1; then
            diffoscope --text - "$deb" "$second/$name" | head -n 80
        else
            mkdir -p "$scratch/x1/$name" "$scratch/x2/$name"
            dpkg-deb -R "$deb" "$scratch/x1/$name" && dpkg-deb -R "$second/$name" "$scratch/x2/$name"
            diff -rq "$scratch/x1/$name" "$scratch/x2/$name"
            dpkg-deb -c "$deb" > "$scratch/c1" && dpkg-deb -c "$second/$name" > "$scratch/c2"
            diff "$scratch/c1" "$scratch/c2" | head -n 20
        fi
    fi
done
[ "$count" -gt 0 ] || { echo "no .deb in $first"; failed=1; }
[ "$failed" -eq 0 ] && echo "reproducible: $count packages byte-identical across the two builds"
exit $failed
