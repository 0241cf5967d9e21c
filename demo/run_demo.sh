#!/usr/bin/env bash
# The main job: VOK and NODRIX at work on a scratch directory.
#   1. vok creates a semaphore file stamped five minutes ahead, touches an existing file back by
#      ten minutes without changing its content, and stamps the names of a listfile.
#   2. The typical order: vok stamps NODRIX.NOW a minute ahead in a host path, and a bbshost
#      session running the NODRIX module every second counts down and logs the caller off.
# usage: demo/run_demo.sh VOK BBSHOST NODRIX_MODULE
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")

if [[ $# -ne 3 ]]; then
  echo "usage: $0 VOK BBSHOST NODRIX_MODULE" >&2
  exit 2
fi
vok=$(readlink -f "$1")
bbshost=$(readlink -f "$2")
module=$(readlink -f "$3")

# The DOS clock is pinned for the whole demonstration, so that it shows the same every time: at
# DOS_CLOCK when that is given, else at the moment it starts, its seconds made even. A DOS stamp
# keeps two-second steps, so the semaphore stamped a minute ahead is then reached at the 61st
# run of the session, whether the demonstration started at an even or an odd second.
clock=${DOS_CLOCK:-$(date '+%Y-%m-%d %H:%M:%S')}
if [[ $clock =~ ^([0-9]{4}-[0-9]{2}-[0-9]{2})[T\ ]([0-9]{2}:[0-9]{2}:)([0-9]{2})$ ]]; then
  clock=$(printf '%s %s%02d' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" \
                 $((10#${BASH_REMATCH[3]} / 2 * 2)))
fi
export DOS_CLOCK=$clock

scratch=$(mktemp -d /tmp/vok-demo.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

show_stamps() {
  # The stamps as DOS keeps them: local time, two-second steps.
  for f in "$@"; do
    printf '  %-12s %6s bytes  %s\n' "$f" "$(stat -c %s "$f")" "$(date -r "$f" '+%Y-%m-%d %H:%M:%S')"
  done
}

echo "== scratch directory $scratch, the DOS clock pinned at $DOS_CLOCK (local time)"
echo
echo "== vok nodrix.now 5   (a missing plain name is created, stamped five minutes ahead)"
"$vok" nodrix.now 5 || true
echo
printf 'Keep this text.\r\n' > NOTES.TXT
touch -d '2020-01-01 12:00:00' NOTES.TXT
echo "== vok notes.txt -10   (an existing file: only its stamp changes)"
"$vok" notes.txt -10 | cat
echo
printf 'ONE.SEM\r\nTWO.SEM\r\n' > LIST.TXT
echo "== vok @list.txt 0   (every name of a listfile)"
"$vok" @list.txt 0 | cat
echo
echo "== vok *.SEM 1   (a wildcard pattern)"
"$vok" '*.SEM' 1 | cat
echo
echo "== vok   (a wrong command line: help, exit code 255)"
set +e
"$vok" | cat
echo "exit code ${PIPESTATUS[0]}"
set -e
echo
echo "== the stamps"
show_stamps NODRIX.NOW NOTES.TXT ONE.SEM TWO.SEM
echo "  NOTES.TXT still holds: $(tr -d '\r' < NOTES.TXT)"
echo

# Explains the countdown line and the keyboard line below the first of each.
explain() {
  awk '
    { print }
    /DUZI-3-activation in / && !countdown {
      countdown = 1
      print "   ^ the countdown: each run before the stamp is reached logs the seconds left;"
      print "     a DOS stamp keeps even seconds, so each count shows on two runs"
    }
    /^local keyboard: / && !keyboard {
      keyboard = 1
      print "   ^ the keyboard line: after run 1 the host read one keystroke at the local"
      print "     keyboard, 0x1C0D (scan code 1Ch, character 0Dh: Enter), which NODRIX typed"
      print "     after the message file (its key PressEnter, on unless set to No)"
    }'
}

# The typical order, with the DOS clock pinned so that the minute passes at once.
echo "== the typical order; the DOS clock is pinned: a minute passes at once"
echo "   (bbshost moves the pinned clock on by a second between its runs instead of waiting)"
echo
build=$(mktemp -d /tmp/vok-demo-build.XXXXXX)
trap 'rm -rf "$scratch" "$build"' EXIT
mkdir -p "$build/vok" "$build/platform/host" "$build/nodrix"
ln -s "$vok" "$build/vok/vok"
ln -s "$bbshost" "$build/platform/host/bbshost"
ln -s "$module" "$build/nodrix/nodrix.so"
bash "$here/../tests/typical_order.sh" "$build" | explain
