#!/bin/sh
# Checks where a rendered manual page takes its header from: the version of the build, and the
# date from SOURCE_DATE_EPOCH, else from the newest changelog entry, never from the time the
# page is rendered.
#
# usage: check_manual_date.sh CMAKE RENDER_SCRIPT PAGE VERSION GZIP
set -u

if [ $# -ne 5 ]; then
    echo "usage: $0 CMAKE RENDER_SCRIPT PAGE VERSION GZIP" >&2
    exit 2
fi
cmake=$1 script=$2 page=$3 version=$4 gzip=$5
scratch=$(mktemp -d /tmp/manual_date_XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failed=0

# A changelog whose newest entry is not today, with a one-digit day.
cat > "$scratch/changelog" <<'END'
semaphore-tools (9.9.9) unstable; urgency=medium

  * Newest entry.

 -- Someone <someone@example.org>  Mon, 3 Feb 2025 12:00:00 +0000

semaphore-tools (1.0.0) unstable; urgency=medium

  * Older entry.

 -- Someone <someone@example.org>  Fri, 15 Nov 2024 12:00:00 +0000
END

# render CASE : renders the page into the scratch directory, prints its .TH line.
render() {
    out="$scratch/$1"
    "$cmake" "-DSOURCE=$page" "-DOUTPUT=$out" "-DVERSION=$version" \
        "-DCHANGELOG=$scratch/changelog" "-DGZIP=$gzip" -P "$script" || return 1
    "$gzip" -dc "$out.gz" | cmp -s - "$out" || echo "$1: the compressed page differs from the page"
    sed -n '1p' "$out"
}

expect() {  # expect CASE TH-LINE DATE
    case $2 in
        ".TH "*" $3 \"semaphore-tools $version\" "*) echo "$1: $2" ;;
        *) echo "$1: expected the date $3 and version $version, got: $2"; failed=1 ;;
    esac
}

line=$(SOURCE_DATE_EPOCH=1700000000 render epoch) || exit 1
expect "SOURCE_DATE_EPOCH" "$line" 2023-11-14

line=$(unset SOURCE_DATE_EPOCH; render changelog) || exit 1
expect "changelog" "$line" 2025-02-03

exit $failed
