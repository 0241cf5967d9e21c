#!/bin/sh
# The brief form of a test run (tests/brief_test_run.sh), on a small suite run by the real
# ctest (test_run_fixture/: tests that pass, one named far wider than a terminal, a GoogleTest
# skip and a ctest skip with their reasons, two failures that print lines of their own, and a
# test whose program is missing):
# - not on a terminal (CI): the lines before ctest's summary fit 80 columns; ctest's summary
#   lines stand as ctest writes them; each skipped test is listed with its reason; each failed
#   test's output is shown; the log holds ctest's whole output; the exit code is ctest's.
# - on a terminal 80 columns wide (tmux): no line of the screen is wider.
#
# usage: check_brief_test_run.sh SCRIPT FIXTURE_SOURCE CMAKE CTEST GENERATOR CXX
# Exits 77 (skipped) when tmux is not installed, after the checks that need no terminal.
set -u

if [ $# -ne 6 ]; then
    echo "usage: $0 SCRIPT FIXTURE_SOURCE CMAKE CTEST GENERATOR CXX" >&2
    exit 2
fi
script=$1 fixture=$2 cmake=$3 ctest=$4 generator=$5 cxx=$6
scratch=$(mktemp -d /tmp/brief_test_run_check_XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
    echo "FAILED: $1"
    failed=1
}

for kind in failing passing; do
    option=OFF
    [ "$kind" = failing ] && option=ON
    if ! { "$cmake" -S "$fixture" -B "$scratch/$kind" -G "$generator" "-DCMAKE_CXX_COMPILER=$cxx" \
               "-DFAILING=$option" && "$cmake" --build "$scratch/$kind"; } > "$scratch/$kind.setup" 2>&1; then
        cat "$scratch/$kind.setup"
        echo "the fixture does not build"
        exit 1
    fi
done

# Not on a terminal, with failures.
(cd "$scratch" && COLUMNS=80 bash "$script" failing.log "$ctest" --test-dir failing -j2) \
    > "$scratch/out" 2>&1 < /dev/null
status=$?
[ "$status" -ne 0 ] || fail "a run with failures ended with 0"
awk '/^[0-9]+% tests passed/ { exit } length($0) > 80 { print; bad = 1 } END { exit bad }' \
    "$scratch/out" || fail "lines before the summary are wider than 80 columns"
grep -qx '63% tests passed, 3 tests failed out of 8' "$scratch/out" || fail "ctest's summary line is not shown as it stands"
# Before the summary, besides the progress and ctest's complaint about the missing program: a
# line for each test that failed, as it ended (cut to the width), and for no other test.
awk '/^[0-9]+% tests passed/ { exit }
     /^[0-9]+% of the tests done \([0-9]+ of 9\)$/ || /no-such-program|^Looked in the following places:$|^$/ { next }
     { print }' "$scratch/out" | sed 's|^\([A-Za-z ]*\) ([0-9]/9): |\1 (n/9): |' | LC_ALL=C sort > "$scratch/own"
expected='Failed (n/9): Fixture.Fails.WhenTheNameOfATestIsFarWiderThanAnyTerminalItSti...
Failed (n/9): Fixture.FailsToo
Not Run (n/9): Fixture.CannotStart'
[ "$(cat "$scratch/own")" = "$expected" ] ||
    { cat "$scratch/own"; fail "not the tests that failed alone got lines of their own, as they ended"; }
# The skipped tests with their reasons, then each failure with its output, in that order.
expected='Skipped, and why (3):
  Fixture.SkipsWithAReason
      no widget on this machine
  Fixture.Disabled
      (Disabled)
  Fixture.SkipsByItsReturnCode
      frobnicator is not installed'
awk '/^Skipped, and why/ { on = 1 } on && /^$/ { exit } on' "$scratch/out" > "$scratch/skipped"
[ "$(cat "$scratch/skipped")" = "$expected" ] || { cat "$scratch/skipped"; fail "the skipped tests are not listed with their reasons"; }
expected='--- Fixture.FailsToo (Failed), its output:
the second failure speaks
--- end of its output'
grep -A2 -x -- '--- Fixture.FailsToo (Failed), its output:' "$scratch/out" > "$scratch/failure"
[ "$(cat "$scratch/failure")" = "$expected" ] || { cat "$scratch/failure"; fail "a failed test's output is not shown"; }
grep -A2 -- '^--- Fixture.Fails.When.*, its output:' "$scratch/out" | grep -qx 'expected 3, got 4 at widget.cpp:12' ||
    fail "the other failed test's output is not shown"
expected="The whole output: failing.log
Each test's output, passed or not: failing/Testing/Temporary/LastTest.log"
[ "$(tail -n 2 "$scratch/out")" = "$expected" ] || fail "the logs are not named at the end"
grep -q 'Test *#[0-9]*: Fixture.WhenTheNameOfATestIsFarWider.* Passed' "$scratch/failing.log" ||
    fail "the log does not hold ctest's own lines"
if [ "$failed" -ne 0 ]; then
    echo "--- what it showed:"
    cat "$scratch/out"
fi

# All passing: 0, the summary, no failure section.
(cd "$scratch" && COLUMNS=80 bash "$script" passing.log "$ctest" --test-dir passing -j2) \
    > "$scratch/out" 2>&1 < /dev/null
status=$?
[ "$status" -eq 0 ] || { cat "$scratch/out"; fail "a run that passed ended with $status"; }
grep -qx '100% tests passed, 0 tests failed out of 5' "$scratch/out" || { cat "$scratch/out"; fail "no summary line of a passing run"; }
grep -q 'its output:' "$scratch/out" && { cat "$scratch/out"; fail "a passing run showed a failure's output"; }

# On a terminal of 80 columns: the progress line rewritten in place and every line of the
# screen within the width (capture-pane -J joins a wrapped line again).
if ! command -v tmux > /dev/null 2>&1; then
    echo "tmux is not installed: the terminal half is skipped"
    exit 77
fi
socket=brief_test_run_$$
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 50 -c "$scratch" \
    "bash '$script' '$scratch/terminal.log' '$ctest' --test-dir passing -j2; echo \"status \$?\"; tmux -L '$socket' wait-for -S finished; exec cat"
tmux -L "$socket" wait-for finished
tmux -L "$socket" capture-pane -J -p > "$scratch/screen"
tmux -L "$socket" kill-server
grep -qx 'status 0' "$scratch/screen" || { cat "$scratch/screen"; fail "the run on a terminal did not end with 0"; }
grep -qx '100% tests passed, 0 tests failed out of 5' "$scratch/screen" || fail "no summary line on the terminal"
grep -q 'Fixture.WhenTheName' "$scratch/screen" && fail "the progress line stayed on the screen"
awk 'length($0) > 80 { print; bad = 1 } END { exit bad }' "$scratch/screen" ||
    fail "lines of the terminal are wider than 80 columns"
grep -q "$(printf '\r')" "$scratch/terminal.log" && fail "the progress line went into the log"
if [ "$failed" -ne 0 ]; then
    echo "--- the screen:"
    cat "$scratch/screen"
fi

[ "$failed" -eq 0 ] && echo "brief_test_run.sh: short lines, ctest's summary, skips with reasons, failures with output"
exit $failed
