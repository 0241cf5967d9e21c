#!/usr/bin/env bash
# Runs every benchmark of the project and writes the figures to BUILD/bench-results.txt:
#   1. vok on all files of a directory through one pattern vs GNU touch, 10,000 and 100,000 files
#   2. vok @listfile of 10,000 names vs xargs touch on the same names
#   3. system calls per touched existing file (strace, slope between 1 and 1,001 files)
#   4. bytes written to a terminal per result line once the window scrolls (pty, slope)
#   5. one run of a resident NODRIX in a host path of 10,000 files (Google Benchmark), and its
#      file-system system calls per run (strace, slope between 1,000 and 11,000 runs)
#
#   bench/run_all.sh [BUILD]        (default build/bench; configured with the bench preset)
#
# Needs hyperfine, strace, jq and GNU coreutils/findutils.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/bench}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target vok bbshost nodrix nodrix_bench pty_bytes >/dev/null

vok="$build/vok/vok"
results="$build/bench-results.txt"
json="$build/bench-json"
mkdir -p "$json"
work=$(mktemp -d /tmp/vok-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export TZ=UTC
epoch=$(date +%s)

say() { echo "$*" | tee -a "$results"; }
: >"$results"
say "# Benchmarks $(date -u +%Y-%m-%dT%H:%M:%SZ)"
say "machine: $(nproc) cores, $(uname -sr), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
say "file system of the scratch directory: $(df -T "$work" | awk 'NR==2 {print $2}')"
say

# Files F0000001.TXT ... in a directory of 8.3 name.
make_files() {  # DIR COUNT
  mkdir -p "$1"
  (cd "$1" && seq -f 'F%07g.TXT' 1 "$2" | xargs touch)
}
mean() { jq -r ".results[$2].mean" "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
per_file_us() { awk -v t="$1" -v n="$2" 'BEGIN { printf "%.2f", t / n * 1e6 }'; }

cd "$work"
say "## 1. One pattern over a whole directory: vok 'DIR\\*.*' 0 > file vs find DIR -exec touch -d @EPOCH {} +"
declare -A vok_per_file
for count in 10000 100000; do
  dir="D$((count / 1000))K"
  make_files "$dir" "$count"
  runs=10; [ "$count" -ge 100000 ] && runs=5
  hyperfine --warmup 2 --runs "$runs" --export-json "$json/pattern-$count.json" \
    -n vok "$vok '$dir\\*.*' 0 > vok-out.txt" \
    -n touch "find $dir -maxdepth 1 -type f -exec touch -d @$epoch {} +" >/dev/null
  grep -c '^ OK =>' vok-out.txt | grep -qx "$count" || { echo "vok did not stamp $count files"; exit 1; }
  v=$(mean "$json/pattern-$count.json" 0); t=$(mean "$json/pattern-$count.json" 1)
  vok_per_file[$count]=$(per_file_us "$v" "$count")
  say "$count files: vok $(printf %.4f "$v") s, touch $(printf %.4f "$t") s, ratio vok/touch $(ratio "$v" "$t") (target <= 1.0); per file: vok ${vok_per_file[$count]} us, touch $(per_file_us "$t" "$count") us"
done
say "per-file cost of vok at 100,000 / at 10,000: $(ratio "${vok_per_file[100000]}" "${vok_per_file[10000]}") (target <= 1.2)"
say

say "## 2. A listfile of 10,000 names: vok @LIST.TXT 0 > file vs xargs touch -d @EPOCH < names"
seq -f 'D10K\F%07g.TXT' 1 10000 >LIST.TXT
seq -f 'D10K/F%07g.TXT' 1 10000 >names.txt
hyperfine --warmup 2 --runs 10 --export-json "$json/listfile.json" \
  -n vok "$vok @LIST.TXT 0 > vok-out.txt" \
  -n xargs "xargs touch -d @$epoch < names.txt" >/dev/null
grep -c '^ OK =>' vok-out.txt | grep -qx 10000 || { echo "vok did not stamp the listfile's files"; exit 1; }
v=$(mean "$json/listfile.json" 0); t=$(mean "$json/listfile.json" 1)
say "vok $(printf %.4f "$v") s, xargs touch $(printf %.4f "$t") s, ratio $(ratio "$v" "$t") (target <= 1.0)"
say

say "## 3. System calls per touched existing file (strace -f -c; slope between 1 and 1,001 files)"
make_files S1 1
make_files S1001 1001
# strace -c columns: % time, seconds, usecs/call, calls, [errors,] syscall.
total_calls() { awk '$NF == "total" { print $4 }' "$1"; }
strace -f -c -o strace-1.txt "$vok" 'S1\*.*' 0 >/dev/null
strace -f -c -o strace-1001.txt "$vok" 'S1001\*.*' 0 >/dev/null
c1=$(total_calls strace-1.txt); c1001=$(total_calls strace-1001.txt)
say "1 file: $c1 calls, 1,001 files: $c1001 calls: $(awk -v a="$c1" -v b="$c1001" 'BEGIN { printf "%.2f", (b - a) / 1000 }') calls per file (target <= 4)"
say "calls by kind for 1,001 files:"
awk 'NR > 2 && $1 ~ /^[0-9.]+$/ && $NF != "total" { print "  " $NF ": " $4 }' strace-1001.txt | sort -t: -k2 -nr | head -12 | tee -a "$results"
say

say "## 4. Bytes to the terminal per scrolled result line (80 x 25 pty, 12-character names, slope between 200 and 1,200 lines)"
make_files P200 200
make_files P1200 1200
b200=$(cd P200 && "$build/bench/pty_bytes" 80 25 "$vok" '*.TXT' 0 | awk '/^bytes/ { print $2 }')
b1200=$(cd P1200 && "$build/bench/pty_bytes" 80 25 "$vok" '*.TXT' 0 | awk '/^bytes/ { print $2 }')
say "200 lines: $b200 bytes, 1,200 lines: $b1200 bytes: $(awk -v a="$b200" -v b="$b1200" 'BEGIN { printf "%.1f", (b - a) / 1000 }') bytes per line (target <= 64)"
say

say "## 5. One run of a resident NODRIX, nothing present, host path of 10,000 files"
"$build/bench/nodrix_bench" --benchmark_min_time=2 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_out="$json/nodrix.json" \
  --benchmark_out_format=json >/dev/null
say "time per run: median $(jq -r '.benchmarks[] | select(.aggregate_name == "median") | .real_time' "$json/nodrix.json" | xargs printf %.2f) us (target <= 10)"
fs_calls() {  # file-system calls of an strace -c summary
  awk 'NR > 2 && $1 ~ /^[0-9.]+$/ && $NF ~ /^(newfstatat|fstatat64|stat|lstat|fstat|statx|open|openat|getdents64|unlink|unlinkat|access|faccessat|faccessat2|readlink|readlinkat|mkdir|rmdir|rename|renameat|utimensat)$/ { sum += $4 } END { print sum + 0 }' "$1"
}
strace -f -c -o nodrix-1000.txt "$build/bench/nodrix_bench" --events=1000 >/dev/null
strace -f -c -o nodrix-11000.txt "$build/bench/nodrix_bench" --events=11000 >/dev/null
f1=$(fs_calls nodrix-1000.txt); f2=$(fs_calls nodrix-11000.txt)
say "file-system calls: $f1 for 1,000 runs, $f2 for 11,000 runs: $(awk -v a="$f1" -v b="$f2" 'BEGIN { printf "%.2f", (b - a) / 10000 }') per run (target <= 3)"
say
say "hyperfine and Google Benchmark JSON: $json"
