#!/bin/bash
# Two builds of the bench preset against each other, interleaved so that a busy moment of the
# shared machine falls on both: vok's cost per stamped file (vok 'D10K\*.*' 0 over 10,000
# files, output to a file; bench/paired_runs alternates the two, 10 pairs after 2 warm-up
# pairs, and gives the ratio A / B of each pair) and one run of a resident NODRIX, nothing
# present, in a quiet host path of 10,000 files (each build's nodrix_bench, A B A B ..., ROUNDS
# rounds of Google Benchmark's median of 3). TZ=UTC.
#
# usage: bench/compare_builds.sh BUILD_A BUILD_B [ROUNDS]
#   BUILD_x: a build directory of the bench preset (vok/vok, bench/nodrix_bench,
#   bench/paired_runs; B's paired_runs does the timing)
set -eu

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 BUILD_A BUILD_B [ROUNDS]" >&2
    exit 2
fi
a=$(cd "$1" && pwd)
b=$(cd "$2" && pwd)
rounds=${3:-4}
for build in "$a" "$b"; do
    for program in vok/vok bench/nodrix_bench bench/paired_runs; do
        [ -x "$build/$program" ] || { echo "$0: $build/$program is missing" >&2; exit 2; }
    done
done
command -v jq > /dev/null || { echo "$0: jq is missing" >&2; exit 2; }
export TZ=UTC

work=$(mktemp -d /tmp/compare_builds_XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/D10K"
(cd "$work/D10K" && seq -f 'F%05g.TXT' 1 10000 | xargs touch)
# The listing is checked again while the directory changed less than two seconds ago.
sleep 3

echo "== vok per stamped file, 10,000 files (A: $a, B: $b)"
(cd "$work" && "$b/bench/paired_runs" 10 2 \
    "A|file:$work/a.txt|$a/vok/vok D10K\\*.* 0" "B|file:$work/b.txt|$b/vok/vok D10K\\*.* 0") \
    > "$work/pairs.txt"
cat "$work/pairs.txt"
awk '$1 == "a.median" || $1 == "b.median" { printf "%s per file: %.2f us\n", $1, $2 / 10000 * 1e6 }' \
    "$work/pairs.txt"

echo "== one resident NODRIX run (median of 3 per round, in microseconds)"
for round in $(seq 1 "$rounds"); do
    line="round $round:"
    for side in A B; do
        build=$a
        [ "$side" = B ] && build=$b
        "$build/bench/nodrix_bench" --benchmark_min_time=1 --benchmark_repetitions=3 \
            --benchmark_report_aggregates_only=true --benchmark_out="$work/n.json" \
            --benchmark_out_format=json > /dev/null 2> "$work/n.log"
        us=$(jq -r '.benchmarks[] | select(.aggregate_name == "median") | .real_time' "$work/n.json" |
            head -n 1 | xargs printf %.2f)
        line="$line $side $us"
    done
    echo "$line"
done
