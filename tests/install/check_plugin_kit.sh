#!/bin/sh
# The plug-in kit as a plug-in author uses it: `cmake --install` of the build tree into a
# scratch prefix, the example plug-in (kit_plugin/) configured and built out of tree with
# find_package(SemaphoreTools) from that prefix, then run under the installed bbshost and from
# the shell. Then the same plug-in built without CMake, by the compiler alone with the flags of
# `pkg-config --cflags --libs semaphore-tools-module-frame`, and run the same way.
#
# usage: check_plugin_kit.sh CMAKE BUILD_DIR KIT_PLUGIN_SOURCE GENERATOR CXX_COMPILER READELF
#                            LIBDIR [PKG_CONFIG]
#   LIBDIR: the kit's library directory under the prefix (lib, or lib/<multiarch>)
set -u

if [ $# -lt 7 ] || [ $# -gt 8 ]; then
    echo "usage: $0 CMAKE BUILD_DIR KIT_PLUGIN_SOURCE GENERATOR CXX_COMPILER READELF LIBDIR [PKG_CONFIG]" >&2
    exit 2
fi
cmake=$1 build_dir=$2 source=$3 generator=$4 cxx=$5 readelf=$6 libdir=$7 pkg_config=${8:-}
case $pkg_config in *-NOTFOUND) pkg_config= ;; esac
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
            "$libdir/cmake/SemaphoreTools/SemaphoreToolsConfig.cmake" \
            "$libdir/pkgconfig/semaphore-tools-module-frame.pc"; do
    [ -f "$prefix/$file" ] || fail "the kit has no $file"
done

step configure.log "$cmake" -S "$source" -B "$scratch/build" -G "$generator" \
    "-DCMAKE_CXX_COMPILER=$cxx" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_PREFIX_PATH=$prefix"
found=$(sed -n 's/^SemaphoreTools_DIR:[A-Z]*=//p' "$scratch/build/CMakeCache.txt")
[ "$found" = "$prefix/$libdir/cmake/SemaphoreTools" ] || fail "find_package took the kit from $found"
step build.log "$cmake" --build "$scratch/build"
module=$scratch/build/greeting.so
[ -f "$module" ] || { fail "no greeting.so built"; exit 1; }

# check_module MODULE HOW: the module's only export is its entry, as add_plugin_module and the
# pkg-config flags promise; under the installed bbshost it greets three times with the configured
# text and keeps its counter, being resident; run from the shell it prints the banner, ends with 1.
check_module() {
    module=$1 how=$2
    exports=$("$readelf" --dyn-syms -W "$module" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $5 != "LOCAL" && $4 != "NOTYPE" && $4 != "SECTION" { print $8 }' | sort -u)
    [ "$exports" = "bbs_module_entry" ] || fail "$how: exports: $exports"

    rm -rf "$scratch/bbs" "$scratch/host.log"
    mkdir "$scratch/bbs"
    printf '[GREETING]\nGreeting = Good evening\n' > "$scratch/bbs.ini"
    DOS_CLOCK="2026-12-22 10:00:00" TZ=UTC "$prefix/bin/bbshost" --module "$module" \
        --path "$scratch/bbs/" --caller "Jane Roe" --config "$scratch/bbs.ini" --log "$scratch/host.log" \
        --runs 3 --every 1 > "$scratch/session.out" 2> "$scratch/session.err"
    status=$?
    [ "$status" -eq 0 ] || { cat "$scratch/session.err"; fail "$how: bbshost ended with $status"; }
    greetings=$(grep -c '^Good evening, Jane Roe!' "$scratch/session.out")
    [ "$greetings" -eq 3 ] || { cat "$scratch/session.out"; fail "$how: $greetings greetings, not 3"; }
    grep -q '^runs: 3$' "$scratch/session.out" || fail "$how: not three runs"
    logged=$(sed 's/^[0-9-]* [0-9:]* //' "$scratch/host.log")
    expected='[GREETING] greeted Jane Roe, run 1, 1 argument(s)
[GREETING] greeted Jane Roe, run 2, 1 argument(s)
[GREETING] greeted Jane Roe, run 3, 1 argument(s)'
    [ "$logged" = "$expected" ] || { echo "log:"; echo "$logged"; fail "$how: log lines differ"; }

    banner=$("$module")
    status=$?
    [ "$status" -eq 1 ] || fail "$how: the module run from the shell ended with $status"
    [ "$banner" = "ProBoard SDK 2.01" ] || fail "$how: the module run from the shell printed: $banner"
}
check_module "$module" "built with CMake"

# Without CMake: the compiler and pkg-config alone.
if [ -n "$pkg_config" ]; then
    pc_path=$prefix/$libdir/pkgconfig
    cflags=$(PKG_CONFIG_PATH=$pc_path "$pkg_config" --cflags semaphore-tools-module-frame) ||
        fail "pkg-config --cflags failed"
    libs=$(PKG_CONFIG_PATH=$pc_path "$pkg_config" --libs semaphore-tools-module-frame) ||
        fail "pkg-config --libs failed"
    mkdir "$scratch/plain"
    # shellcheck disable=SC2086 # the flags are words
    step plain.log "$cxx" $cflags -c "$source/greeting.cpp" -o "$scratch/plain/greeting.o"
    # shellcheck disable=SC2086
    step plain-link.log "$cxx" -o "$scratch/plain/greeting.so" "$scratch/plain/greeting.o" $libs
    check_module "$scratch/plain/greeting.so" "built with pkg-config"
    built_too=", and built with pkg-config the same"
else
    built_too=" (pkg-config is not installed: the build without CMake left out)"
fi

if [ "$failed" -eq 0 ]; then
    echo "kit installed into $prefix; greeting.so built against it, greeted three times under the installed bbshost, and printed its banner from the shell$built_too"
fi
exit $failed
