#!/usr/bin/env bash
# A host path that other nodes keep writing: 300 bbshost events with a resident NODRIX in a host
# path of 20,000 entries, once quiet and once while another process creates and deletes a file
# there every millisecond. Rounds alternate (quiet, busy, quiet, ...); the figure is the ratio
# of the median busy time to the median quiet time (the target is at most 3). The DOS clock is
# pinned, so the host moves it on between its events instead of sleeping.
#
#   bench/busy_host_path.sh [BUILD] [ROUNDS]   (BUILD default build/bench, with bbshost and
#                                               nodrix built; ROUNDS default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
rounds=${2:-5}
bbshost=$build/platform/host/bbshost
module=$build/nodrix/nodrix.so
if [ ! -x "$bbshost" ] || [ ! -f "$module" ]; then
    cmake --preset bench -B "$build" >/dev/null
    cmake --build "$build" --target bbshost nodrix >/dev/null
fi

work=$(mktemp -d /tmp/busy-host-path-XXXXXX)
neighbour=
cleanup() {
    if [ -n "$neighbour" ]; then kill "$neighbour" 2>/dev/null || true; wait "$neighbour" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/bbs"
(cd "$work/bbs" && seq -f 'n%07g.dat' 1 20000 | xargs touch)
printf '[NODRIX]\nresident = Yes\nLog = No\n' > "$work/bbs.ini"
export TZ=UTC DOS_CLOCK="2026-12-22 10:00:00"

# Seconds for one session of 300 events.
session() {
    local start end
    start=$(date +%s%N)
    "$bbshost" --module "$module" --path "$work/bbs/" --config "$work/bbs.ini" \
        --log "$work/host.log" --runs 300 --every 1 </dev/null >/dev/null
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}
start_neighbour() {
    perl -e 'my $f = shift; while (1) { open(my $h, ">", $f); close $h; unlink $f;
             select(undef, undef, undef, 0.001) }' "$work/bbs/busy.tmp" &
    neighbour=$!
}
stop_neighbour() { kill "$neighbour"; wait "$neighbour" 2>/dev/null || true; neighbour=; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

quiet=() busy=()
for ((i = 0; i < rounds; i++)); do
    quiet+=("$(session)")
    start_neighbour
    busy+=("$(session)")
    stop_neighbour
done
q=$(printf '%s\n' "${quiet[@]}" | median)
b=$(printf '%s\n' "${busy[@]}" | median)
echo "300 events, 20,000 entries: quiet ${quiet[*]} s; busy ${busy[*]} s"
awk -v q="$q" -v b="$b" 'BEGIN { printf "median quiet %.4f s, busy %.4f s: ratio %.2f (target at most 3)\n", q, b, b / q }'
