#!/bin/sh
# Checks that the packages are reproducible: two builds of the same source, in different
# directories, at different times, under umask 022 and 002, in different time zones and under
# different locales (C.UTF-8, and French, whose translated tool output once changed the
# bytes), give byte-identical .deb files. Given the directory of a build made already (under
# umask 022, as CI makes it for its other checks), only the second build is made here.
#
# The French locale is the system's when it has one (locale-gen), else one made for this check
# alone with localedef (package locales) in the scratch directory and found through LOCPATH.
#
# usage: check_reproducible.sh [FIRST_PACKAGE_DIR]
#   DEB_BUILD_OPTIONS passes through to the builds made here (nocheck, or the tests run in them).
set -u

here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/.." && pwd)
scratch=$(mktemp -d /tmp/reproducible-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# The second build's locale: its messages translated (LANGUAGE too), its collation and its
# number formats French. A locale that cannot be had fails the check: it would vary nothing.
locale=fr_FR.UTF-8
if ! locale -a 2> /dev/null | grep -qix 'fr_FR\.utf-\{0,1\}8'; then
    if ! command -v localedef > /dev/null 2>&1; then
        echo "no locale $locale here and no localedef to make one (install the package locales)"
        exit 1
    fi
    mkdir "$scratch/locales"
    if ! localedef -i fr_FR -f UTF-8 "$scratch/locales/$locale" > "$scratch/localedef.log" 2>&1; then
        cat "$scratch/localedef.log"
        echo "localedef could not make the locale $locale"
        exit 1
    fi
    LOCPATH=$scratch/locales
    export LOCPATH
fi
if [ "$(LC_ALL=$locale locale charmap 2> /dev/null)" != UTF-8 ]; then
    echo "the locale $locale does not take effect here"
    exit 1
fi

if [ $# -ge 1 ]; then
    first=$(cd "$1" && pwd) || exit 2
else
    first=$scratch/first
    (umask 022 && TZ=UTC LC_ALL=C.UTF-8 LANGUAGE='' sh "$here/build_packages.sh" "$first" "$source" \
        "$scratch/a") || exit 1
fi
second=$scratch/second
# Another directory, of another depth and name, another umask, time zone and locale, and later.
echo "second build: umask 002, TZ=Pacific/Kiritimati, LC_ALL=$locale, a deeper directory"
(umask 002 && TZ=Pacific/Kiritimati LC_ALL=$locale LANGUAGE=fr sh "$here/build_packages.sh" \
    "$second" "$source" "$scratch/second-build/in/a/deeper/directory") || exit 1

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
