#!/bin/bash
# Differential comparison of two versions of vok, bbshost and NODRIX.
#
# Builds each side once (the optimised, tests-off configuration of the `demo` preset, from
# `git archive` of a commit, or from a copy of a work tree) into /tmp/hdiff-builds, outside
# the repository, and runs the seeded case table tests/differential/cases.txt against both:
# every case in a fresh scratch directory, the same for both sides, with the same pinned DOS
# clock, time zone and environment (several zones and TZ unset, COLUMNS/LINES set, alone and
# unset, NO_COLOR, TERM; stdout a pipe, a file, /dev/full, closed or a pty). It compares exit
# codes, stdout and stderr bytes and every entry left in the scratch directory (hidden ones
# too: name, type, permissions, owner, size, modification time, link target, content), and prints
# a table of the cases that differ (what differs, a short diff) with totals.
#
# usage: tests/differential/compare_releases.sh [OPTIONS] A B
#   A, B          a commit (a hash, a branch, a tag) of this repository, or a work-tree
#                 directory (taken as it stands, uncommitted changes included)
#   --out DIR     where to write report.txt, cases-expanded.txt and details/ID.txt (full
#                 outputs of both sides for each differing case); default
#                 /tmp/hdiff-report-A-B
#   --seed N      the seed of the table's draws (default 1); the same seed gives the same cases
#   --jobs N      cases run at once (default: cores - 1, at most 12)
#   --only ID...  only these cases (a template id runs all its variants); must come last
#   --all-details write details/ID.txt for every case
#   --builds DIR  the build cache (default /tmp/hdiff-builds); --scratch DIR the scratch root
#                 (default /tmp/hdiff-scratch: one comparison at a time uses it; give one on
#                 another file system, /dev/shm/hdiff-scratch for tmpfs, to run the cases there)
#
# Exit code: 0 no case differs, 1 some differ, 2 a bad command line or a failed build.
# Not run by CI. The whole table (about 2,400 cases) takes about a minute with 12 jobs, plus
# 15 to 60 s for each side that is not built yet. Comparing a commit with itself must show no
# difference: that is how the runner's own determinism is checked.
#
# Normalised, and only this: the scratch path and the build directory are written $SCRATCH
# and $BUILD (both are the same for the two sides anyway); the name of a private file of the
# DOS layer (a dot and eight random characters) is written '.<private>'; a modification time
# that falls inside the run's own wall-clock span (a log the host appended to, a directory that
# gained an entry: the real clock, not the pinned one) is written '<time of the run>'.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(git -C "$here" rev-parse --show-toplevel)
out="" seed=1 jobs="" builds=/tmp/hdiff-builds scratch=/tmp/hdiff-scratch all=() only=()
sides=()
usage() { sed -n '/^# usage:/,/^# Exit code/p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
    case $1 in
        --out) out=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --builds) builds=$2; shift 2 ;;
        --scratch) scratch=$2; shift 2 ;;
        --all-details) all=(--all-details); shift ;;
        --only) shift; only=(--only "$@"); break ;;
        -h|--help) usage ;;
        -*) echo "compare_releases.sh: unknown option $1" >&2; usage ;;
        *) sides+=("$1"); shift ;;
    esac
done
[ ${#sides[@]} -eq 2 ] || usage

label() {
    if [ -d "$1" ]; then
        echo "work tree $(cd "$1" && pwd) (as it stands; HEAD $(git -C "$1" rev-parse --short=12 HEAD 2>/dev/null || echo '?'))"
    else
        echo "$1 = commit $(git -C "$repo" rev-parse --short=12 "$1^{commit}")"
    fi
}
name_of() { if [ -d "$1" ]; then basename "$(cd "$1" && pwd)"; else echo "$1"; fi | tr '/' '_'; }

label_a=$(label "${sides[0]}") label_b=$(label "${sides[1]}")
out=${out:-/tmp/hdiff-report-$(name_of "${sides[0]}")-$(name_of "${sides[1]}")}
echo "building A: $label_a" >&2
build_a=$("$here/build_side.sh" "$repo" "${sides[0]}" "$builds") || exit 2
echo "building B: $label_b" >&2
build_b=$("$here/build_side.sh" "$repo" "${sides[1]}" "$builds") || exit 2
rm -rf "$out"
mkdir -p "$out"
status=0
python3 "$here/run_cases.py" "$build_a" "$build_b" --cases "$here/cases.txt" --seed "$seed" \
    ${jobs:+--jobs "$jobs"} --out "$out" --scratch "$scratch" --label-a "$label_a" \
    --label-b "$label_b" "${all[@]}" "${only[@]}" || status=$?
echo "report: $out/report.txt (details of each differing case in $out/details/)" >&2
exit $status
