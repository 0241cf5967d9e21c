#!/bin/sh
# The plug-in kit as a plug-in author uses it: `cmake --install` of the build tree into a
# scratch prefix, the example project installed with the kit (EXAMPLE_DIR under the prefix,
# examples/greeting/ of the source) copied out and configured and built with
# find_package(SemaphoreTools) from that prefix, then run under the installed bbshost and from
# the shell. Then the same example built without CMake, by its Makefile: the compiler alone
# with the flags of `pkg-config --cflags --libs semaphore-tools-module-frame`, run the same way.
#
# usage: check_plugin_kit.sh CMAKE BUILD_DIR EXAMPLE_DIR GENERATOR CXX_COMPILER READELF
#                            LIBDIR [PKG_CONFIG [MAKE]]
#   EXAMPLE_DIR, LIBDIR: the kit's example and library directory under the prefix (LIBDIR: lib,
#   or lib/<multiarch>)
set -u

if [ $# -lt 7 ] || [ $# -gt 9 ]; then
    echo "usage: $0 CMAKE BUILD_DIR EXAMPLE_DIR GENERATOR CXX_COMPILER READELF LIBDIR [PKG_CONFIG [MAKE]]" >&2
    exit 2
fi
cmake=$1 build_dir=$2 example=$3 generator=$4 cxx=$5 readelf=$6 libdir=$7 pkg_config=${8:-}
make=${9:-}
case $pkg_config in *-NOTFOUND) pkg_config= ;; esac
case $make in *-NOTFOUND) make= ;; esac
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
[ -d "$prefix/$example" ] || { fail "the kit has no example in $example"; exit 1; }
# The installed example copied out, as its reader would (the documentation may be read-only).
source=$scratch/greeting
cp -R "$prefix/$example" "$source"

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

# Without CMake: the example's Makefile, the compiler and pkg-config alone.
if [ -n "$pkg_config" ] && [ -n "$make" ]; then
    step make.log env PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" "$make" -C "$source" \
        CXX="$cxx" PKG_CONFIG="$pkg_config"
    check_module "$source/greeting.so" "built with make and pkg-config"
    built_too=", and built with make and pkg-config the same"
else
    built_too=" (pkg-config or make is not installed: the build without CMake left out)"
fi

if [ "$failed" -eq 0 ]; then
    echo "kit installed into $prefix; greeting.so built against it, greeted three times under the installed bbshost, and printed its banner from the shell$built_too"
fi
exit $failed
