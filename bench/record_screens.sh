#!/usr/bin/env bash
# Records the bytes vok writes in a set of scenarios, so that two builds can be compared with
# cmp: to a file and on pseudo terminals of several sizes (TERM=xterm, read to the end), over
# patterns of 1 to 3,000 files, a listfile, names that fail, the help text, NO_COLOR.
#
#   bench/record_screens.sh VOK OUTDIR
#
# Each scenario runs in a fresh directory made the same way for every build, with TZ=UTC and a
# pinned DOS clock, so that two recordings differ only where the output does. Then, e.g.:
#   for f in A/*; do cmp "$f" "B/${f##*/}"; done
set -euo pipefail
vok=$(realpath "$1")
out=$(mkdir -p "$2" && realpath "$2")
work=$(mktemp -d /tmp/vok-screens-XXXXXX)
trap 'rm -rf "$work"' EXIT
export TZ=UTC DOS_CLOCK="2026-12-22 10:00:00"

# The pseudo terminal: COLSxROWS, the command; every byte it writes, in order.
on_pty() {  # SIZE OUTFILE ARG...
  local size=$1 file=$2; shift 2
  python3 - "$size" "$file" "$vok" "$@" <<'PY'
import fcntl, os, pty, struct, sys, termios
cols, rows = (int(x) for x in sys.argv[1].split("x"))
pid, fd = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm"
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    os.execv(sys.argv[3], sys.argv[3:])
data = bytearray()
while True:
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    data += chunk
os.waitpid(pid, 0)
open(sys.argv[2], "wb").write(bytes(data))
PY
}

scenario() {  # NAME SETUP ARG...: to a file, and on 80x25, 60x25 and 132x40 pseudo terminals
  local name=$1 setup=$2; shift 2
  for where in file 80x25 60x25 132x40; do
    local dir="$work/$name-$where"
    mkdir -p "$dir"
    (cd "$dir" && eval "$setup")
    if [ "$where" = file ]; then
      (cd "$dir" && "$vok" "$@" >"$out/$name-$where.out" 2>&1) || echo "exit $?" >>"$out/$name-$where.out"
    else
      (cd "$dir" && on_pty "$where" "$out/$name-$where.out" "$@")
    fi
  done
}
many() { seq -f "F%07.0f.TXT" 1 "$1" | xargs touch; touch -d '2026-01-01 00:00:00Z' F*.TXT; }

scenario one 'touch -d "2026-01-01 00:00:00Z" ONE.TXT' ONE.TXT 0
scenario new ':' NEW.TXT 5
scenario pattern10 'many 10' '*.TXT' 0
scenario pattern300 'many 300' '*.TXT' -15
scenario pattern3000 'many 3000' '*.*' 0
scenario nomatch ':' '*.XYZ' 0
scenario listfile 'many 40; printf "F0000001.TXT\r\nF0000002.TXT\r\n\r\nMISSING.TXT\r\nF0000040.TXT\r\n" >L.TXT' @L.TXT 0
scenario badlist ':' @NOLIST.TXT 0
scenario failing 'mkfifo PIPE.TXT; mkdir DIR.TXT; touch -d "2026-01-01 00:00:00Z" RO.TXT; chmod a-w RO.TXT' '*.TXT' 0
scenario longname ':' 'ABCDEFGHIJKLMNOPQRSTUVWXYZ.TXT' 0
scenario help ':'
scenario badshift 'touch ONE.TXT' ONE.TXT x
NO_COLOR=1 scenario nocolour 'many 30' '*.TXT' 0
