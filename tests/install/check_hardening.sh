#!/bin/sh
# Checks one built ELF file for the hardening that the build asks for: a read-only relocation
# table resolved at start (GNU_RELRO and BIND_NOW), the stack protector and fortified libc
# calls (seen as the imports they turn into), and for a program, position independence.
#
# usage: check_hardening.sh READELF program|module FILE
set -u

if [ $# -ne 3 ]; then
    echo "usage: $0 READELF program|module FILE" >&2
    exit 2
fi
readelf=$1
kind=$2
file=$3
failed=0

fail() {
    echo "$file: $1"
    failed=1
}

segments=$("$readelf" -lW "$file") || exit 1
dynamic=$("$readelf" -dW "$file") || exit 1
imports=$("$readelf" --dyn-syms -W "$file" | awk '$7 == "UND" { print $8 }') || exit 1

echo "$segments" | grep -q 'GNU_RELRO' || fail "no GNU_RELRO segment (-z relro)"
echo "$dynamic" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "not bound at start (-z now)"
echo "$imports" | grep -q '^__stack_chk_fail' || fail "no stack protector (__stack_chk_fail not imported)"
echo "$imports" | grep -Eq '^__[a-z0-9_]+_chk(@|$)' || fail "no fortified call (no __*_chk imported)"
case $kind in
    program)
        "$readelf" -hW "$file" | grep -Eq 'Type:[[:space:]]+DYN' || fail "not position-independent (ELF type)"
        echo "$dynamic" | grep -Eq '\(FLAGS_1\).*PIE' || fail "not linked as PIE (no PIE flag)"
        ;;
    module) ;;
    *) echo "$0: unknown kind $kind" >&2; exit 2 ;;
esac

if [ "$failed" -ne 0 ]; then
    exit 1
fi
echo "$file: relro, now, stack protector, fortified calls$([ "$kind" = program ] && echo ', PIE')"
