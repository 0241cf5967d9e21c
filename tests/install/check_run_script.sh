#!/bin/sh
# The set-up script ./run, with the package tools it calls replaced by recording stand-ins on
# PATH (dpkg-query answers from a list of installed packages; apt-get and cmake only record
# their arguments): run as another user it prints the apt-get line of exactly the missing
# packages and stops before building; run as root it installs exactly those and goes on to the
# build. The demo asks only for the build tools, and shows one line per set-up stage with the
# stages' output in build/demo/logs; so do the tests, in build/default/logs and build/asan/logs.
# While the packages install, a service policy keeps every service from starting, and goes
# afterwards (checked in a private view of /usr/sbin, so that this machine's stays untouched). The usage: on standard output with exit code 0 when asked
# for, on standard error with 2 after a wrong word.
#
# usage: check_run_script.sh RUN_SCRIPT
set -u

if [ $# -ne 1 ]; then
    echo "usage: $0 RUN_SCRIPT" >&2
    exit 2
fi
scratch=$(mktemp -d /tmp/run_script_XXXXXX)
chmod 755 "$scratch"
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
    echo "FAILED: $1"
    failed=1
}

# A copy beside the stand-ins: ./run works from its own directory, and calls the scripts
# beside it.
source_tree=$(dirname "$1")
mkdir "$scratch/tree" "$scratch/bin"
cp "$1" "$scratch/tree/run"
mkdir -p "$scratch/tree/fuzz" "$scratch/tree/packaging" "$scratch/tree/tests"
cp "$source_tree/packaging/without_service_starts.sh" "$scratch/tree/packaging/"
cp "$source_tree/tests/brief_test_run.sh" "$scratch/tree/tests/"
printf '#!/bin/sh\necho "fuzz $*" >> "%s/calls"\n' "$scratch" > "$scratch/tree/fuzz/run_smoke.sh"
cat > "$scratch/bin/dpkg-query" <<END
#!/bin/sh
# dpkg-query -W -f=FORMAT PACKAGE
for package in \$(cat "$scratch/installed"); do
    [ "\$package" = "\$3" ] && { printf installed; exit 0; }
done
echo "dpkg-query: no packages found matching \$3" >&2
exit 1
END
# Each stand-in also prints a line of its own, as the real tools print many: the set-up stages
# must keep them off the screen.
for tool in apt-get cmake ctest; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\necho "noise from %s"\n' "$tool" "$scratch" "$tool" > "$scratch/bin/$tool"
done
# apt-get's install also notes what the service policy answers while it runs, and fails when
# the file apt-fails exists.
cat >> "$scratch/bin/apt-get" <<END
if [ "\$1" = install ]; then
    if [ -e /usr/sbin/policy-rc.d ]; then
        /usr/sbin/policy-rc.d ssh start
        echo "policy-rc.d answers \$?" >> "$scratch/policy"
    else
        echo "no policy-rc.d" >> "$scratch/policy"
    fi
    [ -e "$scratch/apt-fails" ] && exit 100
fi
exit 0
END
chmod 755 "$scratch/bin"/* "$scratch/tree/run" "$scratch/tree/fuzz/run_smoke.sh"
touch "$scratch/calls"
chmod 666 "$scratch/calls"

# Everything installed but git and mandoc.
echo "build-essential cmake ninja-build libgtest-dev libgmock-dev tmux strace acl groff-base man-db
pkg-config file dpkg-dev debhelper lintian openssh-server sshfs fuse3 iproute2 nftables vde-switch
vde-wirefilter iputils-ping glusterfs-server glusterfs-client samba smbnetfs clang libclang-rt-dev" > "$scratch/installed"

as_user() {  # runs the arguments as an unprivileged user when this is root
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
    else
        "$@"
    fi
}

# The usage: asked for, on standard output with 0; after a wrong word, on standard error with 2.
for words in "" help --help; do
    # shellcheck disable=SC2086 # no word, or one
    PATH="$scratch/bin:$PATH" "$scratch/tree/run" $words > "$scratch/out" 2> "$scratch/err"
    status=$?
    [ "$status" -eq 0 ] || fail "./run $words ended with $status"
    grep -q '^usage: ./run demo | test | fuzz' "$scratch/out" || fail "./run $words printed no usage on standard output"
    [ -s "$scratch/err" ] && { cat "$scratch/err"; fail "./run $words wrote to standard error"; }
done
for words in bogus "help more" "demo more"; do
    # shellcheck disable=SC2086
    PATH="$scratch/bin:$PATH" "$scratch/tree/run" $words > "$scratch/out" 2> "$scratch/err"
    status=$?
    [ "$status" -eq 2 ] || fail "./run $words ended with $status, not 2"
    grep -q '^usage: ./run demo | test | fuzz' "$scratch/err" || fail "./run $words printed no usage on standard error"
    [ -s "$scratch/out" ] && { cat "$scratch/out"; fail "./run $words wrote to standard output"; }
done
[ -s "$scratch/calls" ] && { cat "$scratch/calls"; fail "the usage ran apt-get or cmake"; }

# Not root: the line to run, nothing installed, nothing built.
: > "$scratch/calls"
PATH="$scratch/bin:$PATH" as_user "$scratch/tree/run" test > "$scratch/out" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "./run test as a user ended with $status"
grep -qx '    apt-get update && apt-get install -y --no-install-recommends git mandoc' "$scratch/out" ||
    { cat "$scratch/out"; fail "./run test as a user did not print the apt-get line of git and mandoc"; }
[ -s "$scratch/calls" ] && { cat "$scratch/calls"; fail "./run test as a user ran apt-get or cmake"; }

# The demo needs only the build tools: git is missing, mandoc is not asked for.
: > "$scratch/calls"
PATH="$scratch/bin:$PATH" as_user "$scratch/tree/run" demo > "$scratch/out" 2>&1
grep -qx '    apt-get update && apt-get install -y --no-install-recommends git' "$scratch/out" ||
    { cat "$scratch/out"; fail "./run demo as a user did not ask for git alone"; }

# Root: installs exactly the missing packages, then builds and tests.
if [ "$(id -u)" -eq 0 ]; then
    : > "$scratch/calls"
    PATH="$scratch/bin:$PATH" "$scratch/tree/run" test > "$scratch/out" 2>&1
    status=$?
    [ "$status" -eq 0 ] || { cat "$scratch/out"; fail "./run test as root ended with $status"; }
    # The tests run at most 8 at once, and no more than the cores this may run on.
    cores=$(nproc)
    jobs=$((cores < 8 ? cores : 8))
    expected="apt-get update
apt-get install -y --no-install-recommends git mandoc
cmake --preset default
cmake --build --preset default
ctest --preset default -j $jobs
cmake --preset asan
cmake --build --preset asan
ctest --preset asan -j $jobs"
    [ "$(cat "$scratch/calls")" = "$expected" ] || { cat "$scratch/calls"; fail "./run test as root made other calls"; }
    # One line per stage; what ctest says besides its test lines is shown (the brief form
    # itself is checked by check_brief_test_run.sh).
    expected='== installing the missing Debian packages: git mandoc (log: build/default/logs/apt.log)
== configuring the default build (build/default) (log: build/default/logs/configure.log)
== building the default build (log: build/default/logs/build.log)
== testing the default build (log: build/default/logs/test.log)
noise from ctest
The whole output: build/default/logs/test.log
== configuring the asan build (build/asan) (log: build/asan/logs/configure.log)
== building the asan build (log: build/asan/logs/build.log)
== testing the asan build (log: build/asan/logs/test.log)
noise from ctest
The whole output: build/asan/logs/test.log'
    [ "$(cat "$scratch/out")" = "$expected" ] || { cat "$scratch/out"; fail "./run test as root showed more than one line per stage"; }
    for log in default/logs/apt default/logs/configure default/logs/build default/logs/test \
               asan/logs/configure asan/logs/build asan/logs/test; do
        grep -q "^noise from" "$scratch/tree/build/$log.log" || fail "./run test kept no output in build/$log.log"
    done

    # The demo as root: git installed with one line on the screen, each stage's output in its
    # log, the demonstration (the last build call) shown as it runs.
    : > "$scratch/calls"
    (cd "$scratch" && PATH="$scratch/bin:$PATH" "$scratch/tree/run" demo) > "$scratch/out" 2>&1
    status=$?
    [ "$status" -eq 0 ] || { cat "$scratch/out"; fail "./run demo as root ended with $status"; }
    expected='apt-get update
apt-get install -y --no-install-recommends git
cmake --preset demo
cmake --build --preset demo --target vok bbshost nodrix
cmake --build --preset demo -- --quiet'
    [ "$(cat "$scratch/calls")" = "$expected" ] || { cat "$scratch/calls"; fail "./run demo as root made other calls"; }
    expected='== installing the missing Debian packages: git (log: build/demo/logs/apt.log)
== configuring the demo build (build/demo) (log: build/demo/logs/configure.log)
== building vok, bbshost and the NODRIX module (log: build/demo/logs/build.log)
noise from cmake'
    [ "$(cat "$scratch/out")" = "$expected" ] || { cat "$scratch/out"; fail "./run demo as root showed more than one line per stage"; }
    for log in apt configure build; do
        grep -q "^noise from" "$scratch/tree/build/demo/logs/$log.log" ||
            fail "./run demo kept no output in build/demo/logs/$log.log"
    done

    # Nothing missing: nothing installed.
    echo "git mandoc" >> "$scratch/installed"
    : > "$scratch/calls"
    PATH="$scratch/bin:$PATH" "$scratch/tree/run" demo > "$scratch/out" 2>&1
    expected='cmake --preset demo
cmake --build --preset demo --target vok bbshost nodrix
cmake --build --preset demo -- --quiet'
    [ "$(cat "$scratch/calls")" = "$expected" ] || { cat "$scratch/calls"; fail "./run demo with nothing missing made other calls"; }

    # The service policy while the packages install, in a view of /usr/sbin of this test's own
    # (an overlay in a mount namespace): with none of the machine's, ours answers 101 during the
    # install and is gone after it, also when the install fails or the run is interrupted; one
    # of the machine's answers instead, and stays as it was.
    sed -i '$d' "$scratch/installed"  # git and mandoc missing again
    cat > "$scratch/policy_cases.sh" <<'END'
scratch=$1
failed=0
fail() { echo "FAILED: $1"; failed=1; }
policy=/usr/sbin/policy-rc.d
rm -f "$policy"
cd "$scratch" || exit 1

: > policy
PATH="$scratch/bin:$PATH" tree/run test > out 2>&1 || { cat out; fail "./run test with the policy ended with $?"; }
[ "$(cat policy)" = "policy-rc.d answers 101" ] || { cat policy; fail "the install ran without a policy answering 101"; }
[ -e "$policy" ] && fail "the policy stayed after the install"

: > policy
touch apt-fails
PATH="$scratch/bin:$PATH" tree/run demo > out 2>&1
status=$?
rm apt-fails
[ "$status" -eq 1 ] || fail "./run demo after a failed install ended with $status, not 1"
grep -qxF './run: installing the missing Debian packages: git failed; the whole output is in build/demo/logs/apt.log' out ||
    { cat out; fail "a failed install did not name its log"; }
[ "$(cat policy)" = "policy-rc.d answers 101" ] || { cat policy; fail "the failed install ran without the policy"; }
[ -e "$policy" ] && fail "the policy stayed after a failed install"

# Interrupted: the command ends its parent, the wrapper, with SIGTERM.
bash tree/packaging/without_service_starts.sh sh -c '/usr/sbin/policy-rc.d; echo $? > answer; kill -TERM $PPID'
status=$?
[ "$status" -eq 143 ] || fail "the interrupted wrapper ended with $status, not 143"
[ "$(cat answer)" = 101 ] || fail "the interrupted command ran without the policy"
[ -e "$policy" ] && fail "the policy stayed after an interrupted install"

# The machine's own policy: it answers, and nothing of it changes.
printf '#!/bin/sh\n# the machine'"'"'s own\nexit 0\n' > "$policy"
chmod 700 "$policy"
cp -p "$policy" machine-policy
: > policy
PATH="$scratch/bin:$PATH" tree/run test > out 2>&1 || { cat out; fail "./run test under the machine's policy ended with $?"; }
[ "$(cat policy)" = "policy-rc.d answers 0" ] || { cat policy; fail "the machine's policy did not rule the install"; }
cmp -s "$policy" machine-policy || fail "the machine's policy was changed"
[ "$(stat -c %a "$policy")" = 700 ] || fail "the machine's policy lost its mode"
exit $failed
END
    mkdir "$scratch/sbin-upper" "$scratch/sbin-work"
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare --mount --propagation private sh -c '
        mount -t overlay overlay -o "lowerdir=/usr/sbin,upperdir=$1/sbin-upper,workdir=$1/sbin-work" /usr/sbin ||
            exit 125
        exec sh "$1/policy_cases.sh" "$1"' sh "$scratch"
    case $? in
        0) ;;
        125) echo "no overlay of /usr/sbin here: the service policy is left out" ;;
        *) fail "the service policy" ;;
    esac
else
    echo "not root: the installing half is left out"
fi

[ "$failed" -eq 0 ] && echo "./run: prints the apt-get line as a user, installs the missing packages as root"
exit $failed
