#!/bin/sh
# InstalledTools.DebianPackage as root on a machine that lacks what the package build needs, as
# in a plain cmake build tree without debhelper and mandoc: it must skip and name what is
# missing, not fail. dpkg's database is made to lack them in a mount namespace of this test
# alone (a copy of the status file without debhelper and mandoc, bound over the real one); the
# machine itself is not changed.
#
# usage: check_package_test_skips.sh INSTALL_TESTS
set -u

if [ $# -ne 1 ]; then
    echo "usage: $0 INSTALL_TESTS" >&2
    exit 2
fi
tests=$1
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: not running as root (the test binds a file over /var/lib/dpkg/status in a mount namespace)"
    exit 77
fi
for program in unshare mount dpkg-checkbuilddeps; do
    if ! command -v "$program" > /dev/null 2>&1; then
        echo "skipped: $program is not installed"
        exit 77
    fi
done
scratch=$(mktemp -d /tmp/package_test_skips_XXXXXX)
trap 'rm -rf "$scratch"' EXIT

awk -v RS= -v ORS='\n\n' '!/^Package: (debhelper|mandoc)\n/' /var/lib/dpkg/status > "$scratch/status"
unshare --mount --propagation private sh -c '
    mount --bind "$1" /var/lib/dpkg/status || exit 1
    exec env -u SEMAPHORE_TOOLS_PACKAGES "$2" "--gtest_filter=InstalledTools/DebianPackage.*"' \
    sh "$scratch/status" "$tests" > "$scratch/out" 2>&1
status=$?

if grep -q 'is on this machine already' "$scratch/out"; then
    echo "skipped: $(grep -m1 'installation test skipped' "$scratch/out")"
    exit 77
fi
if [ "$status" -ne 0 ] || ! grep -q 'installation test skipped: .*debhelper' "$scratch/out"; then
    cat "$scratch/out"
    echo "FAILED: the package test, without debhelper, ended with $status and did not skip naming it"
    exit 1
fi
if grep -q mandoc "$scratch/out"; then
    cat "$scratch/out"
    echo "FAILED: the package test asks for mandoc, which a build without the tests does not need"
    exit 1
fi
grep -m1 'installation test skipped' "$scratch/out"
