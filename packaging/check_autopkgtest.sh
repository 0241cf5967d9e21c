#!/bin/sh
# Runs the package's autopkgtest (debian/tests/control) on the packages that build_packages.sh
# made, as Debian's CI runs it: autopkgtest takes the .changes (the source package and the
# binary packages built from it), installs the binary packages each test depends on, and runs
# the tests against the installed programs.
#
# The virtualisation server is null: the tests run on this machine itself, which autopkgtest
# changes (it installs the packages and the tests' dependencies). So this runs as root only,
# only when semaphore-tools is not installed already, under the lock that the package test
# (InstalledTools.DebianPackage) takes, and it removes and purges the packages afterwards.
#
# usage: check_autopkgtest.sh PACKAGE_DIR
set -u

if [ $# -ne 1 ]; then
    echo "usage: $0 PACKAGE_DIR" >&2
    exit 2
fi
dir=$(cd "$1" && pwd) || exit 2
if [ "$(id -u)" -ne 0 ]; then
    echo "$0: autopkgtest with the null server installs the packages into this machine: run as root" >&2
    exit 1
fi
if ! command -v autopkgtest > /dev/null 2>&1; then
    echo "$0: autopkgtest is not installed" >&2
    exit 1
fi
changes=$(ls "$dir"/*.changes 2> /dev/null)
if [ "$(echo "$changes" | grep -c .)" -ne 1 ]; then
    echo "not one .changes file in $dir: $changes" >&2
    exit 1
fi
packages="semaphore-tools semaphore-tools-dev"
for package in $packages; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2> /dev/null || true)
    if [ -n "$status" ] && [ "$status" != not-installed ] && [ "$status" != config-files ]; then
        echo "$0: $package is on this machine already ($status): the test would replace it" >&2
        exit 1
    fi
done
output=$(mktemp -d /tmp/autopkgtest-XXXXXX)

# The package test installs into this machine too: one at a time. The lock is held while the
# packages are installed, until they are purged again.
exec 9> /tmp/semaphore-tools-package-test.lock
flock 9
status=0
autopkgtest --output-dir "$output/out" "$changes" -- null > "$output/autopkgtest.log" 2>&1 ||
    status=$?
# shellcheck disable=SC2086 # the package names are words
dpkg --purge $packages > "$output/purge.log" 2>&1 || { cat "$output/purge.log"; status=1; }
flock -u 9

# The summary: one line per test and its result.
cat "$output/out/summary" 2> /dev/null
if [ "$status" -ne 0 ]; then
    tail -n 80 "$output/autopkgtest.log"
    echo "autopkgtest failed (exit status $status); the whole log is $output/autopkgtest.log"
    exit 1
fi
rm -rf "$output"
echo "autopkgtest: every test passed with the packages installed"
