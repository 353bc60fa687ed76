#!/bin/sh
# The test fixture of the end-to-end tests of the Windows programs.  As
# root they run the programs as user 65534, in a Wine prefix that user owns
# (Wine refuses another user's): set up makes one in the temporary
# directory, which that user reaches wherever the build tree lies, starts
# its server with every output kept from ctest's pipes, and writes its path
# to <state file>; clean up ends the server and removes the prefix.  As any
# other user, or with TABLEAU2C_UNPRIVILEGED_WINEPREFIX set, there is
# nothing to do.
#
# usage: windows_unprivileged_prefix.sh setup|cleanup <state file> <wine64> <wineserver64>
set -eu
step=$1
state=$2
wine=$3
server=$4

as_user() { # <prefix> <command>...
    prefix=$1
    shift
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$prefix" WINEPREFIX="$prefix" \
        WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" "$@" </dev/null >/dev/null 2>&1
}
# The prefix of an earlier run, ended before its clean up.
remove() {
    [ -f "$state" ] || return 0
    old=$(cat "$state")
    rm -f "$state"
    case $old in
    "${TMPDIR:-/tmp}"/tableau2c-wine-*) ;;
    *) return 0 ;;
    esac
    [ ! -d "$old" ] || { as_user "$old" "$server" -k || :; rm -rf "$old"; }
}

if [ "$(id -u)" -ne 0 ] || [ -n "${TABLEAU2C_UNPRIVILEGED_WINEPREFIX:-}" ]; then
    echo "nothing to do: the programs run as this user, or in TABLEAU2C_UNPRIVILEGED_WINEPREFIX"
    exit 0
fi
case $step in
setup)
    remove
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/tableau2c-wine-XXXXXX")
    chmod 755 "$prefix"
    chown 65534:65534 "$prefix"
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
    echo "usage: $0 setup|cleanup <state file> <wine64> <wineserver64>"
    exit 2
    ;;
esac
