#!/bin/bash
# Compares the system calls of two builds, call by call, on the same scenarios: vok over a
# 1,000-file pattern, over a listfile, on a name in a missing directory and on a missing name
# that it creates; bbshost running NODRIX for a quiet event (no semaphore) and for an event that
# logs the caller off (a fresh NODRIX.NOW). Each scenario runs in a fresh scratch directory of
# the same path for both builds, under `strace -ff` (every process of a run, in the order they
# were made); what differs from run to run whatever the code (addresses, times, ids, inode
# numbers, the build directory, the random part of private names) is masked before the
# sequences are compared, and so are the bytes each run wrote to its standard output and error.
# Prints one line per scenario and exits 1 when any differs; the sequences, the outputs and
# their differences stay in OUT_DIR.
#
# usage: tests/differential/strace_sequences.sh BUILD_A BUILD_B [OUT_DIR]
#   BUILD_x: a build directory holding vok/vok, platform/host/bbshost and nodrix/nodrix.so
set -eu

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 BUILD_A BUILD_B [OUT_DIR]" >&2
    exit 2
fi
build_a=$(cd "$1" && pwd)
build_b=$(cd "$2" && pwd)
out=${3:-$(mktemp -d /tmp/strace_sequences_XXXXXX)}
mkdir -p "$out"
command -v strace > /dev/null || { echo "$0: strace is missing" >&2; exit 2; }
for build in "$build_a" "$build_b"; do
    for program in vok/vok platform/host/bbshost nodrix/nodrix.so; do
        if [ ! -e "$build/$program" ]; then
            echo "$0: $build/$program is missing" >&2
            exit 2
        fi
    done
done

scratch=$(mktemp -d /tmp/strace_sequences_scratch_XXXXXX)
trap 'rm -rf "$scratch"' EXIT
work=$scratch/w
bin=$scratch/bin
clock='2027-01-04 08:00:00'

# Makes the scratch directory afresh for scenario $1.
prepare() {
    rm -rf "$work"
    mkdir -p "$work/D1K" "$work/bbs"
    case $1 in
        pattern)
            (cd "$work/D1K" && seq -f 'F%04g.TXT' 1 1000 | xargs touch -d '2026-12-01 10:00')
            ;;
        listfile)
            for i in 1 2 3 4 5; do : > "$work/L$i.TXT"; done
            printf 'L1.TXT\r\nL2.TXT\r\nD1K\\*.TXT\r\nL3.TXT\r\nNEW.TXT\r\n' > "$work/LIST.TXT"
            : > "$work/D1K/ONE.TXT"
            ;;
        quiet | logoff)
            printf '[NODRIX]\nLog = Yes\n' > "$work/bbs.ini"
            ;;
    esac
    # Every entry settles before the run: the DOS layer checks again a listing changed less
    # than two seconds ago, which depends on the moment, not on the code.
    touch -d '2026-12-01 10:00' "$work" "$work/D1K" "$work/bbs"
}

# Runs scenario $1 with build $2 under strace into the directory $3.
run() {
    local scenario=$1 build=$2 into=$3
    rm -rf "$into"
    mkdir -p "$into"
    prepare "$scenario"
    case $scenario in
        logoff)
            # Fresh for NODRIX: stamped at the pinned clock's minute, by the build's own vok.
            (cd "$work/bbs" && DOS_CLOCK=$clock "$build/vok/vok" NODRIX.NOW 0 > /dev/null)
            touch -d '2026-12-01 10:00' "$work/bbs"
            ;;
    esac
    # Both builds run from the same place, so that paths and their lengths are the same.
    rm -rf "$bin"
    mkdir -p "$bin/vok" "$bin/platform/host" "$bin/nodrix"
    cp "$build/vok/vok" "$bin/vok/"
    cp "$build/platform/host/bbshost" "$bin/platform/host/"
    cp "$build/nodrix/nodrix.so" "$bin/nodrix/"
    build=$bin
    local -a command
    case $scenario in
        pattern) command=("$build/vok/vok" 'D1K\*.*' 0) ;;
        listfile) command=("$build/vok/vok" '@LIST.TXT' 0) ;;
        missing) command=("$build/vok/vok" 'NOWHERE\X.TXT' 0) ;;
        creation) command=("$build/vok/vok" 'MADE.TXT' 5) ;;
        quiet | logoff)
            command=("$build/platform/host/bbshost" --module "$build/nodrix/nodrix.so"
                --path "$work/bbs/" --config "$work/bbs.ini" --log "$work/host.log" --runs 1)
            ;;
    esac
    (cd "$work" && DOS_CLOCK=$clock TZ=UTC strace -ff -qq -o "$into/trace" "${command[@]}" \
        < /dev/null > "$into/stdout" 2>&1) || true
    # One sequence: the processes in the order they were made (by id), each masked.
    local file
    for file in $(ls "$into" | grep '^trace\.' | sort -t. -k2 -n); do
        echo "== process"
        sed -E \
            -e "s#$bin#BUILD#g" \
            -e 's/"\\177ELF.*"\.\.\./"ELF".../' \
            -e 's/0x[0-9a-f]+/0xX/g' \
            -e 's/(tv_sec|tv_nsec|st_ino|st_dev|stx_ino|st_blocks|st_atime|st_mtime|st_ctime)=[0-9]+/\1=N/g' \
            -e 's/(getpid|gettid|getppid|set_tid_address|clone|clone3|fork|vfork)\((.*)\) += [0-9]+/\1(\2) = PID/' \
            -e "s#$scratch#SCRATCH#g" \
            -e 's/^wait4\([0-9]+(.*\)) = [0-9]+$/wait4(PID\1 = PID/' \
            -e 's/si_pid=[0-9]+/si_pid=PID/g' \
            -e 's/getrandom\("[^"]*"/getrandom("R"/' \
            -e 's/(kill|tgkill|pidfd_open|prlimit64)\([0-9]+/\1(PID/' \
            -e 's/\.([A-Za-z]+)-[0-9A-Za-z]{6,}/.\1-R/g' \
            -e 's/[0-9]{5,}/N/g' \
            "$into/$file"
    done > "$into/sequence"
}

status=0
for scenario in pattern listfile missing creation quiet logoff; do
    run "$scenario" "$build_a" "$out/$scenario/a"
    run "$scenario" "$build_b" "$out/$scenario/b"
    calls=$(grep -vc '^== process' "$out/$scenario/a/sequence" || true)
    bytes=$(wc -c < "$out/$scenario/a/stdout")
    if ! cmp -s "$out/$scenario/a/stdout" "$out/$scenario/b/stdout"; then
        echo "$scenario: OUTPUT DIFFERS ($out/$scenario/a/stdout, .../b/stdout)"
        status=1
    elif diff "$out/$scenario/a/sequence" "$out/$scenario/b/sequence" > "$out/$scenario/diff"; then
        echo "$scenario: identical ($calls calls, $bytes bytes of output)"
    else
        echo "$scenario: DIFFERENT ($(grep -c '^[<>]' "$out/$scenario/diff") lines; $out/$scenario/diff)"
        status=1
    fi
done
echo "sequences in $out"
exit $status
