#!/bin/sh
# The test fixture of the end-to-end tests of the Windows programs.  As
# root they run the programs as user 65534, in a Wine prefix that user owns
# (Wine refuses another user's): set up makes one in the temporary
# directory, which that user reaches wherever the build tree lies (TMPDIR
# where that user may enter it, else /tmp), starts its server with every
# output kept from ctest's pipes, and writes its path to <state file>;
# clean up ends the server and removes the prefix.  Wine run as that user
# takes <prefix>/tmp for TMPDIR, its own (the harness, program_run.h, gives
# it the same): root's TMPDIR may be private to root.  As any other user,
# or with TABLEAU2C_UNPRIVILEGED_WINEPREFIX set, there is no prefix to make.
#
# Clean up also ends the server of the build's own prefix, <build prefix>,
# which the tests' runs as the tests' user keep for a minute after their
# last program: no process of the suite outlives it (the suite's last
# test, no_process_left_test.sh, which runs after this one, fails if any
# does).
#
# usage: windows_unprivileged_prefix.sh setup|cleanup <state file> <wine64> <wineserver64> [<build prefix>]
set -eu
step=$1
state=$2
wine=$3
server=$4
build_prefix=${5:-}

as_user() { # <prefix> <command>...
    prefix=$1
    shift
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$prefix" WINEPREFIX="$prefix" TMPDIR="$prefix/tmp" \
        WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" "$@" </dev/null >/dev/null 2>&1
}
# Where user 65534 may enter: TMPDIR, or /tmp where it may not.
base() {
    if setpriv --reuid=65534 --regid=65534 --clear-groups test -x "${TMPDIR:-/tmp}"; then
        echo "${TMPDIR:-/tmp}"
    else
        echo /tmp
    fi
}
# The prefix of an earlier run, ended before its clean up.
remove() {
    [ -f "$state" ] || return 0
    old=$(cat "$state")
    rm -f "$state"
    case $old in
    "$(base)"/tableau2c-wine-* | /tmp/tableau2c-wine-*) ;;
    *) return 0 ;;
    esac
    [ ! -d "$old" ] || { as_user "$old" "$server" -k || :; rm -rf "$old"; }
}

if [ "$step" = cleanup ] && [ -n "$build_prefix" ] && [ -d "$build_prefix" ]; then
    WINEPREFIX="$build_prefix" "$server" -k </dev/null >/dev/null 2>&1 || :
fi
if [ "$(id -u)" -ne 0 ] || [ -n "${TABLEAU2C_UNPRIVILEGED_WINEPREFIX:-}" ]; then
    echo "no prefix of user 65534 to make: the programs run as this user, or in TABLEAU2C_UNPRIVILEGED_WINEPREFIX"
    exit 0
fi
case $step in
setup)
    remove
    prefix=$(mktemp -d "$(base)/tableau2c-wine-XXXXXX")
    chmod 755 "$prefix"
    mkdir "$prefix/tmp"
    chown 65534:65534 "$prefix" "$prefix/tmp"
    # The server first: while wineboot's own runs, wineserver -p fails.  It
    # stays a minute after the last program.
    as_user "$prefix" "$server" -p60 || :
    as_user "$prefix" "$wine" wineboot -i || { echo "FAIL: wineboot as user 65534 in $prefix"; exit 1; }
    echo "$prefix" >"$state"
    echo "made $prefix for user 65534"
    ;;
cleanup)
    remove
    ;;
*)
    echo "usage: $0 setup|cleanup <state file> <wine64> <wineserver64> [<build prefix>]"
    exit 2
    ;;
esac
