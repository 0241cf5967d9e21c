#!/bin/sh
# Fetches the lintian of Debian's development release (unstable) into DIR, without changing this
# machine: apt reads unstable's package list into DIR alone (its own sources, lists, cache and an
# empty dpkg status), downloads lintian and the one Perl module of a version bookworm lacks
# (libdistro-info-perl), and they are unpacked under DIR. It prints the command that runs that
# lintian: DIR/lintian, which puts the newer Perl module first.
#
# The newer lintian runs on bookworm's Perl with bookworm's modules: the packages it needs that
# bookworm has (libfile-libmagic-perl, liblist-someutils-xs-perl and the rest that bookworm's
# own lintian needs) must be installed.
#
# usage: fetch_newer_lintian.sh DIR
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
mkdir -p "$1"
dir=$(cd "$1" && pwd)
suite=${NEWER_LINTIAN_SUITE:-unstable}
mirror=${NEWER_LINTIAN_MIRROR:-http://deb.debian.org/debian}

mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/downloads" "$dir/root"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" \
    > "$dir/apt/sources.list"
: > "$dir/apt/status"
set -- -o Dir::Etc::sourcelist="$dir/apt/sources.list" -o Dir::Etc::sourceparts=/nonexistent \
    -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache" \
    -o Dir::State::status="$dir/apt/status" -o APT::Sandbox::User=root

if ! apt-get "$@" update > "$dir/apt.log" 2>&1; then
    cat "$dir/apt.log" >&2
    echo "$0: cannot read the package list of $suite from $mirror" >&2
    exit 1
fi
if ! (cd "$dir/downloads" && apt-get "$@" download lintian libdistro-info-perl) >> "$dir/apt.log" 2>&1; then
    cat "$dir/apt.log" >&2
    echo "$0: cannot download lintian of $suite" >&2
    exit 1
fi
for deb in "$dir"/downloads/*.deb; do
    dpkg-deb -x "$deb" "$dir/root"
done

cat > "$dir/lintian" << EOF
#!/bin/sh
PERL5LIB="$dir/root/usr/share/perl5\${PERL5LIB:+:\$PERL5LIB}" exec "$dir/root/usr/bin/lintian" "\$@"
EOF
chmod +x "$dir/lintian"
echo "$dir/lintian"
