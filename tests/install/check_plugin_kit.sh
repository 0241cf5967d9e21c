#!/bin/sh
# The plug-in kit as a plug-in author uses it: `cmake --install` of the build tree into a
# scratch prefix, the example plug-in (kit_plugin/) configured and built out of tree with
# find_package(SemaphoreTools) from that prefix, then run under the installed bbshost and from
# the shell.
#
# usage: check_plugin_kit.sh CMAKE BUILD_DIR KIT_PLUGIN_SOURCE GENERATOR CXX_COMPILER READELF
set -u

if [ $# -ne 6 ]; then
    echo "usage: $0 CMAKE BUILD_DIR KIT_PLUGIN_SOURCE GENERATOR CXX_COMPILER READELF" >&2
    exit 2
fi
cmake=$1 build_dir=$2 source=$3 generator=$4 cxx=$5 readelf=$6
scratch=$(mktemp -d /tmp/plugin_kit_XXXXXX)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failed=0

fail() {
    echo "FAILED: $1"
    failed=1
}

step() {  # step LOG COMMAND...: runs a command, shows its output when it fails
    log=$1
    shift
    if ! "$@" > "$scratch/$log" 2>&1; then
        cat "$scratch/$log"
        echo "FAILED: $*"
        exit 1
    fi
}

step install.log "$cmake" --install "$build_dir" --prefix "$prefix"
for file in include/semaphore-tools/platform/host/module/host_services.h \
            include/semaphore-tools/platform/host/plugin_abi.h \
            include/semaphore-tools/platform/host/log_conversions.h \
            lib/cmake/SemaphoreTools/SemaphoreToolsConfig.cmake; do
    [ -f "$prefix/$file" ] || fail "the kit has no $file"
done

step configure.log "$cmake" -S "$source" -B "$scratch/build" -G "$generator" \
    "-DCMAKE_CXX_COMPILER=$cxx" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_PREFIX_PATH=$prefix"
found=$(sed -n 's/^SemaphoreTools_DIR:[A-Z]*=//p' "$scratch/build/CMakeCache.txt")
[ "$found" = "$prefix/lib/cmake/SemaphoreTools" ] || fail "find_package took the kit from $found"
step build.log "$cmake" --build "$scratch/build"
module=$scratch/build/greeting.so
[ -f "$module" ] || { fail "no greeting.so built"; exit 1; }

# Its only export is the entry, as add_plugin_module promises.
exports=$("$readelf" --dyn-syms -W "$module" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $5 != "LOCAL" && $4 != "NOTYPE" && $4 != "SECTION" { print $8 }' | sort -u)
[ "$exports" = "bbs_module_entry" ] || fail "exports: $exports"

mkdir "$scratch/bbs"
printf '[GREETING]\nGreeting = Good evening\n' > "$scratch/bbs.ini"
DOS_CLOCK="2026-12-22 10:00:00" TZ=UTC "$prefix/bin/bbshost" --module "$module" \
    --path "$scratch/bbs/" --caller "Jane Roe" --config "$scratch/bbs.ini" --log "$scratch/host.log" \
    --runs 3 --every 1 > "$scratch/session.out" 2> "$scratch/session.err"
status=$?
[ "$status" -eq 0 ] || { cat "$scratch/session.err"; fail "bbshost ended with $status"; }
greetings=$(grep -c '^Good evening, Jane Roe!' "$scratch/session.out")
[ "$greetings" -eq 3 ] || { cat "$scratch/session.out"; fail "$greetings greetings, not 3"; }
grep -q '^runs: 3$' "$scratch/session.out" || fail "not three runs"
# Resident: the static counter lives on between the runs.
logged=$(sed 's/^[0-9-]* [0-9:]* //' "$scratch/host.log")
expected='[GREETING] greeted Jane Roe, run 1, 1 argument(s)
[GREETING] greeted Jane Roe, run 2, 1 argument(s)
[GREETING] greeted Jane Roe, run 3, 1 argument(s)'
[ "$logged" = "$expected" ] || { echo "log:"; echo "$logged"; fail "log lines differ"; }

# Run from the shell, the module prints the banner and ends with 1.
banner=$("$module")
status=$?
[ "$status" -eq 1 ] || fail "the module run from the shell ended with $status"
[ "$banner" = "ProBoard SDK 2.01" ] || fail "the module run from the shell printed: $banner"

if [ "$failed" -eq 0 ]; then
    echo "kit installed into $prefix; greeting.so built against it, greeted three times under the installed bbshost, and printed its banner from the shell"
fi
exit $failed
