#!/bin/sh
# Builds the Debian packages from the build tree into a scratch directory and checks them as a
# distribution would: the expected packages and nothing else, lintian with no error and no
# warning on any of them, and a debug-symbol package that holds, under each program's build ID,
# the debug information that the main package's programs no longer carry. Exits 77 (skipped)
# when lintian is not installed.
#
# usage: check_packages.sh CPACK BUILD_DIR READELF PACKAGE...
#   PACKAGE: the file names expected, e.g. semaphore-tools_1.0.0_amd64.deb
set -u

if [ $# -lt 4 ]; then
    echo "usage: $0 CPACK BUILD_DIR READELF PACKAGE..." >&2
    exit 2
fi
cpack=$1 build_dir=$2 readelf=$3
shift 3
if ! command -v lintian > /dev/null 2>&1; then
    echo "lintian is not installed: skipped"
    exit 77
fi
scratch=$(mktemp -d /tmp/packages_XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failed=0

if ! "$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "cpack failed"
    exit 1
fi
# A failing step after the packages are made does not fail cpack: look for its report.
if grep -q "CMake Error" "$scratch/cpack.log"; then
    cat "$scratch/cpack.log"
    echo "cpack reported an error"
    failed=1
fi

made=$(cd "$scratch/out" && ls -1 -- *.deb *.ddeb 2> /dev/null | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$made" != "$expected" ]; then
    echo "packages made:"; echo "$made"
    echo "packages expected:"; echo "$expected"
    failed=1
fi

# lintian refuses to run as root only with a warning on standard error; its findings are on
# standard output.
if ! (cd "$scratch/out" && lintian --fail-on error,warning -- *.deb $(ls -- *.ddeb 2> /dev/null)) > "$scratch/lintian.log" 2>&1; then
    cat "$scratch/lintian.log"
    echo "lintian reports errors or warnings"
    failed=1
fi
if grep -E '^[EW]: ' "$scratch/lintian.log"; then
    failed=1
fi

# Every program and module of a main package: stripped of its debug information, which the
# debug-symbol package holds under its build ID.
for deb in "$scratch/out"/*.deb; do
    name=$(basename "$deb" | sed 's/_.*//')
    ddeb=$(ls "$scratch/out/$name-dbgsym_"*.ddeb 2> /dev/null | head -n 1)
    mkdir -p "$scratch/tree/$name"
    dpkg-deb -x "$deb" "$scratch/tree/$name"
    [ -n "$ddeb" ] && mkdir -p "$scratch/tree/$name-dbgsym" && dpkg-deb -x "$ddeb" "$scratch/tree/$name-dbgsym"
    for file in $(find "$scratch/tree/$name" -type f); do
        # ELF programs and modules only: not archives (the kit's static library keeps its debug
        # information for the plug-ins linked with it), not object files.
        [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = "7f454c46" ] || continue
        [ "$("$readelf" -h "$file" | awk '/Type:/ { print $2 }')" = "REL" ] && continue
        relative=${file#"$scratch/tree/$name"}
        if "$readelf" -SW "$file" | grep -q '\.debug_info'; then
            echo "$name: $relative still carries its debug information"
            failed=1
        fi
        id=$("$readelf" -n "$file" | awk '/Build ID:/ { print $3 }')
        debug="$scratch/tree/$name-dbgsym/usr/lib/debug/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-).debug"
        if [ -z "$ddeb" ] || [ ! -f "$debug" ] || ! "$readelf" -SW "$debug" 2> /dev/null | grep -q '\.debug_info'; then
            echo "$name: no debug information for $relative (build ID $id) in $name-dbgsym"
            failed=1
        else
            echo "$name: $relative stripped, its debug information in $name-dbgsym"
        fi
    done
done

if [ "$failed" -eq 0 ]; then
    echo "packages: $made"
    echo "lintian: no error, no warning"
fi
exit $failed
