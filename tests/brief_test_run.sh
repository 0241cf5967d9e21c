#!/usr/bin/env bash
# Runs ctest with its whole output in a log and a brief form of it on the screen:
#
#   brief_test_run.sh LOG CTEST [ARGUMENT...]
#
# While the tests run: on a terminal one progress line, rewritten in place and cut to the
# terminal's width; elsewhere (CI's log) a line at each tenth of the tests. A test that fails
# gets a line of its own as it ends. Then ctest's closing lines as ctest writes them ("100%
# tests passed, 0 tests failed out of N", the label times, the tests that did not run, the
# ones that failed), each skipped test with the reason it gave, and the output of each failed
# test, all taken from ctest's own record of the run (Testing/Temporary/LastTest.log of the
# build directory). Exits with ctest's exit code.
set -uo pipefail

if (($# < 2)); then
    echo "usage: $0 LOG CTEST [ARGUMENT...]" >&2
    exit 2
fi
log=$1
shift
mkdir -p "$(dirname "$log")"

# The width our lines are cut to: the terminal's, else COLUMNS, else 80.
on_terminal=0
width=
if [[ -t 1 ]]; then
    on_terminal=1
    width=$(stty size < /dev/tty 2> /dev/null | cut -d ' ' -f 2)
fi
[[ $width =~ ^[1-9][0-9]*$ ]] || width=${COLUMNS:-80}
[[ $width =~ ^[1-9][0-9]*$ ]] || width=80
((width >= 20)) || width=20

# cut TEXT: TEXT, cut to the width (the last column left free, so that no terminal wraps).
cut_to_width() {
    local text=$1 room=$((width - 1))
    if ((${#text} > room)); then
        printf '%s...' "${text:0:room-3}"
    else
        printf '%s' "$text"
    fi
}

# wrap TEXT: TEXT in pieces of the width (the last column left free), one line each.
wrap_to_width() {
    local text=$1 room=$((width - 1))
    while ((${#text} > room)); do
        printf '%s\n' "${text:0:room}"
        text=${text:room}
    done
    printf '%s\n' "$text"
}

# The live part: reads ctest's output, writes the brief form; ctest's closing lines (from the
# "N% tests passed" line on) as they stand. The test project's directory goes to the file
# named by $1, for the record of the run.
brief() {
    local project_file=$1 line done_count total status name shown_tenth=0 closing=0
    local in_output=0 progress_shown=0
    while IFS= read -r line; do
        if ((closing)); then
            printf '%s\n' "$line"
            continue
        fi
        if [[ $line =~ ^Test\ project\ (.*)$ ]]; then
            printf '%s\n' "${BASH_REMATCH[1]}" > "$project_file"
            continue
        fi
        # "12/345 Test  #67: NAME ......   Passed    0.05 sec": the name may hold blanks, dots
        # and quotes (GoogleTest's parameters); the last run of dots after a blank ends it.
        if [[ $line =~ ^\ *([0-9]+)/([0-9]+)\ Test\ +#[0-9]+:\ (.*)\ \.+\ *(.*)$ ]]; then
            done_count=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
            name=${BASH_REMATCH[3]} status=${BASH_REMATCH[4]}
            status=${status#\*\*\*}  # Passed, Skipped, Failed, Timeout, Not Run, Exception: ...
            [[ $status =~ ^(.*[^\ ])\ +[0-9.]+\ sec$ ]] && status=${BASH_REMATCH[1]}
            in_output=0
            if [[ $status != Passed && $status != Skipped && $status != "Not Run (Disabled)" ]]; then
                ((progress_shown)) && printf '\r\033[K'
                progress_shown=0
                cut_to_width "$status ($done_count/$total): $name"
                printf '\n'
                # ctest's copy of its output follows (the whole of it comes below); a test
                # that did not start has none.
                [[ $status == "Not Run" ]] || in_output=1
            fi
            if ((on_terminal)); then
                printf '\r\033[K%s' "$(cut_to_width "[$done_count/$total] $name")"
                progress_shown=1
            elif ((done_count * 10 / total > shown_tenth || done_count == total)); then
                shown_tenth=$((done_count * 10 / total))
                printf '%s\n' "$(cut_to_width "$((done_count * 100 / total))% of the tests done ($done_count of $total)")"
            fi
            continue
        fi
        if [[ $line =~ ^[0-9]+%\ tests\ passed || $line == "No tests were found!!!" ]]; then
            ((progress_shown)) && printf '\r\033[K'
            progress_shown=0
            closing=1
            printf '\n%s\n' "$line"
            continue
        fi
        # A test's start, a failed test's output as ctest copies it, the blank lines between:
        # in the log only. Anything else (ctest's own complaints, such as a test program it
        # cannot find) is shown whole, wrapped to the width.
        [[ $line =~ ^\ +Start\ +[0-9]+:\  ]] && continue
        ((in_output)) && continue
        [[ -z $line || $line =~ ^Internal\ ctest\ changing ]] && continue
        ((progress_shown)) && printf '\r\033[K'
        progress_shown=0
        wrap_to_width "$line"
    done
    ((progress_shown)) && printf '\r\033[K'
    return 0
}

project_file=$(mktemp /tmp/brief_test_run_XXXXXX)
trap 'rm -f "$project_file"' EXIT
"$@" 2>&1 | tee "$log" | brief "$project_file"
status=${PIPESTATUS[0]}

# below_here PATH: PATH, relative to the current directory when it lies below it.
below_here() {
    case $1 in
        "$PWD"/*) printf '%s' "${1#"$PWD"/}" ;;
        *) printf '%s' "$1" ;;
    esac
}

project=$(cat "$project_file")
record=$project/Testing/Temporary/LastTest.log
if [[ -z $project || ! -f $record ]]; then
    echo "The whole output: $log"
    exit "$status"
fi

# The tests that did not run and the ones that failed, from ctest's closing lists
# ("	 12 - Name (Skipped)"), then their output from the record of the run.
awk -v record="$record" -v width="$width" -v most=150 '
    function flush_reason(    n, i, reason) {
        # GoogleTest: "file:line: Skipped" and the message up to "[  SKIPPED ]"; anything else:
        # the last line the test printed.
        reason = ""
        for (i = 1; i <= lines; ++i) {
            if (out[i] ~ /: Skipped$/) {
                for (n = i + 1; n <= lines && out[n] !~ /^\[  SKIPPED \]/; ++n)
                    reason = reason (reason == "" ? "" : "\n") out[n]
                return reason
            }
        }
        for (i = lines; i >= 1; --i) if (out[i] != "") return out[i]
        return "(it printed nothing)"
    }
    function wrap(text, indent,    words, n, i, line, result, parts, p, np) {
        result = ""
        np = split(text, parts, "\n")
        for (p = 1; p <= np; ++p) {
            n = split(parts[p], words, " ")
            line = indent
            for (i = 1; i <= n; ++i) {
                if (line != indent && length(line) + 1 + length(words[i]) > width - 1) {
                    result = result line "\n"
                    line = indent
                }
                line = line (line == indent ? "" : " ") words[i]
            }
            result = result line "\n"
        }
        return result
    }
    FNR == NR {
        if ($0 ~ /^The following tests did not run:/) { list = "skipped"; next }
        if ($0 ~ /^The following tests FAILED:/) { list = "failed"; next }
        if (list != "" && match($0, /^\t *[0-9]+ - /)) {
            entry = substr($0, RLENGTH + 1)
            if (match(entry, / \([^()]*\)$/)) {
                name = substr(entry, 1, RSTART - 1)
                why = substr(entry, RSTART + 2, RLENGTH - 3)
                if (list == "skipped") { skipped[++nskipped] = name; skipWord[name] = why }
                else { failed[++nfailed] = name; failWord[name] = why }
                wanted[name] = 1
            }
            next
        }
        if ($0 !~ /^\t/) list = ""
        next
    }
    /^[0-9]+\/[0-9]+ Testing: / { current = substr($0, index($0, ": ") + 2); next }
    /^Output:$/ && (current in wanted) { getline; capturing = 1; lines = 0; next }
    capturing && /^<end of output>$/ {
        capturing = 0
        if (current in skipWord) reason[current] = flush_reason()
        count[current] = lines
        for (i = 1; i <= lines; ++i) output[current, i] = out[i]
        next
    }
    capturing { out[++lines] = $0; next }
    END {
        if (nskipped > 0) {
            printf "\nSkipped, and why (%d):\n", nskipped
            for (i = 1; i <= nskipped; ++i) {
                name = skipped[i]
                print "  " name
                if (skipWord[name] != "Skipped") printf "%s", wrap("(" skipWord[name] ")", "      ")
                else if (name in reason) printf "%s", wrap(reason[name], "      ")
                else print "      (no output recorded)"
            }
        }
        for (i = 1; i <= nfailed; ++i) {
            name = failed[i]
            printf "\n--- %s (%s), its output:\n", name, failWord[name]
            n = count[name] + 0
            if (n == 0) print "(it printed nothing)"
            for (j = 1; j <= n; ++j) {
                if (n > 2 * most && j == most + 1) {
                    printf "... %d lines left out, all of them in %s ...\n", n - 2 * most, record
                    j = n - most
                }
                print output[name, j]
            }
            print "--- end of its output"
        }
    }
' "$log" "$record"
echo
echo "The whole output: $log"
echo "Each test's output, passed or not: $(below_here "$record")"
exit "$status"
