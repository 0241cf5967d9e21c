#!/usr/bin/env bash
# A board on a simulated LAN at full size: 8 machines of 4 resident nodes each, one more machine
# running vok, each machine's link delayed 20 ms ± 5 ms (vde_switch and wirefilter), the share
# served by an ssh server of the test's own and mounted with sshfs at default options. Runs the
# cases of tests/netfs/lan_board_test.cpp with more rounds than CI does and prints their
# figures: rounds, exactly-once count, the time from the semaphore on the server to the logoff
# (min/median/p95/max), early logoffs, logoffs after the static semaphore's deletion, false vok
# lines and each fault.
#
#   bench/lan_board.sh [BUILD_DIR]     # default build/default; build the default preset first
#
# Needs root, /dev/fuse and the packages that ./run test installs. Every namespace it makes is
# called vnlanPID-* (PID the test's process; LAN_TEST_PREFIX chooses another prefix); nothing
# else of the machine's network is touched. Runs at once (ctest's LAN test, another worktree)
# leave each other alone; each run clears what killed runs left. The sizes can be changed through the same variables (LAN_BOARD_MACHINES and so on).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
build=${1:-build/default}
program=$build/tests/netfs/lan_board_tests
[[ -x $program ]] || { echo "bench/lan_board.sh: $program is missing: build the default preset first" >&2; exit 1; }

export TZ=UTC
export LAN_BOARD_MACHINES=${LAN_BOARD_MACHINES:-8}
export LAN_BOARD_NODES=${LAN_BOARD_NODES:-4}
export LAN_BOARD_ROUNDS=${LAN_BOARD_ROUNDS:-30}
export LAN_BOARD_LATER_ROUNDS=${LAN_BOARD_LATER_ROUNDS:-4}
export LAN_BOARD_VOK_RUNS=${LAN_BOARD_VOK_RUNS:-30}
export LAN_BOARD_CUT_SECONDS=${LAN_BOARD_CUT_SECONDS:-20}
# Long enough to see the whole of sshfs's 20 s cache time, should a deleted static semaphore go on
# logging callers off.
export LAN_BOARD_STATIC_WATCH_SECONDS=${LAN_BOARD_STATIC_WATCH_SECONDS:-25}
export LAN_BOARD_DELAY=${LAN_BOARD_DELAY:-20+5}

raw=$build/lan-board-raw.txt
results=$build/lan-board-results.txt
{
    echo "lan board: $LAN_BOARD_MACHINES machines x $LAN_BOARD_NODES nodes, delay $LAN_BOARD_DELAY ms,"\
         "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown),"\
         "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
} > "$results"
status=0
"$program" --gtest_color=no > "$raw" 2>&1 || status=$?
# The figures of each round, then the summary of the whole run.
sed '/^== lan board figures/,$d' "$raw" |
    grep -E '^(round trip|tmp round|set for later|vok run|static semaphore:|ssh server killed|cut off|after the|fault:)' >> "$results" || true
sed -n '/^== lan board figures/,/^\[/p' "$raw" | grep -v '^\[' >> "$results" || true
grep -E '^\[  (PASSED|FAILED|  OK|  SKIPPED) ' "$raw" >> "$results" || true
cat "$results"
echo "(raw output in $raw)"
exit "$status"
