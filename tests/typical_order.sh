#!/bin/sh
# The typical order, shown from end to end: vok creates the tmp semaphore NODRIX.NOW in a
# scratch host path, stamped one minute ahead; a bbshost session runs the NODRIX module every
# second with "Log" on until the stamp is reached and the caller is logged off. The DOS clock
# is pinned at the start time and moved on by the host between its events, so the minute
# passes at once. A message file waits for the caller too: it is shown on the first run.
# Prints the caller's screen with the host's summary, then the host log.
#
# usage: tests/typical_order.sh BUILD_DIR
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$1
vok=$build/vok/vok
bbshost=$build/platform/host/bbshost
module=$build/nodrix/nodrix.so
for program in "$vok" "$bbshost" "$module"; do
    if [ ! -x "$program" ]; then
        echo "$0: $program is missing: build the project first" >&2
        exit 2
    fi
done

scratch=$(mktemp -d /tmp/typical_order_XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bbs"
printf '[NODRIX]\nLog = Yes\n' > "$scratch/bbs.ini"
printf 'The system goes down for maintenance in one minute.\r\n' > "$scratch/bbs/USERREAD.NOW"

DOS_CLOCK=${DOS_CLOCK:-$(date '+%Y-%m-%d %H:%M:%S')}
export DOS_CLOCK

echo "== vok $scratch/bbs/NODRIX.NOW 1   (clock $DOS_CLOCK)"
"$vok" "$scratch/bbs/NODRIX.NOW" 1 < /dev/null
echo
echo "== the caller's screen"
"$bbshost" --module "$module" --path "$scratch/bbs/" --caller "John Doe" \
    --config "$scratch/bbs.ini" --log "$scratch/host.log" --runs 90 --every 1 < /dev/null
echo
echo "== the host log"
cat "$scratch/host.log"
