#!/usr/bin/env bash
# A board on a simulated LAN at full size: 16 machines of 4 resident nodes each, one more machine
# running vok, each machine's link delayed 20 ms ± 5 ms and dropping 5 % of the frames each way
# (vde_switch and wirefilter). The host path is served two ways, one after the other:
#
#   sshfs     an ssh server of the test's own, mounted with sshfs at default options
#             (the cases of tests/netfs/lan_board_test.cpp)
#   gluster   a GlusterFS volume replicated on three servers, mounted with FUSE naming all
#             three (the cases of tests/netfs/gluster_board_test.cpp)
#
# with more rounds than CI runs, and prints the figures of each: rounds, exactly-once count, the
# time from the semaphore on the server to the logoff (min/median/p95/max), early logoffs, the
# servers' cost idle and over the rounds (processor time, packets per node per second), and
# each fault.
#
#   bench/lan_board.sh [BUILD_DIR] [ENGINE...]   # default build/default, both engines;
#                                                # build the default preset first
#
# Needs root, /dev/fuse and the packages that ./run test installs. Every namespace it makes is
# called vnlanPID-* (PID the test's process; LAN_TEST_PREFIX chooses another prefix); nothing
# else of the machine's network is touched. Runs at once (ctest's LAN test, another worktree)
# leave each other alone; each run clears what killed runs left. The sizes can be changed
# through the tests' variables: LAN_BOARD_MACHINES, LAN_BOARD_NODES, LAN_BOARD_DELAY,
# LAN_BOARD_LOSS (both engines), LAN_BOARD_ROUNDS and the others of lan_board_test.cpp for
# sshfs, GLUSTER_BOARD_ROUNDS and GLUSTER_PING_TIMEOUT for GlusterFS.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
build=${1:-build/default}
(($# == 0)) || shift
engines=("$@")
((${#engines[@]} > 0)) || engines=(sshfs gluster)

export TZ=UTC
export LAN_BOARD_MACHINES=${LAN_BOARD_MACHINES:-16}
export LAN_BOARD_NODES=${LAN_BOARD_NODES:-4}
export LAN_BOARD_ROUNDS=${LAN_BOARD_ROUNDS:-30}
export LAN_BOARD_LATER_ROUNDS=${LAN_BOARD_LATER_ROUNDS:-4}
export LAN_BOARD_VOK_RUNS=${LAN_BOARD_VOK_RUNS:-30}
export LAN_BOARD_CUT_SECONDS=${LAN_BOARD_CUT_SECONDS:-20}
# Long enough to see the whole of sshfs's 20 s cache time, should a deleted static semaphore go on
# logging callers off.
export LAN_BOARD_STATIC_WATCH_SECONDS=${LAN_BOARD_STATIC_WATCH_SECONDS:-25}
export LAN_BOARD_DELAY=${LAN_BOARD_DELAY:-20+5}
export LAN_BOARD_LOSS=${LAN_BOARD_LOSS:-5}
export LAN_BOARD_IDLE_SECONDS=${LAN_BOARD_IDLE_SECONDS:-10}
export GLUSTER_BOARD_MACHINES=${GLUSTER_BOARD_MACHINES:-$LAN_BOARD_MACHINES}
export GLUSTER_BOARD_NODES=${GLUSTER_BOARD_NODES:-$LAN_BOARD_NODES}
export GLUSTER_BOARD_ROUNDS=${GLUSTER_BOARD_ROUNDS:-$LAN_BOARD_ROUNDS}
export GLUSTER_BOARD_DELAY=${GLUSTER_BOARD_DELAY:-$LAN_BOARD_DELAY}
export GLUSTER_BOARD_LOSS=${GLUSTER_BOARD_LOSS:-$LAN_BOARD_LOSS}
export GLUSTER_BOARD_IDLE_SECONDS=${GLUSTER_BOARD_IDLE_SECONDS:-$LAN_BOARD_IDLE_SECONDS}

status=0
for engine in "${engines[@]}"; do
    case $engine in
        sshfs) program=$build/tests/netfs/lan_board_tests figures='lan board' ;;
        gluster) program=$build/tests/netfs/gluster_board_tests figures='gluster board' ;;
        *) echo "bench/lan_board.sh: no engine $engine (sshfs, gluster)" >&2; exit 2 ;;
    esac
    [[ -x $program ]] || { echo "bench/lan_board.sh: $program is missing: build the default preset first" >&2; exit 1; }
    raw=$build/lan-board-$engine-raw.txt
    results=$build/lan-board-$engine-results.txt
    echo "$engine board: $LAN_BOARD_MACHINES machines x $LAN_BOARD_NODES nodes, delay $LAN_BOARD_DELAY ms," \
         "loss $LAN_BOARD_LOSS % each way, $(date -u '+%Y-%m-%d %H:%M UTC')," \
         "commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown), $(nproc) cores," \
         "load $(cut -d' ' -f1-3 /proc/loadavg)" > "$results"
    "$program" --gtest_color=no > "$raw" 2>&1 || status=$?
    echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$results"
    # The figures of each round, then the summary of the whole run.
    sed "/^== $figures figures/,\$d" "$raw" |
        grep -E '^(round trip|volume and|tmp round|set for later|vok run|static semaphore:|ssh server killed|cut off|after the|with one server|server|fault:|the earlier)' >> "$results" || true
    sed -n "/^== $figures figures/,/^\[/p" "$raw" | grep -v '^\[' >> "$results" || true
    grep -E '^\[  (PASSED|FAILED|  OK|  SKIPPED) ' "$raw" >> "$results" || true
    cat "$results"
    echo "(raw output in $raw)"
done
exit "$status"
