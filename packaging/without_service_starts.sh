#!/usr/bin/env bash
# Runs a command (a package install) with Debian's service policy answering 101, "action
# forbidden", so that no package it installs starts a service of this machine:
#
#   without_service_starts.sh COMMAND [ARGUMENT...]
#
# openssh-server, which the tests need for its sshd program, would otherwise start the
# machine's own ssh server on port 22 at once (the tests start servers of their own). The
# policy is the file /usr/sbin/policy-rc.d, which invoke-rc.d asks before it starts or stops
# a service. It is ours only for the command's duration: removed when the command ends, also
# when it fails or the run is interrupted. A policy the machine has already is left as it is,
# and it rules. Exits with the command's exit code.
set -u

if (($# == 0)); then
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
fi

policy=/usr/sbin/policy-rc.d
if [[ -e $policy || -L $policy ]]; then
    exec "$@"
fi

marker="# without_service_starts.sh: no service starts during this install; removed after it"
# Removes the policy if it is still ours.
remove_policy() {
    if [[ -f $policy && ! -L $policy ]] && grep -qxF "$marker" "$policy" 2> /dev/null; then
        rm -f "$policy"
    fi
}
trap remove_policy EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# noclobber: a policy made meanwhile by someone else is not overwritten (and then rules).
if ! (set -o noclobber && printf '#!/bin/sh\n%s\nexit 101\n' "$marker" > "$policy") 2> /dev/null; then
    trap - EXIT
    exec "$@"
fi
chmod 755 "$policy"

"$@"
