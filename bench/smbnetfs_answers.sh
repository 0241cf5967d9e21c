#!/usr/bin/env bash
# What a Samba share mounted through smbnetfs (FUSE) answers to vok's and NODRIX's calls:
# tests/netfs/engine_answers run on the mount, with the share's own directory on this computer
# as the other side; then vok on the mount, for a new name and an existing one. smbd and
# smbnetfs run in a network namespace of the script's own (an own loopback, nothing else),
# smbnetfs, the questions and vok in a mount namespace of their own; smbd's configuration,
# state and the client's home are in a scratch directory.
#
#   bench/smbnetfs_answers.sh [BUILD_DIR]     # default build/default; as root
#
# Needs samba and smbnetfs. Nothing of the machine's own Samba set-up is read or changed; the
# namespace vnsmb<PID> and the scratch directory go at the end, also when interrupted.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
build=${1:-build/default}
answers=$(readlink -f "$build/tests/netfs/engine_answers")
vok=$(readlink -f "$build/vok/vok")
[[ -x $answers ]] || { echo "bench/smbnetfs_answers.sh: $answers is missing: build the default preset" >&2; exit 1; }
(( EUID == 0 )) || { echo "bench/smbnetfs_answers.sh: needs root" >&2; exit 1; }
for program in /usr/sbin/smbd /usr/bin/smbnetfs; do
    [[ -x $program ]] || { echo "bench/smbnetfs_answers.sh: $program is missing (samba, smbnetfs)" >&2; exit 1; }
done
ns=vnsmb$$
dir=$(mktemp -d "/tmp/$ns-XXXXXX")
# The namespace's own loopback: nothing leaves it.
address=127.0.0.1
cleanup() {
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
    ip netns delete "$ns" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM
ip netns add "$ns"
ip -n "$ns" link set lo up
mkdir -p "$dir"/{share,private,lock,state,cache,pid,ncalrpc,home/.smb,mnt}
chmod 0777 "$dir/share"
cat > "$dir/smb.conf" <<END
[global]
  interfaces = $address
  bind interfaces only = yes
  disable netbios = yes
  smb ports = 445
  private dir = $dir/private
  lock directory = $dir/lock
  state directory = $dir/state
  cache directory = $dir/cache
  pid directory = $dir/pid
  ncalrpc dir = $dir/ncalrpc
  map to guest = Bad User
  log level = 1
[bbs]
  path = $dir/share
  read only = no
  guest ok = yes
  force user = root
END
cat > "$dir/home/.smb/smbnetfs.conf" <<END
auth "guest" ""
smb_query_browsers "false"
host $address visible=true
END
cp "$dir/home/.smb/smbnetfs.conf" "$dir/smbnetfs.conf"
# Started from a subshell, so that its kill at the end is no job of this shell's to report.
( ip netns exec "$ns" /usr/sbin/smbd --foreground --no-process-group --configfile="$dir/smb.conf" \
    --debug-stdout > "$dir/smbd.log" 2>&1 & )
for _ in $(seq 100); do grep -q "daemon 'smbd' finished starting up" "$dir/smbd.log" 2>/dev/null && break; sleep 0.1; done
echo "smbnetfs answers: $(date -u '+%Y-%m-%d %H:%M UTC'), samba $(dpkg-query -W -f='${Version}' samba), smbnetfs $(dpkg-query -W -f='${Version}' smbnetfs)"
ip netns exec "$ns" unshare --mount --propagation private /bin/bash -c "
    HOME='$dir/home' smbnetfs '$dir/mnt' -f -o config='$dir/smbnetfs.conf' > '$dir/smbnetfs.log' 2>&1 &
    for _ in \$(seq 100); do [[ -d '$dir/mnt/$address/bbs' ]] && break; sleep 0.1; done
    [[ -d '$dir/mnt/$address/bbs' ]] || { echo 'the share did not appear'; cat '$dir/smbnetfs.log'; exit 1; }
    '$answers' '$dir/mnt/$address/bbs' '$dir/share'
    # What vok makes of these answers: a new name (never made under its name and stamped
    # afterwards) and an existing one.
    touch '$dir/share/OLD.SEM'
    for name in NEW.SEM OLD.SEM; do
        (cd '$dir/mnt/$address/bbs' && TZ=UTC '$vok' \$name 5 > '$dir/vok.out' 2> '$dir/vok.err')
        tail -n 1 '$dir/vok.out' | sed 's/^/vok: /'
        sed 's/^/vok, standard error: /' '$dir/vok.err'
    done
    echo \"the share holds: \$(cd '$dir/share' && ls -A | tr '\\n' ' ')\"
    fusermount3 -u '$dir/mnt' || umount -l '$dir/mnt'
"
