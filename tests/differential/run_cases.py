#!/usr/bin/env python3
"""Runs the case table against two builds and reports every difference.

Called by compare_releases.sh (see there for the usage); it can also be run by hand on two
build directories that hold vok/vok, platform/host/bbshost and nodrix/nodrix.so:

    run_cases.py A_BUILD B_BUILD [--cases FILE] [--seed N] [--jobs N] [--out DIR]
                 [--scratch DIR] [--only ID ...] [--all-details] [--label-a TEXT]
                 [--label-b TEXT]

Each case runs in the same scratch path for both sides (side A first, then the directory is
removed and made again for side B), so paths need no rewriting to compare; the scratch path
and the build directory are still written as $SCRATCH and $BUILD in the report, so that
reports of different runs compare too. See compare_releases.sh for what else is normalised.
"""

import argparse
import concurrent.futures
import difflib
import hashlib
import os
import pty
import random
import re
import select
import shlex
import shutil
import stat
import struct
import subprocess
import sys
import termios
import fcntl
import threading
import time

# The fixed time that every entry made by a case's set-up without a stamp of its own gets
# (2026-01-01 00:00:00 UTC), so that entries the programs leave alone compare equal.
SETUP_TIME = 1767225600

TIMEOUT_SECONDS = 30

# The seeded choices of the environment. Each case variant draws one of each from a random
# generator seeded with the seed and the variant's id, so a variant is the same whatever
# else is in the table and in whichever order the cases run.
ZONES = [None, "UTC", "Europe/Berlin", "America/New_York", "Australia/Adelaide",
         "Asia/Kolkata", "EST5EDT", "Nowhere/Bogus"]
SIZES = [(None, None), (None, None), ("80", "25"), ("40", "12"), ("132", "43"), ("80", None),
         ("40", None), ("132", None), (None, "10"), (None, "6"), ("300", "300"), ("20", "5"),
         ("0", "0"), ("abc", "x"), ("79", "6")]
NO_COLORS = [None, None, "1", ""]
TERMS = [None, "dumb", "xterm-256color", "vt100", "linux"]
CLOCKS = ["2026-12-22 10:00:00"] * 6 + [
    "2026-12-22T10:00:01", "2026-03-29 01:59:30", "2026-10-25 02:30:00",
    "2024-02-29 23:59:59", "1980-01-01 00:00:30", "2038-01-19 03:10:00",
    "2026-04-05 02:30:00", "2000-01-01 00:00:00"]
STDOUTS = ["pipe"] * 5 + ["file", "file", "full", "closed", "pty", "pty", "pty"]
PTY_SIZES = [(25, 80), (24, 132), (10, 40), (0, 0), (6, 80), (50, 20)]
SHIFT_SPECIALS = ["0", "1", "-1", "5", "-5", "60", "1440", "32767", "32768", "-32768",
                  "-32769", "65535", "65536", "65537", "99999", "-99999", "+5", " 7", "  -3x",
                  "abc", "", "--5", "5.5", "0x10", "1e3", "+-1", "99999999999999999999",
                  "-0", "+", "-", " ", "\t9", "12 34", "0007"]

# A private file that the DOS layer makes while it places a new file: a dot and eight
# characters from 0-9 and A-V that differ from run to run. Left behind, its name is random.
PRIVATE_NAME = re.compile(rb"^\.[0-9A-V]{8}$")

SETUP_PRELUDE = r'''
set -e
T0=$(date -d "${DOS_CLOCK/T/ }" +%s 2>/dev/null || echo 1767225600)
# f NAME [OFFSET|-] [PRINTF-FORMAT]: a file (parents made), stamped T0+OFFSET seconds.
f() { mkdir -p -- "$(dirname -- "$1")"; if [ $# -ge 3 ]; then printf -- "$3" > "$1"; else : > "$1"; fi
      if [ "${2:--}" != - ]; then touch -h -d "@$((T0 + $2))" -- "$1"; fi; }
# d NAME [OFFSET|-]: a directory.
d() { mkdir -p -- "$1"; if [ "${2:--}" != - ]; then touch -h -d "@$((T0 + $2))" -- "$1"; fi; }
# st NAME OFFSET: stamp an entry (a link itself, not its target).
st() { touch -h -d "@$((T0 + $2))" -- "$1"; }
ro() { chmod a-w -- "$@"; }
# many N FORMAT: N empty files named by printf FORMAT with 0..N-1.
many() { local i=0; while [ $i -lt $1 ]; do : > "$(printf -- "$2" $i)"; i=$((i + 1)); done; }
'''


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(2)


def unescape_bytes(word):
    """Expands the byte placeholders of one word: {xHH}, {sp}, {tab}, {rep:TEXT:N}."""
    out = bytearray()
    pos = 0
    for m in re.finditer(r"\{(x[0-9a-fA-F]{2}|sp|tab|rep:[^:}]*:\d+)\}", word):
        out += word[pos:m.start()].encode("utf-8", "surrogateescape")
        token = m.group(1)
        if token == "sp":
            out += b" "
        elif token == "tab":
            out += b"\t"
        elif token.startswith("rep:"):
            _, text, count = token.split(":")
            out += text.encode() * int(count)
        else:
            out.append(int(token[1:], 16))
        pos = m.end()
    out += word[pos:].encode("utf-8", "surrogateescape")
    return bytes(out)


def draw_shift(rng):
    if rng.random() < 0.5:
        return rng.choice(SHIFT_SPECIALS)
    return str(rng.randint(-99999, 99999))


def matching_brace(text, start):
    """The index of the brace that closes the one at start, counting nested braces."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    raise ValueError(f"no closing brace in {text!r}")


def split_top(text):
    """Splits at the commas that stand outside nested braces."""
    items, depth, current = [], 0, ""
    for ch in text:
        if ch == "," and depth == 0:
            items.append(current)
            current = ""
            continue
        depth += (ch == "{") - (ch == "}")
        current += ch
    items.append(current)
    return items


def expand_choices(text, rng):
    """Replaces {choice:a,b,...}, {int:LO:HI} and {shift} with seeded draws, left to right (a
    pick may hold placeholders of its own); {S}, {O}, {module} and the byte placeholders stay
    for the side to fill in."""
    out = ""
    pos = 0
    while True:
        m = re.compile(r"\{(shift\}|choice:|int:)").search(text, pos)
        if not m:
            return out + text[pos:]
        out += text[pos:m.start()]
        end = matching_brace(text, m.start())
        body = text[m.start() + 1:end]
        if body == "shift":
            out += draw_shift(rng)
        elif body.startswith("choice:"):
            out += expand_choices(rng.choice(split_top(body[len("choice:"):])), rng)
        else:
            _, lo, hi = body.split(":")
            out += str(rng.randint(int(lo), int(hi)))
        pos = end + 1


class Case:
    def __init__(self, case_id, template, prog, setup, args, env, stdout, pty_size, timeout,
                 user=None):
        self.id = case_id
        self.template = template
        self.prog = prog
        self.setup = setup
        self.args = args          # list of words, placeholders {S} {O} {module} still in
        self.env = env            # dict name -> value (None: unset)
        self.stdout = stdout
        self.pty_size = pty_size
        self.timeout = timeout
        self.user = user          # None: as the runner (root); "nobody": uid and gid 65534

    def describe(self):
        env = " ".join(f"{k}={shlex.quote(v)}" for k, v in sorted(self.env.items()) if v is not None)
        args = " ".join(shlex.quote(a) for a in self.args)
        out = self.stdout + (f" {self.pty_size[0]}x{self.pty_size[1]}" if self.stdout == "pty" else "")
        user = f"  user: {self.user}\n" if self.user else ""
        return (f"{self.id}\n{user}  prog: {self.prog} {args}\n  env: {env}\n  stdout: {out}\n"
                f"  setup: {self.setup}\n")


def split_words(text):
    """Splits like a shell (blanks, single and double quotes), but a backslash is an ordinary
    character, as it is in DOS names."""
    lexer = shlex.shlex(text, posix=True)
    lexer.whitespace_split = True
    lexer.escape = ""
    lexer.commenters = ""
    return list(lexer)


def load_cases(path, seed):
    cases = []
    seen = set()
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            fields = [f.strip() for f in line.split(" | ")]
            if len(fields) != 5:
                fail(f"{path}:{number}: needs 5 fields separated by ' | ', has {len(fields)}")
            template, prog, setup, args, opts = fields
            if prog not in ("vok", "host"):
                fail(f"{path}:{number}: program must be vok or host, not {prog}")
            if template in seen:
                fail(f"{path}:{number}: id {template} used twice")
            seen.add(template)
            count = int(re.search(r"(?:^|\s)n=(\d+)", opts).group(1)) if re.search(
                r"(?:^|\s)n=(\d+)", opts) else 1
            for index in range(1, count + 1):
                case_id = template if count == 1 else f"{template}.{index}"
                rng = random.Random(f"{seed}:{case_id}")
                # The draws in a fixed order: environment, options, set-up, arguments.
                env = {"PATH": "/usr/bin:/bin"}
                drawn = {"TZ": rng.choice(ZONES)}
                drawn["COLUMNS"], drawn["LINES"] = rng.choice(SIZES)
                drawn["NO_COLOR"] = rng.choice(NO_COLORS)
                drawn["TERM"] = rng.choice(TERMS)
                drawn["DOS_CLOCK"] = rng.choice(CLOCKS)
                drawn_stdout = rng.choice(STDOUTS)
                pty_size = rng.choice(PTY_SIZES)
                options = {}
                env_set = {}
                for token in split_words(expand_choices(opts, rng)):
                    if token.startswith("env:"):
                        name, _, value = token[4:].partition("=")
                        if name == "DOS_CLOCK":
                            value = value.replace("_", " ")
                        env_set[name.lstrip("-")] = None if name.startswith("-") else value
                    else:
                        key, _, value = token.partition("=")
                        options[key] = value
                if options.get("env") == "fixed":
                    env.update({"TZ": "UTC", "DOS_CLOCK": "2026-12-22 10:00:00"})
                else:
                    env.update(drawn)
                if "clock" in options:
                    env["DOS_CLOCK"] = options["clock"].replace("_", " ")
                env.update(env_set)
                stdout = options.get("stdout", "any")
                if stdout == "any":
                    stdout = drawn_stdout
                if stdout not in ("pipe", "file", "full", "closed", "pty", "epipe"):
                    fail(f"{path}:{number}: unknown stdout mode {stdout}")
                case_setup = expand_choices(setup, rng) if setup != "-" else ""
                words = split_words(expand_choices(args, rng)) if args != "-" else []
                user = options.get("user")
                if user not in (None, "nobody"):
                    fail(f"{path}:{number}: user must be nobody, not {user}")
                cases.append(Case(case_id, template, prog, case_setup, words, env, stdout,
                                  pty_size, int(options.get("timeout", TIMEOUT_SECONDS)), user))
    return cases


class Side:
    def __init__(self, label, build):
        self.label = label
        self.build = os.path.abspath(build)
        self.vok = os.path.join(self.build, "vok", "vok")
        self.bbshost = os.path.join(self.build, "platform", "host", "bbshost")
        self.module = os.path.join(self.build, "nodrix", "nodrix.so")


def fill(word, side, work):
    text = (word.replace("{S}", os.path.join(work, "c")).replace("{O}", os.path.join(work, "o"))
            .replace("{module}", side.module))
    return unescape_bytes(text)


def side_env(case, side, work):
    env = {k.encode(): fill(v, side, work) for k, v in case.env.items() if v is not None}
    env[b"HOME"] = work.encode()
    return env


def make_writable_and_remove(path):
    if not os.path.lexists(path):
        return
    for root, dirs, _ in os.walk(path):
        for name in dirs:
            full = os.path.join(root, name)
            if not os.path.islink(full):
                os.chmod(full, 0o700)
    os.chmod(path, 0o700)
    shutil.rmtree(path)


def reset_setup_times(work, since, until):
    """Gives every entry that the set-up made without a stamp of its own the fixed set-up time,
    deepest first, so that setting a file's time does not change it for its directory again."""
    for root, dirs, files in os.walk(work, topdown=False):
        for name in files + dirs:
            full = os.path.join(root, name)
            if since <= os.lstat(full).st_mtime <= until:
                os.utime(full, ns=(SETUP_TIME * 10**9,) * 2, follow_symlinks=False)
    for top in (os.path.join(work, "c"), os.path.join(work, "o"), work):
        os.utime(top, ns=(SETUP_TIME * 10**9,) * 2, follow_symlinks=False)


def read_pty_and_pipe(process, master, err):
    out = bytearray()
    errors = bytearray()
    open_fds = {master, err}
    deadline = time.monotonic() + TIMEOUT_SECONDS
    while open_fds:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select(list(open_fds), [], [], min(left, 0.5))
        for fd in ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                open_fds.discard(fd)
            elif fd == master:
                out += chunk
            else:
                errors += chunk
        if not ready and process.poll() is not None and master in open_fds:
            # The child has ended; what is left in the pty has been read.
            try:
                while True:
                    more = os.read(master, 65536)
                    if not more:
                        break
                    out += more
            except OSError:
                pass
            open_fds.discard(master)
    return bytes(out), bytes(errors)


def run_program(case, side, work):
    program = side.vok if case.prog == "vok" else side.bbshost
    argv = [program.encode()] + [fill(w, side, work) for w in case.args]
    env = side_env(case, side, work)
    cwd = os.path.join(work, "c")
    out_file = work + ".stdout"  # beside the scratch directory, not in it
    stdout = b""
    started = time.time()
    timed_out = False
    if case.user == "nobody":
        argv = [b"/usr/bin/setpriv", b"--reuid=65534", b"--regid=65534", b"--clear-groups", b"--"] + argv
    if case.stdout == "pty":
        master, slave = pty.openpty()
        rows, cols = case.pty_size
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                   stdout=slave, stderr=subprocess.PIPE, close_fds=True)
        os.close(slave)
        stdout, stderr = read_pty_and_pipe(process, master, process.stderr.fileno())
        os.close(master)
        process.stderr.close()
        try:
            code = process.wait(timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            code = process.wait()
            timed_out = True
    else:
        if case.stdout == "closed":
            argv = [b"/bin/sh", b"-c", b'exec "$0" "$@" >&-'] + argv
        target = {"pipe": subprocess.PIPE, "closed": None}.get(case.stdout)
        handle = None
        if case.stdout == "file":
            handle = open(out_file, "wb")
        elif case.stdout == "full":
            handle = open("/dev/full", "wb")
        elif case.stdout == "epipe":
            # A pipe whose reader has gone before the program starts: every write fails with
            # EPIPE (and SIGPIPE, at its default in the child, unless the program ignores it).
            reader, writer = os.pipe()
            os.close(reader)
            handle = os.fdopen(writer, "wb")
        try:
            result = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                    stdout=handle if handle else target,
                                    stderr=subprocess.PIPE, timeout=case.timeout)
            code = result.returncode
            stdout = result.stdout or b""
            stderr = result.stderr
        except subprocess.TimeoutExpired as expired:
            code = "timeout"
            stdout = expired.stdout or b""
            stderr = expired.stderr or b""
            timed_out = True
        finally:
            if handle:
                handle.close()
        if case.stdout == "file":
            with open(out_file, "rb") as written:
                stdout = written.read()
            os.unlink(out_file)
    ended = time.time()
    if timed_out:
        code = "timeout"
    return code, stdout, stderr, started, ended


def terminal_drawing(data):
    """What a terminal stream draws, with the cursor moves resolved: one line per run of text
    (row and column where it starts, the attribute sequence in force, the text), erase, clear,
    scroll, margins, bell or other sequence, and the cursor where the stream leaves it. vok's
    terminal renderer writes its batch out at a line end once the batch is 5 ms old, with a
    move to the cursor, and later moves are then spelled from there: the bytes depend on the
    machine's speed, this drawing does not."""
    events = []
    row, column = 1, 1
    sgr = "0"
    pos = 0
    run = {"text": b"", "at": None, "sgr": None, "glyphs": 0}

    def flush_text():
        if run["text"]:
            events.append(f"text {run['at'][0]},{run['at'][1]} [{run['sgr']}] "
                          + "".join(show_bytes(run["text"])))
        run.update(text=b"", at=None, sgr=None, glyphs=0)

    csi = re.compile(rb"\x1b\[([0-9;?]*)([@-~])")
    while pos < len(data):
        byte = data[pos]
        if byte == 0x1B:
            m = csi.match(data, pos)
            if not m:
                flush_text()
                events.append(f"esc {show_bytes(data[pos:pos + 2])[0]}")
                pos += 2
                continue
            params, final = m.group(1).decode(), chr(m.group(2)[0])
            numbers = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else []
            if final == "m":
                sgr = params or "0"
            elif final == "H":
                row = numbers[0] if numbers and numbers[0] else 1
                column = numbers[1] if len(numbers) > 1 and numbers[1] else 1
            elif final == "G":
                column = numbers[0] if numbers and numbers[0] else 1
            elif final == "K" or (final == "J" and params not in ("2", "3")):
                # Erases from the cursor: where it stands counts.
                flush_text()
                events.append(f"{final}{params} at {row},{column} [{sgr}]")
            elif final in "JSr":
                # The whole screen, the scroll region, the margins: the cursor's place does
                # not count (new margins home it).
                flush_text()
                events.append(f"{final}{params} [{sgr}]")
                if final == "r":
                    row, column = 1, 1
            else:
                flush_text()
                events.append(f"csi {params}{final} at {row},{column}")
            pos = m.end()
        elif byte == 0x0D:
            column = 1
            pos += 1
        elif byte == 0x0A:
            flush_text()
            events.append(f"line feed at {row}")
            row += 1
            pos += 1
        elif byte == 0x07:
            flush_text()
            events.append(f"bell at {row},{column}")
            pos += 1
        else:
            # A glyph: one byte, or a UTF-8 sequence of up to four. It joins the run when it
            # stands right after it in the same attribute.
            length = 1
            if byte >= 0xC0:
                length = 2 if byte < 0xE0 else 3 if byte < 0xF0 else 4
            if run["at"] is not None and (run["sgr"] != sgr or
                                          (row, column) != (run["at"][0], run["at"][1] + run["glyphs"])):
                flush_text()
            if run["at"] is None:
                run.update(at=(row, column), sgr=sgr)
            run["text"] += data[pos:pos + length]
            run["glyphs"] += 1
            column += 1
            pos += length
    flush_text()
    events.append(f"cursor {row},{column}")
    return "\n".join(events).encode()


def normalise(data, side, work):
    data = data.replace(side.build.encode(), b"$BUILD")
    return data.replace(work.encode(), b"$SCRATCH")


def snapshot(work, side, run_started, run_ended):
    """Every entry under the scratch directory, hidden ones included: type, permissions, size,
    modification time and, for files, the content; links with their target."""
    entries = {}
    contents = {}
    private = 0
    raw = []
    for root, dirs, files in os.walk(work.encode()):
        dirs.sort()
        for name in sorted(dirs + files):
            raw.append(os.path.join(root, name))
    for full in [work.encode()] + sorted(raw):
        relative = os.path.relpath(full, work.encode())
        parts = relative.split(b"/")
        for i, part in enumerate(parts):
            if PRIVATE_NAME.match(part):
                private += 1
                parts[i] = b".<private>"
        relative = b"/".join(parts)
        info = os.lstat(full)
        kind = stat.S_IFMT(info.st_mode)
        letter = {stat.S_IFREG: "f", stat.S_IFDIR: "d", stat.S_IFLNK: "l", stat.S_IFIFO: "p",
                  stat.S_IFSOCK: "s", stat.S_IFCHR: "c", stat.S_IFBLK: "b"}.get(kind, "?")
        mtime = info.st_mtime_ns
        if run_started - 2 <= mtime / 1e9 <= run_ended + 2:
            when = "<time of the run>"
        else:
            seconds, nanos = divmod(mtime, 10**9)
            when = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(seconds))
            if nanos:
                when += f".{nanos:09d}"
            when += "Z"
        extra = ""
        if letter == "l":
            extra = " -> " + normalise(os.readlink(full), side, work).decode("utf-8", "backslashreplace")
        elif letter == "f":
            with open(full, "rb") as data:
                content = normalise(data.read(), side, work)
            contents[relative] = content
            extra = " sha1:" + hashlib.sha1(content).hexdigest()[:12]
        size = info.st_size if letter != "d" else "-"
        name = relative.decode("utf-8", "backslashreplace")
        key = relative
        while key in entries:
            key += b"+"
        owner = "" if info.st_uid == 0 and info.st_gid == 0 else f" {info.st_uid}:{info.st_gid}"
        entries[key] = (f"{letter} {stat.S_IMODE(info.st_mode):04o}{owner} {size} {when} "
                        f"{name}{extra}")
    return entries, contents


def run_side(case, side, work):
    make_writable_and_remove(work)
    os.makedirs(os.path.join(work, "c"))
    os.makedirs(os.path.join(work, "o"))
    env = side_env(case, side, work)
    env.update({b"S": os.path.join(work, "c").encode(), b"O": os.path.join(work, "o").encode()})
    since = time.time() - 1
    setup = subprocess.run(["/bin/bash", "-c", SETUP_PRELUDE + fill(case.setup, side, work).decode(
        "utf-8", "surrogateescape")], cwd=os.path.join(work, "c"), env=env,
        stdin=subprocess.DEVNULL, capture_output=True)
    reset_setup_times(work, since, time.time() + 1)
    code, stdout, stderr, started, ended = run_program(case, side, work)
    entries, contents = snapshot(work, side, started, ended)
    make_writable_and_remove(work)
    return {
        "setup": (setup.returncode, normalise(setup.stderr, side, work)),
        "exit": code,
        "stdout": normalise(stdout, side, work),
        "drawing": (terminal_drawing(normalise(stdout, side, work))
                    if case.stdout == "pty" and case.prog == "vok" else None),
        "stderr": normalise(stderr, side, work),
        "entries": entries,
        "contents": contents,
    }


def show_bytes(data):
    """Lines of bytes as text: printable ASCII as it stands, everything else as \\xHH."""
    lines = []
    for line in data.split(b"\n"):
        text = "".join(chr(b) if 32 <= b < 127 else f"\\x{b:02x}" for b in line)
        lines.append(text)
    return lines


def short_diff(a_lines, b_lines, limit):
    diff = [line for line in difflib.unified_diff(a_lines, b_lines, "A", "B", n=0, lineterm="")
            if not line.startswith(("---", "+++", "@@"))]
    if len(diff) > limit:
        diff = diff[:limit] + [f"... {len(diff) - limit} more changed lines"]
    return diff


moves_only = [0]  # cases whose terminal bytes differ in cursor moves alone


def compare(a, b):
    kinds = []
    detail = []
    if a["setup"] != b["setup"]:
        kinds.append("setup")
        detail.append(f"set-up: A {a['setup']} B {b['setup']}")
    if a["exit"] != b["exit"]:
        kinds.append("exit")
        detail.append(f"exit: A {a['exit']}  B {b['exit']}")
    for stream in ("stdout", "stderr"):
        if stream == "stdout" and a["drawing"] is not None:
            # A terminal: the drawings compare (see terminal_drawing); the bytes are in details.
            if a["drawing"] != b["drawing"]:
                kinds.append("stdout")
                detail.append("stdout (a terminal; what it draws):")
                detail += ["  " + line for line in short_diff(a["drawing"].decode().split("\n"),
                                                              b["drawing"].decode().split("\n"), 12)]
            elif a["stdout"] != b["stdout"]:
                moves_only[0] += 1
            continue
        if a[stream] != b[stream]:
            kinds.append(stream)
            detail.append(f"{stream}:")
            detail += ["  " + line for line in short_diff(show_bytes(a[stream]),
                                                          show_bytes(b[stream]), 12)]
    if a["entries"] != b["entries"]:
        kinds.append("files")
        detail.append("files:")
        keys = sorted(set(a["entries"]) | set(b["entries"]))
        lines = []
        for key in keys:
            ea, eb = a["entries"].get(key), b["entries"].get(key)
            if ea == eb:
                continue
            if ea:
                lines.append("  -" + ea)
            if eb:
                lines.append("  +" + eb)
            ca, cb = a["contents"].get(key), b["contents"].get(key)
            if ca is not None and cb is not None and ca != cb:
                lines += ["    " + line for line in short_diff(show_bytes(ca), show_bytes(cb), 8)]
        detail += lines[:30] + ([f"  ... {len(lines) - 30} more"] if len(lines) > 30 else [])
    return kinds, detail


def full_output(result):
    text = [f"exit: {result['exit']}", f"set-up: {result['setup']}", "stdout:"]
    text += ["  |" + line for line in show_bytes(result["stdout"])]
    if result["drawing"] is not None:
        text.append("stdout on the terminal draws:")
        text += ["  |" + line for line in result["drawing"].decode().split("\n")]
    text.append("stderr:")
    text += ["  |" + line for line in show_bytes(result["stderr"])]
    text.append("files:")
    for key in sorted(result["entries"]):
        text.append("  " + result["entries"][key])
        content = result["contents"].get(key)
        if content:
            shown = show_bytes(content[:2048])
            text += ["    |" + line[:300] + (" ..." if len(line) > 300 else "") for line in shown[:40]]
            if len(content) > 2048 or len(shown) > 40:
                text.append(f"    ... ({len(content)} bytes in all)")
    return "\n".join(text) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_a")
    parser.add_argument("build_b")
    parser.add_argument("--cases", default=os.path.join(os.path.dirname(__file__), "cases.txt"))
    parser.add_argument("--seed", default="1")
    parser.add_argument("--jobs", type=int, default=max(1, min(12, (os.cpu_count() or 2) - 1)))
    parser.add_argument("--out", default=None)
    parser.add_argument("--scratch", default="/tmp/hdiff-scratch")
    parser.add_argument("--only", nargs="*", default=None,
                        help="run only these case ids (a template id runs all its variants)")
    parser.add_argument("--all-details", action="store_true",
                        help="write details/ID.txt for every case, not only the differing ones")
    parser.add_argument("--label-a", default="A")
    parser.add_argument("--label-b", default="B")
    options = parser.parse_args()

    cases = load_cases(options.cases, options.seed)
    if options.only:
        cases = [c for c in cases if c.id in options.only or c.template in options.only]
    sides = (Side(options.label_a, options.build_a), Side(options.label_b, options.build_b))
    for side in sides:
        for program in (side.vok, side.bbshost, side.module):
            if not os.path.isfile(program):
                fail(f"run_cases.py: {program} is missing")

    # One scratch root at a time: the path is fixed so that reports of two runs compare.
    os.makedirs(options.scratch, exist_ok=True)
    lock = open(os.path.join(options.scratch, ".lock"), "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        fail(f"run_cases.py: {options.scratch} is in use by another comparison; "
                 "give another with --scratch")
    slots = [os.path.join(options.scratch, f"w{i:02d}") for i in range(options.jobs)]
    free = list(slots)
    free_lock = threading.Lock()

    def run_case(case):
        with free_lock:
            work = free.pop()
        try:
            a = run_side(case, sides[0], work)
            b = run_side(case, sides[1], work)
        except Exception as error:  # a fault of the runner or the table: say which case
            raise RuntimeError(f"case {case.id}: {error!r}") from error
        finally:
            with free_lock:
                free.append(work)
        kinds, detail = compare(a, b)
        return case, a, b, kinds, detail

    began = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        results = list(pool.map(run_case, cases))
    elapsed = time.monotonic() - began

    out = options.out
    if out:
        os.makedirs(os.path.join(out, "details"), exist_ok=True)
        with open(os.path.join(out, "cases-expanded.txt"), "w") as table:
            for case in cases:
                table.write(case.describe())

    lines = []
    lines.append(f"A: {sides[0].label}")
    lines.append(f"B: {sides[1].label}")
    lines.append(f"cases: {options.cases}, seed {options.seed}, {len(cases)} cases, "
                 f"{elapsed:.1f} s with {options.jobs} jobs")
    lines.append("Compared: exit code, stdout bytes, stderr bytes, and every entry left under the "
                 "scratch directory (hidden ones included): name, type, permissions, owner (when not "
                 "root), size, modification time, link target, file content.")
    lines.append("Normalised, and nothing else: the scratch directory's path is written $SCRATCH "
                 "and the build directory's $BUILD (both are the same path for A and B, the "
                 "rewriting only makes reports of different runs comparable); a name of the DOS "
                 "layer's private file (a dot and 8 random characters of 0-9A-V) is written "
                 "'.<private>'; a modification time inside the run's own wall-clock span (the "
                 "host's log, a directory that gained an entry: the real clock, not the pinned "
                 "one) is written '<time of the run>'. Entries the set-up made without a stamp "
                 "get 2026-01-01 00:00:00Z before the run. vok's output to a terminal (pty) is "
                 "compared as what it draws (text, erases, scrolls at their screen positions "
                 "with their attributes, and the final cursor), not byte for byte: its renderer "
                 "writes a batch out once it is 5 ms old, so where cursor moves fall depends "
                 "on the machine's speed.")
    lines.append("")
    differing = [(c, k, d) for c, _, _, k, d in results if k]
    lines.append(f"{'case':<36} differs")
    for case, kinds, detail in differing:
        lines.append(f"{case.id:<36} {','.join(kinds)}")
        lines += ["    " + line for line in detail]
    lines.append("")
    by_kind = {}
    by_template = {}
    for case, kinds, _ in differing:
        for kind in kinds:
            by_kind[kind] = by_kind.get(kind, 0) + 1
        by_template.setdefault(case.template, []).append(case.id)
    lines.append(f"totals: {len(cases)} cases, {len(differing)} differ"
                 + "".join(f", {kind} {count}" for kind, count in sorted(by_kind.items())))
    lines.append(f"terminal (pty) runs of vok whose bytes differ in cursor moves alone, the "
                 f"drawing being the same (not counted as a difference): {moves_only[0]}")
    if by_template:
        lines.append("differing cases by template (variants that differ / variants):")
        counts = {}
        for case in cases:
            counts[case.template] = counts.get(case.template, 0) + 1
        for template, ids in sorted(by_template.items()):
            lines.append(f"  {template:<34} {len(ids)}/{counts[template]}")
    if differing:
        # Differences of one shape are grouped, most frequent first: cases whose short diffs
        # are the same once every number in them (stamps, screen positions, sizes, hashes'
        # digits) is read as '#'. The first case of each group is shown.
        groups = {}
        for case, kinds, detail in differing:
            shape = re.sub(r"[0-9a-f]{12}", "#", "\n".join(detail))
            key = (",".join(kinds), re.sub(r"\d+", "#", shape))
            groups.setdefault(key, []).append((case.id, detail))
        lines.append(f"differences by shape (short diffs alike but for their numbers): "
                     f"{len(groups)}")
        for (kinds, _), members in sorted(groups.items(), key=lambda g: (-len(g[1]), g[1][0][0])):
            ids = [m[0] for m in members]
            shown = ", ".join(ids[:6]) + (f" and {len(ids) - 6} more" if len(ids) > 6 else "")
            lines.append(f"  {len(ids):>4} x {kinds}: {shown}")
            lines += ["         " + line for line in members[0][1][:8]]
    report = "\n".join(lines) + "\n"
    sys.stdout.write(report)
    if out:
        with open(os.path.join(out, "report.txt"), "w") as handle:
            handle.write(report)
        for case, a, b, kinds, _ in results:
            if kinds or options.all_details:
                with open(os.path.join(out, "details", case.id + ".txt"), "w") as handle:
                    handle.write(case.describe() + f"differs: {','.join(kinds) or 'nothing'}\n\n== A ({sides[0].label})\n"
                                 + full_output(a) + f"\n== B ({sides[1].label})\n" + full_output(b))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
