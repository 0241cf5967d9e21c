#!/bin/sh
# Checks where a rendered manual page takes its header from: the version of the build, and the
# date from SOURCE_DATE_EPOCH, else from the last commit, else from the newest changelog entry,
# never from the time the page is rendered.
#
# usage: check_manual_date.sh CMAKE RENDER_SCRIPT PAGE VERSION SOURCE_DIR GZIP [GIT]
set -u

if [ $# -lt 6 ]; then
    echo "usage: $0 CMAKE RENDER_SCRIPT PAGE VERSION SOURCE_DIR GZIP [GIT]" >&2
    exit 2
fi
cmake=$1 script=$2 page=$3 version=$4 source_dir=$5 gzip=$6 git=${7:-}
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

# render CASE [GIT] : renders the page into the scratch directory, prints its .TH line.
render() {
    out="$scratch/$1"
    if [ -n "${2:-}" ]; then git_argument="-DGIT=$2"; else git_argument="-DGIT="; fi
    "$cmake" "-DSOURCE=$page" "-DOUTPUT=$out" "-DVERSION=$version" "-DSOURCE_DIR=$source_dir" \
        "-DCHANGELOG=$scratch/changelog" "-DGZIP=$gzip" "$git_argument" -P "$script" || return 1
    "$gzip" -dc "$out.gz" | cmp -s - "$out" || echo "$1: the compressed page differs from the page"
    sed -n '1p' "$out"
}

expect() {  # expect CASE TH-LINE DATE
    case $2 in
        ".TH "*" $3 \"semaphore-tools $version\" "*) echo "$1: $2" ;;
        *) echo "$1: expected the date $3 and version $version, got: $2"; failed=1 ;;
    esac
}

line=$(SOURCE_DATE_EPOCH=1700000000 render epoch "$git") || exit 1
expect "SOURCE_DATE_EPOCH" "$line" 2023-11-14

if [ -n "$git" ] && "$git" -C "$source_dir" rev-parse --git-dir > /dev/null 2>&1; then
    committed=$(TZ=UTC "$git" -C "$source_dir" log -1 --format=%cd --date=format-local:%Y-%m-%d)
    line=$(unset SOURCE_DATE_EPOCH; render commit "$git") || exit 1
    expect "last commit" "$line" "$committed"
else
    echo "last commit: not a git tree, case left out"
fi

line=$(unset SOURCE_DATE_EPOCH; render changelog) || exit 1
expect "changelog" "$line" 2025-02-03

exit $failed
