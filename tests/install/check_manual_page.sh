#!/bin/sh
# Renders one manual page with one formatter and fails on any message it prints: warnings
# count as failures. Exits 77 (skipped) when the formatter is not installed.
#
# usage: check_manual_page.sh groff|mandoc PAGE
set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 groff|mandoc PAGE" >&2
    exit 2
fi
formatter=$1
page=$2
if ! command -v "$formatter" > /dev/null 2>&1; then
    echo "$formatter is not installed: skipped"
    exit 77
fi
if [ ! -r "$page" ]; then
    echo "$page: cannot be read" >&2
    exit 1
fi

messages=$(mktemp /tmp/manual_page_XXXXXX)
trap 'rm -f "$messages"' EXIT
case $formatter in
    # Every warning category, output discarded.
    groff) groff -ww -z -man "$page" > "$messages" 2>&1 ;;
    # Warnings and errors; style notes are not warnings.
    mandoc) mandoc -T lint -W warning "$page" > "$messages" 2>&1 ;;
    *) echo "$0: unknown formatter $formatter" >&2; exit 2 ;;
esac
status=$?
if [ -s "$messages" ] || [ "$status" -ne 0 ]; then
    echo "$page: $formatter reports (exit status $status):"
    cat "$messages"
    exit 1
fi
echo "$page: $formatter renders it without a message"
