#!/usr/bin/env bash
# How many of N machines reconnecting at once an ssh server drops at its stock MaxStartups
# (10:30:100: past 10 unauthenticated connections it drops each new one with a chance rising
# from 30 % to 100 % at 100) and at a raised one. Two network namespaces of the script's own
# joined by a veth pair, an sshd of its own in one (its own keys and configuration in a scratch
# directory, SFTP only), N ssh clients started at the same moment in the other, each logging in
# and running a command (the login is what the limit counts); the figure is how many did not get in.
#
#   bench/sshd_max_startups.sh [N...]      # default 10 20 32 64 128; as root
#
# Nothing of the machine's own ssh set-up or network is touched; the namespaces are
# vnms<PID>-srv and vnms<PID>-cli and go at the end, also when the script is interrupted.
set -euo pipefail
(( EUID == 0 )) || { echo "bench/sshd_max_startups.sh: needs root (network namespaces)" >&2; exit 1; }
counts=("$@")
(( ${#counts[@]} )) || counts=(10 20 32 64 128)
tag=vnms$$
srv=$tag-srv cli=$tag-cli
dir=$(mktemp -d "/tmp/$tag-XXXXXX")
sshd_pid=
cleanup() {
    [[ -n $sshd_pid ]] && kill "$sshd_pid" 2>/dev/null || true
    for ns in "$srv" "$cli"; do
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
        ip netns delete "$ns" 2>/dev/null || true
    done
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM
ip netns add "$srv"
ip netns add "$cli"
ip -n "$srv" link add eth0 type veth peer name eth0 netns "$cli"
ip -n "$srv" addr add 10.219.20.1/24 dev eth0
ip -n "$cli" addr add 10.219.20.2/24 dev eth0
for ns in "$srv" "$cli"; do ip -n "$ns" link set eth0 up; ip -n "$ns" link set lo up; done
ssh-keygen -q -t ed25519 -N '' -C max-startups -f "$dir/host_key"
ssh-keygen -q -t ed25519 -N '' -C max-startups -f "$dir/client_key"
cp "$dir/client_key.pub" "$dir/authorized_keys"
mkdir -p /run/sshd

run_with() {  # run_with LABEL MAXSTARTUPS-LINE-OR-EMPTY
    local label=$1 line=$2
    {
        echo "ListenAddress 10.219.20.1"
        echo "Port 22"
        echo "HostKey $dir/host_key"
        echo "AuthorizedKeysFile $dir/authorized_keys"
        echo "PidFile none"
        echo "StrictModes no"
        echo "UsePAM no"
        echo "PermitRootLogin prohibit-password"
        echo "PasswordAuthentication no"
        echo "KbdInteractiveAuthentication no"
        [[ -n $line ]] && echo "$line"
        echo "Subsystem sftp internal-sftp"
    } > "$dir/sshd_config"
    ip netns exec "$srv" /usr/sbin/sshd -D -f "$dir/sshd_config" -E "$dir/sshd.log" &
    sshd_pid=$!
    for _ in $(seq 50); do grep -q "Server listening" "$dir/sshd.log" 2>/dev/null && break; sleep 0.1; done
    for n in "${counts[@]}"; do
        rm -rf "$dir/out" && mkdir "$dir/out"
        # Every client waits for the same moment, then logs in.
        local go=$(( $(date +%s) + 2 ))
        for i in $(seq "$n"); do
            ip netns exec "$cli" bash -c "while (( \$(date +%s) < $go )); do sleep 0.01; done
                timeout 30 ssh -q -i '$dir/client_key' -o BatchMode=yes -o StrictHostKeyChecking=no \
                  -o UserKnownHostsFile=/dev/null -o ConnectTimeout=20 root@10.219.20.1 true \
                  >/dev/null 2>>"$dir/out/$i.err" && echo ok > '$dir/out/$i.res' || echo failed > '$dir/out/$i.res'" &
        done
        wait $(jobs -p | grep -v "^$sshd_pid\$") 2>/dev/null || true
        local failed
        failed=$(cat "$dir/out"/*.res | grep -c failed || true)
        echo "$label: $n at once: $failed dropped"
        (( failed < n )) || head -c 600 "$dir/out/1.err" >&2
    done
    kill "$sshd_pid"; wait "$sshd_pid" 2>/dev/null || true; sshd_pid=
    : > "$dir/sshd.log"
}
echo "sshd MaxStartups: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
run_with "stock 10:30:100" ""
run_with "MaxStartups 200" "MaxStartups 200"
