#!/bin/sh
# Checks the packages that build_packages.sh made, as a distribution would: the source package
# and exactly the binary packages semaphore-tools, semaphore-tools-dev and
# semaphore-tools-dbgsym; lintian on the .changes (the source and every binary package) with no
# error and no warning, and every tag it reports at all (info, pedantic and experimental ones
# too) named in docs/install.md, which says why it stays; and every program and module of
# semaphore-tools stripped, its debug information in semaphore-tools-dbgsym under its build ID.
#
# Each lintian named runs: this machine's, and NEWER_LINTIAN when set (the command of another,
# such as the development release's that fetch_newer_lintian.sh fetches).
#
# usage: check_packages.sh PACKAGE_DIR
set -u

if [ $# -ne 1 ]; then
    echo "usage: $0 PACKAGE_DIR" >&2
    exit 2
fi
dir=$(cd "$1" && pwd) || exit 2
scratch=$(mktemp -d /tmp/packages_XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failed=0

changes=$(ls "$dir"/*.changes 2> /dev/null)
if [ "$(echo "$changes" | grep -c .)" -ne 1 ]; then
    echo "not one .changes file in $dir: $changes"
    exit 1
fi
version=$(sed -n 's/^Version: //p' "$changes")
architecture=$(dpkg --print-architecture)
made=$(cd "$dir" && ls -1 -- *.deb *.dsc *.tar.* 2> /dev/null | sort)
expected=$(printf '%s\n' "semaphore-tools_${version}_$architecture.deb" \
    "semaphore-tools-dev_${version}_$architecture.deb" \
    "semaphore-tools-dbgsym_${version}_$architecture.deb" \
    "semaphore-tools_$version.dsc" "semaphore-tools_$version.tar.xz" | sort)
if [ "$made" != "$expected" ]; then
    echo "packages made:"; echo "$made"
    echo "packages expected:"; echo "$expected"
    failed=1
fi

# Errors and warnings fail; every other tag shown must be one that docs/install.md explains
# (as `tag-name`). lintian warns on standard error when it runs as root; its findings are on
# standard output.
documented=$(cd "$(dirname "$0")/.." && pwd)/docs/install.md
check_lintian() {
    lintian=$1
    log=$scratch/lintian.log
    if ! lintian_version=$($lintian --version 2> /dev/null); then
        echo "$lintian does not run"
        failed=1
        return
    fi
    echo "$lintian_version --pedantic --display-info --display-experimental:"
    if ! $lintian --pedantic --display-info --display-experimental --fail-on error,warning "$changes" \
        > "$log" 2> "$scratch/lintian.err"; then
        cat "$scratch/lintian.err" "$log"
        echo "$lintian_version reports errors or warnings"
        failed=1
        return
    fi
    cat "$log"
    if grep -E '^[EW]: ' "$log" > /dev/null; then
        echo "$lintian_version reports errors or warnings"
        failed=1
    fi
    for tag in $(sed -n 's/^[EWIPX]: [^:]*: \([a-z0-9][a-z0-9+.-]*\).*/\1/p' "$log" | sort -u); do
        if ! grep -F -- "\`$tag\`" "$documented" > /dev/null; then
            echo "$lintian_version reports $tag, which docs/install.md does not explain"
            failed=1
        fi
    done
}
check_lintian lintian
if [ -n "${NEWER_LINTIAN:-}" ]; then
    check_lintian "$NEWER_LINTIAN"
fi

# Every program and module: stripped of its debug information, which the debug-symbol package
# holds under its build ID.
mkdir "$scratch/main" "$scratch/debug"
dpkg-deb -x "$dir/semaphore-tools_${version}_$architecture.deb" "$scratch/main" || failed=1
dpkg-deb -x "$dir/semaphore-tools-dbgsym_${version}_$architecture.deb" "$scratch/debug" || failed=1
for file in $(find "$scratch/main" -type f); do
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = "7f454c46" ] || continue
    relative=${file#"$scratch/main"}
    if readelf -SW "$file" | grep -q '\.debug_info'; then
        echo "$relative still carries its debug information"
        failed=1
    fi
    id=$(readelf -n "$file" | awk '/Build ID:/ { print $3 }')
    debug="$scratch/debug/usr/lib/debug/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-).debug"
    if [ ! -f "$debug" ] || ! readelf -SW "$debug" 2> /dev/null | grep -q '\.debug_info'; then
        echo "no debug information for $relative (build ID $id) in semaphore-tools-dbgsym"
        failed=1
    else
        echo "$relative stripped, its debug information in semaphore-tools-dbgsym"
    fi
done

if [ "$failed" -eq 0 ]; then
    echo "packages: $(echo "$made" | tr '\n' ' ')"
    echo "lintian: no error, no warning, every other tag explained in docs/install.md"
fi
exit $failed
