#!/usr/bin/env bash
# Runs every benchmark of the project against its peer and writes the figures to
# BUILD/bench-results.txt. Each comparison runs once with TZ unset (the normal case: the C
# library then consults /etc/localtime) and once with TZ=UTC; the two commands of a comparison
# alternate in one run (bench/paired_runs), and each pair gives one ratio:
# Targets 1, 2 and 4 run on each file system of BENCH_FILE_SYSTEMS (default "disk tmpfs"): the
# scratch directory's own (disk: ext4 here), and a tmpfs that the script mounts for the run
# (sized for 1,000,000 files) and unmounts at its end; without the right to mount it is
# skipped, and the results say so.
#   1. vok 'DIR\*.*' 0 > file vs find DIR -type f -exec touch -d @EPOCH {} +, at each size of
#      BENCH_SIZES (default 10,000, 100,000 and 1,000,000 files), with the peak memory of both
#      and vok's peak memory per directory entry
#      and the kernel's own cost per file of the ways to stamp a file (bench/call_floor)
#   2. vok @LIST.TXT 0 > file (20,000 lines) vs xargs touch -d @EPOCH on the same names
#   3. vok ONE.TXT 0 vs touch -d @EPOCH ONE.TXT on one existing file, start-up included
#   4. system calls per stamped existing file (strace -f -c, slope between 1 and 1,001 files)
#   5. vok over 10,000 files drawn on an 80 x 25 pseudo terminal (read to its end) vs the same
#      run to a file; bytes to the terminal per scrolled result line (pty_bytes, slope)
#   7. creating 10,000 new names from a listfile: vok vs xargs touch, and vs the four calls that
#      make a name (call_floor --pass create); system calls per new name (strace)
#   8. vok's own work in instructions (callgrind): per file of a pattern and per result line
#   Targets 1, 2 and 7 also pair vok with its own system calls alone over the same files
#   (call_floor --pass: a process that makes only those calls), alternated in the same run.
#   6. one run of a resident NODRIX in a quiet host path of 10,000 files (Google Benchmark, the
#      worker's event step), and its file-system calls per run (strace, slope between 1,000 and
#      11,000 runs); the same through bbshost's worker process (sessions of 1 and 200,001 runs)
#
#   bench/run_all.sh [BUILD]        (default build/bench; configured with the bench preset)
#   BENCH_SIZES="10000 100000" bench/run_all.sh build/bench     (leave out the 1,000,000 files)
#   BENCH_BUILD_JOBS=N: parallel jobs of the build step (default 4: the machine may be shared)
#
# Each file set is made once per size and stamped again by every run. Needs strace, jq and GNU
# coreutils/findutils; about 7 to 10 minutes with the 1,000,000 files, 3 without. Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/bench}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
sizes=${BENCH_SIZES:-10000 100000 1000000}

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --parallel "${BENCH_BUILD_JOBS:-4}" --target vok bbshost nodrix nodrix_bench pty_bytes paired_runs call_floor start_floor start_floor_bare >/dev/null

vok="$build/vok/vok"
pair="$build/bench/paired_runs"
results="$build/bench-results.txt"
raw="$build/bench-raw"
rm -rf "$raw"
mkdir -p "$raw"
work=$(mktemp -d /tmp/vok-bench-XXXXXX)
tmpfs_dir="$work/tmpfs"
cleanup() {
  cd /
  if mountpoint -q "$tmpfs_dir" 2>/dev/null; then umount "$tmpfs_dir"; fi
  rm -rf "$work"
}
trap cleanup EXIT
epoch=$(date +%s)

say() { echo "$*" | tee -a "$results"; }
: >"$results"
say "# Benchmarks $(date -u +%Y-%m-%dT%H:%M:%SZ), git $(git -C "$root" rev-parse --short HEAD)"
say "machine: $(nproc) cores, $(uname -sr), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
say "file system of the scratch directory: $(df -T "$work" | awk 'NR==2 {print $2}')"
say "vok: $(file -b "$vok" | cut -d, -f1-2); shared libraries: $(ldd "$vok" | awk '/=>/ {print $1}' | tr '\n' ' ')"
say

# TZ unset, or TZ=UTC.
tz_modes="unset UTC"
with_tz() {  # MODE COMMAND...
  local mode=$1; shift
  if [ "$mode" = unset ]; then env -u TZ "$@"; else env TZ="$mode" "$@"; fi
}
# Files F0000001.TXT ... in a directory of 8.3 name. The DOS layer double-checks a listing of a
# directory changed less than two seconds before (file-system clocks may be coarse): the pause
# makes the set an ordinary quiet directory, as a real one is when vok is run on it.
make_files() {  # DIR COUNT
  mkdir -p "$1"
  (cd "$1" && seq -f 'F%07.0f.TXT' 1 "$2" | xargs touch)
  sleep 3
}
value() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }
# One line for a paired run: times, the ratios, the peak memory.
report_pair() {  # FILE LABEL
  local f=$1
  say "$2: $(value "$f" a.name) median $(value "$f" a.median) s, $(value "$f" b.name) median $(value "$f" b.median) s; ratio min $(value "$f" ratio.min) median $(value "$f" ratio.median) max $(value "$f" ratio.max) ($(value "$f" runs) pairs); peak $(value "$f" a.peak_kib) KiB vs $(value "$f" b.peak_kib) KiB"
}
# Median elapsed, user and system time per file of side a or b, in microseconds.
per_file() {  # FILE a|b COUNT
  awk -v e="$(value "$1" "$2.median")" -v u="$(value "$1" "$2.user_median")" -v s="$(value "$1" "$2.system_median")" -v n="$3" \
    'BEGIN { printf "%.2f, %.2f, %.2f us", e / n * 1e6, u / n * 1e6, s / n * 1e6 }'
}
# strace -c columns: % time, seconds, usecs/call, calls, [errors,] syscall.
total_calls() { awk '$NF == "total" { print $4 }' "$1"; }
# The calls per unit between two strace -c summaries, of 1 and of 1,001 units.
calls_per_unit() { awk -v a="$(total_calls "$1")" -v b="$(total_calls "$2")" 'BEGIN { printf "%.2f", (b - a) / 1000 }'; }
# The eight most frequent calls of an strace -c summary, one "  name: count" line each.
calls_by_kind() { awk 'NR > 2 && $1 ~ /^[0-9.]+$/ && $NF != "total" { print "  " $NF ": " $4 }' "$1" | sort -t: -k2 -nr | head -8 | tee -a "$results"; }
ok_lines() { grep -c '^ OK =>' "$1" || true; }
expect_ok() {  # FILE COUNT WHAT
  local got; got=$(ok_lines "$1")
  [ "$got" = "$2" ] || { echo "$3: $got of $2 files stamped" >&2; exit 1; }
}

# The directory each file system's runs take place in, or nothing when it cannot be had.
fs_dir() {  # disk|tmpfs
  case "$1" in
    disk) echo "$work/disk"; mkdir -p "$work/disk" ;;
    tmpfs)
      mkdir -p "$tmpfs_dir"
      # 10,000, 100,000 and 1,000,000 empty files, the 20,000 of the listfile and a few more: inodes.
      if mount -t tmpfs -o size=2g,nr_inodes=1300000,mode=0755 vok-bench "$tmpfs_dir" 2>"$work/mount.err"; then
        echo "$tmpfs_dir"
      fi ;;
  esac
}

for fsys in ${BENCH_FILE_SYSTEMS:-disk tmpfs}; do
dir_of_fs=$(fs_dir "$fsys")
if [ -z "$dir_of_fs" ]; then
  say "# $fsys: skipped, the tmpfs could not be mounted ($(cat "$work/mount.err" 2>/dev/null))"
  say
  continue
fi
cd "$dir_of_fs"
say "# File system: $fsys ($(df -T . | awk 'NR==2 {print $2}'), $dir_of_fs)"
say
say "## 1. One pattern over a whole directory: vok 'DIR\\*.*' 0 > file vs find DIR -maxdepth 1 -type f -exec touch -d @EPOCH {} + (target: ratio <= 0.9 at each size; memory per entry <= 64 bytes at 1,000,000)"
for count in $sizes; do
  dir="D$((count / 1000))K"
  make_files "$dir" "$count"
  runs=10 warmup=2
  [ "$count" -ge 100000 ] && runs=5 warmup=1
  [ "$count" -ge 1000000 ] && runs=3 warmup=1
  for tz in $tz_modes; do
    out="$raw/$fsys-pattern-$count-tz-$tz.txt"
    with_tz "$tz" "$pair" "$runs" "$warmup" \
      "vok|file:$work/vok-out.txt|$vok $dir\\*.* 0" \
      "find+touch|null|find $dir -maxdepth 1 -type f -exec touch -d @$epoch {} +" >"$out"
    expect_ok "$work/vok-out.txt" "$count" "pattern run"
    report_pair "$out" "$fsys, $count files, TZ $tz"
    say "  per file (elapsed, user, system): vok $(per_file "$out" a "$count"), find+touch $(per_file "$out" b "$count"); vok peak memory per directory entry $(awk -v k="$(value "$out" a.peak_kib)" -v n="$count" 'BEGIN { printf "%.0f", k * 1024 / n }') bytes"
    # Against its floor: the same calls alone (the directory read once, then the handle, the
    # look, the stamp and the close per file), as a process of their own, alternated with vok.
    out="$raw/$fsys-pattern-floor-$count-tz-$tz.txt"
    with_tz "$tz" "$pair" "$runs" "$warmup" \
      "vok|file:$work/vok-out.txt|$vok $dir\\*.* 0" \
      "floor|null|$build/bench/call_floor --pass pattern $dir $count" >"$out"
    report_pair "$out" "$fsys, $count files, TZ $tz, vok vs its own calls alone (target <= 1.10)"
    say "  per file (elapsed, user, system): vok $(per_file "$out" a "$count"), its calls alone $(per_file "$out" b "$count")"
  done
done
if [ -d D10K ]; then
  out="$raw/$fsys-close-range.txt"
  "$pair" 10 2 "close-range|null|$build/bench/call_floor --pass close-range D10K 10000" \
    "four-calls|null|$build/bench/call_floor --pass pattern D10K 10000" >"$out"
  report_pair "$out" "$fsys, 10,000 files: the pattern's calls with close_range per 64 handles vs with a close each"
fi
# How vok's cost per file grows with the directory (TZ unset), against the 10,000-file run.
if [ -f "$raw/$fsys-pattern-10000-tz-unset.txt" ]; then
  base=$(value "$raw/$fsys-pattern-10000-tz-unset.txt" a.median)
  for count in $sizes; do
    [ "$count" = 10000 ] && continue
    say "vok per file at $count / at 10000 files: $(awk -v t="$(value "$raw/$fsys-pattern-$count-tz-unset.txt" a.median)" -v n="$count" -v b="$base" 'BEGIN { printf "%.2f", (t / n) / (b / 10000) }') (TZ unset; earlier target <= 1.2)"
  done
fi
if [ -d D10K ]; then
  say "the kernel's share per file of each way to stamp the 10,000 files (call_floor, median of 5 rounds):"
  "$build/bench/call_floor" D10K 10000 5 | sed 's/^/  /' | tee -a "$results"
fi
say

say "## 2. A listfile of 20,000 names: vok @LIST.TXT 0 > file vs xargs -a names touch -d @EPOCH (target: ratio <= 1.0)"
make_files D20K 20000
seq -f 'D20K\F%07.0f.TXT' 1 20000 >LIST.TXT
seq -f 'D20K/F%07.0f.TXT' 1 20000 >names.txt
for tz in $tz_modes; do
  out="$raw/$fsys-listfile-tz-$tz.txt"
  with_tz "$tz" "$pair" 10 2 \
    "vok|file:$work/vok-out.txt|$vok @LIST.TXT 0" \
    "xargs+touch|null|xargs -a names.txt touch -d @$epoch" >"$out"
  expect_ok "$work/vok-out.txt" 20000 "listfile run"
  report_pair "$out" "$fsys, TZ $tz"
  say "  per name (elapsed, user, system): vok $(per_file "$out" a 20000), xargs+touch $(per_file "$out" b 20000)"
  out="$raw/$fsys-listfile-floor-tz-$tz.txt"
  with_tz "$tz" "$pair" 10 2 \
    "vok|file:$work/vok-out.txt|$vok @LIST.TXT 0" \
    "floor|null|$build/bench/call_floor --pass listfile D20K 20000" >"$out"
  report_pair "$out" "$fsys, TZ $tz, vok vs its own calls by path alone (target <= 1.15)"
  say "  per name (elapsed, user, system): vok $(per_file "$out" a 20000), its calls alone $(per_file "$out" b 20000)"
done
say

say "## 7. Creating 10,000 new names: vok @NEW.TXT 0 > file vs xargs -a names touch -d @EPOCH, and vs the four calls alone (O_TMPFILE open, stamp, linkat, close; target: <= 1.5 x xargs touch, <= 6 calls per name)"
mkdir -p NEW
seq -f 'NEW\F%07.0f.TXT' 1 10000 >NEW.TXT
seq -f 'NEW/F%07.0f.TXT' 1 10000 >newnames.txt
for tz in $tz_modes; do
  out="$raw/$fsys-create-tz-$tz.txt"
  PAIRED_RUNS_BEFORE="find NEW -mindepth 1 -delete" with_tz "$tz" "$pair" 10 2 \
    "vok|file:$work/vok-out.txt|$vok @NEW.TXT 0" \
    "xargs+touch|null|xargs -a newnames.txt touch -d @$epoch" >"$out"
  report_pair "$out" "$fsys, TZ $tz"
  say "  per name (elapsed, user, system): vok $(per_file "$out" a 10000), xargs+touch $(per_file "$out" b 10000)"
  out="$raw/$fsys-create-floor-tz-$tz.txt"
  PAIRED_RUNS_BEFORE="find NEW -mindepth 1 -delete" with_tz "$tz" "$pair" 10 2 \
    "vok|file:$work/vok-out.txt|$vok @NEW.TXT 0" \
    "floor|null|$build/bench/call_floor --pass create NEW 10000" >"$out"
  report_pair "$out" "$fsys, TZ $tz, vok vs the four calls alone"
  say "  per name (elapsed, user, system): vok $(per_file "$out" a 10000), the four calls $(per_file "$out" b 10000)"
done
find NEW -mindepth 1 -delete
head -n 1 NEW.TXT >NEW1.TXT
strace -f -c -o "$raw/$fsys-create-strace-1.txt" "$vok" @NEW1.TXT 0 >/dev/null
find NEW -mindepth 1 -delete
head -n 1001 NEW.TXT >NEW1001.TXT
strace -f -c -o "$raw/$fsys-create-strace-1001.txt" "$vok" @NEW1001.TXT 0 >/dev/null
say "system calls per new name (strace -f -c, 1 and 1,001 names): $(calls_per_unit "$raw/$fsys-create-strace-1.txt" "$raw/$fsys-create-strace-1001.txt"); by kind for 1,001 names:"
calls_by_kind "$raw/$fsys-create-strace-1001.txt"
find NEW -mindepth 1 -delete
say

say "## 4. System calls per stamped existing file (strace -f -c; slope between 1 and 1,001 files; target <= 4)"
make_files S1 1
make_files S1001 1001
for tz in $tz_modes; do
  with_tz "$tz" strace -f -c -o "$raw/$fsys-strace-1-tz-$tz.txt" "$vok" 'S1\*.*' 0 >/dev/null
  with_tz "$tz" strace -f -c -o "$raw/$fsys-strace-1001-tz-$tz.txt" "$vok" 'S1001\*.*' 0 >/dev/null
  c1=$(total_calls "$raw/$fsys-strace-1-tz-$tz.txt"); c1001=$(total_calls "$raw/$fsys-strace-1001-tz-$tz.txt")
  say "$fsys, TZ $tz: 1 file: $c1 calls, 1,001 files: $c1001 calls: $(calls_per_unit "$raw/$fsys-strace-1-tz-$tz.txt" "$raw/$fsys-strace-1001-tz-$tz.txt") calls per file; by kind for 1,001 files:"
  calls_by_kind "$raw/$fsys-strace-1001-tz-$tz.txt"
done
say
# Leave the file sets behind (a tmpfs gives its room back).
cd "$work"
rm -rf "$dir_of_fs"/*
done

mkdir -p "$work/disk"
cd "$work/disk"

say "## 3. One existing file, start-up included: vok ONE.TXT 0 vs touch -d @EPOCH ONE.TXT (target: ratio <= 0.9)"
touch ONE.TXT
for tz in $tz_modes; do
  out="$raw/one-file-tz-$tz.txt"
  with_tz "$tz" "$pair" 300 20 "vok|null|$vok ONE.TXT 0" "touch|null|touch -d @$epoch ONE.TXT" >"$out"
  report_pair "$out" "TZ $tz"
done
# The floor of a start-up with the shared C++ runtime: a program that does nothing.
out="$raw/one-file-start-floor.txt"
"$pair" 300 20 "start-floor|null|$build/bench/start_floor" "touch|null|touch -d @$epoch ONE.TXT" >"$out"
report_pair "$out" "an empty program linked with libstdc++ as vok is, vs touch"
out="$raw/one-file-start-floor-bare.txt"
"$pair" 300 20 "start-floor-bare|null|$build/bench/start_floor_bare" "touch|null|touch -d @$epoch ONE.TXT" >"$out"
report_pair "$out" "the same empty program without libstdc++ (what vok would start at if it needed nothing of it), vs touch"
say "  the loader for vok (LD_DEBUG=statistics): $(LD_DEBUG=statistics "$vok" ONE.TXT 0 2>&1 >/dev/null | awk -F: '/total startup time|number of relocations:/ { gsub(/^[ \t]+/, "", $2); printf "%s: %s; ", $2, $3 }')"
say "  the loader for the empty program: $(LD_DEBUG=statistics "$build/bench/start_floor" 2>&1 >/dev/null | awk -F: '/total startup time|number of relocations:/ { gsub(/^[ \t]+/, "", $2); printf "%s: %s; ", $2, $3 }')"
say

say "## 5. 10,000 result lines on an 80 x 25 pseudo terminal (read to its end) vs the same run to a file (target: ratio <= 1.1)"
[ -d D10K ] || make_files D10K 10000
for tz in $tz_modes; do
  out="$raw/terminal-tz-$tz.txt"
  with_tz "$tz" "$pair" 10 2 "pty|pty:80x25|$vok D10K\\*.* 0" "file|file:$work/vok-out.txt|$vok D10K\\*.* 0" >"$out"
  report_pair "$out" "TZ $tz"
done
make_files P200 200
make_files P1200 1200
b200=$(cd P200 && "$build/bench/pty_bytes" 80 25 "$vok" '*.TXT' 0 | awk '/^bytes/ { print $2 }')
b1200=$(cd P1200 && "$build/bench/pty_bytes" 80 25 "$vok" '*.TXT' 0 | awk '/^bytes/ { print $2 }')
say "bytes to the terminal: 200 lines: $b200, 1,200 lines: $b1200: $(awk -v a="$b200" -v b="$b1200" 'BEGIN { printf "%.1f", (b - a) / 1000 }') bytes per scrolled line (12-character names)"
say

say "## 8. vok's own work in instructions (callgrind, TZ unset, into a file; targets: <= 2,700 per file, the result line <= 700)"
if command -v valgrind >/dev/null; then
  make_files C1 1
  [ -d D10K ] || make_files D10K 10000
  instructions() { callgrind_annotate "$1" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'; }
  env -u TZ valgrind --tool=callgrind --callgrind-out-file="$raw/cg-1.out" "$vok" 'C1\*.*' 0 >/dev/null 2>&1
  env -u TZ valgrind --tool=callgrind --callgrind-out-file="$raw/cg-10000.out" "$vok" 'D10K\*.*' 0 >/dev/null 2>&1
  env -u TZ valgrind --tool=callgrind --toggle-collect='ReportFile*' --callgrind-out-file="$raw/cg-lines.out" "$vok" 'D10K\*.*' 0 >/dev/null 2>&1
  i1=$(instructions "$raw/cg-1.out"); i10k=$(instructions "$raw/cg-10000.out"); il=$(instructions "$raw/cg-lines.out")
  say "pattern: $i1 instructions for 1 file, $i10k for 10,000: $(awk -v a="$i1" -v b="$i10k" 'BEGIN { printf "%.0f", (b - a) / 9999 }') per file; the result line (ReportFile and what it calls): $(awk -v l="$il" 'BEGIN { printf "%.0f", l / 10000 }') per line"
  [ -d D20K ] || make_files D20K 20000
  seq -f 'D20K\F%07.0f.TXT' 1 20000 >LIST.TXT
  seq -f 'D20K\F%07.0f.TXT' 1 1 >LIST1.TXT
  env -u TZ valgrind --tool=callgrind --callgrind-out-file="$raw/cg-list-1.out" "$vok" @LIST1.TXT 0 >/dev/null 2>&1
  env -u TZ valgrind --tool=callgrind --callgrind-out-file="$raw/cg-list-20000.out" "$vok" @LIST.TXT 0 >/dev/null 2>&1
  l1=$(instructions "$raw/cg-list-1.out"); l20k=$(instructions "$raw/cg-list-20000.out")
  say "listfile: $l1 instructions for 1 name, $l20k for 20,000: $(awk -v a="$l1" -v b="$l20k" 'BEGIN { printf "%.0f", (b - a) / 19999 }') per name (target <= 4,500)"
else
  say "skipped: no valgrind"
fi
say

say "## 6. One run of a resident NODRIX, nothing present, quiet host path of 10,000 files (target: <= 10 us, <= 4 file-system calls)"
fs_calls() {  # file-system calls of an strace -c summary
  awk 'NR > 2 && $1 ~ /^[0-9.]+$/ && $NF ~ /^(newfstatat|fstatat64|stat|lstat|fstat|statx|open|openat|getdents64|unlink|unlinkat|access|faccessat|faccessat2|readlink|readlinkat|mkdir|rmdir|rename|renameat|utimensat)$/ { sum += $4 } END { print sum + 0 }' "$1"
}
for tz in $tz_modes; do
  with_tz "$tz" "$build/bench/nodrix_bench" --benchmark_min_time=2 --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_out="$raw/nodrix-tz-$tz.json" \
    --benchmark_out_format=json >/dev/null 2>"$raw/nodrix-tz-$tz.log"
  median=$(jq -r '.benchmarks[] | select(.aggregate_name == "median") | .real_time' "$raw/nodrix-tz-$tz.json" | xargs printf %.2f)
  with_tz "$tz" strace -f -c -o "$raw/nodrix-1000-tz-$tz.txt" "$build/bench/nodrix_bench" --events=1000 >/dev/null
  with_tz "$tz" strace -f -c -o "$raw/nodrix-11000-tz-$tz.txt" "$build/bench/nodrix_bench" --events=11000 >/dev/null
  f1=$(fs_calls "$raw/nodrix-1000-tz-$tz.txt"); f2=$(fs_calls "$raw/nodrix-11000-tz-$tz.txt")
  say "TZ $tz: median of 3 $median us per run; file-system calls $f1 for 1,000 runs, $f2 for 11,000: $(awk -v a="$f1" -v b="$f2" 'BEGIN { printf "%.2f", (b - a) / 10000 }') per run"
done
# The same through bbshost itself: its worker runs the events, the supervisor waits beside them.
# The time per run is the slope between sessions of 1 and 200,001 runs (median of 5 each), the
# file-system calls per run the slope of strace -f -c between 1,001 and 11,001 runs.
mkdir -p "$work/Q10K"
for i in $(seq -f %07g 1 10000); do echo x >"$work/Q10K/U$i.DAT"; done
sleep 3
host_session() {  # TZ-MODE RUNS [strace output]
  local args=("$build/platform/host/bbshost" --module "$build/nodrix/nodrix.so" --path "$work/Q10K/"
              --log /dev/null --runs "$2" -- NODRIX.NOW)
  if [ $# -ge 3 ]; then
    with_tz "$1" env DOS_CLOCK="2026-12-22 10:00:00" strace -f -c -o "$3" "${args[@]}" >/dev/null
  else
    with_tz "$1" env DOS_CLOCK="2026-12-22 10:00:00" "${args[@]}" >/dev/null
  fi
}
median_seconds() {  # TZ-MODE RUNS: the median wall time of 5 sessions
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s.%N); host_session "$1" "$2"; end=$(date +%s.%N)
    echo "$end - $start" | bc -l
  done | sort -g | sed -n 3p
}
for tz in $tz_modes; do
  t1=$(median_seconds "$tz" 1); t2=$(median_seconds "$tz" 200001)
  host_session "$tz" 1001 "$raw/bbshost-1001-tz-$tz.txt"
  host_session "$tz" 11001 "$raw/bbshost-11001-tz-$tz.txt"
  f1=$(fs_calls "$raw/bbshost-1001-tz-$tz.txt"); f2=$(fs_calls "$raw/bbshost-11001-tz-$tz.txt")
  say "through bbshost's worker, TZ $tz: $(awk -v a="$t1" -v b="$t2" 'BEGIN { printf "%.2f", (b - a) / 200000 * 1e6 }') us per run (sessions of 1 and 200,001 runs: $t1 s, $t2 s); file-system calls $f1 for 1,001 runs, $f2 for 11,001: $(awk -v a="$f1" -v b="$f2" 'BEGIN { printf "%.2f", (b - a) / 10000 }') per run"
done
say
say "raw figures (paired_runs output, strace summaries, Google Benchmark JSON): $raw"
