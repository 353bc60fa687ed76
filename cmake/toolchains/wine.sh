#!/bin/sh
# The emulator of the Windows toolchain (x86_64-w64-mingw32.cmake): runs a
# Windows program under Wine in the build's own Wine prefix, <directory>/prefix,
# which the first run makes.  Whatever WINEPREFIX says, a build never
# touches another prefix.
#
# The prefix is made, and the server and its services started, with every
# output kept from the caller: the services would otherwise keep the
# caller's standard error, a pipe that ctest reads to its end.  The server
# stays a minute after its last program, so that a suite does not start it
# for every run; the next run after that starts it again, the same way.
#
# usage: wine.sh <directory> <wine64> <wineserver64> [<program> [<argument>...]]
# Without a program it makes the prefix and starts the server alone, as the
# Windows build does in its build step: the first start takes longer than
# ctest waits for a list of tests.
set -eu
directory=$1
wine=$2
server=$3
shift 3

WINEPREFIX="$directory/prefix"
# Wine's own messages would mix with the program's standard error; the
# downloads of Mono and Gecko are never needed, nor menu entries in HOME.
WINEDEBUG=${WINEDEBUG--all}
WINEDLLOVERRIDES="${WINEDLLOVERRIDES-mscoree,mshtml=;winemenubuilder.exe=d}"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
# Nor do the server and the services keep the lock's descriptor, 9, which
# would hold the lock as long as they run.
quietly() { "$@" </dev/null >/dev/null 2>&1 9>&-; }

# Runs that start at once wait for the one that makes the prefix.
if [ ! -f "$directory/made" ]; then
    mkdir -p "$directory"
    (
        flock 9
        if [ ! -f "$directory/made" ]; then
            # What an interrupted first run left.
            quietly "$server" -k || :
            rm -rf "$WINEPREFIX"
            # The server first: while wineboot's own runs, wineserver -p fails.
            quietly "$server" -p60 || :
            quietly "$wine" wineboot -i || { echo "wine.sh: wineboot failed to make $WINEPREFIX" >&2; exit 1; }
            : >"$directory/made"
        fi
    ) 9>"$directory/lock"
fi
# A server that is not running is started here, and its services with it:
# the first program of a server starts them, and they keep that program's
# standard error, which ctest reads to its end.  wineserver -p fails at
# once while the server runs.
(
    flock 9
    if quietly "$server" -p60; then
        quietly "$wine" wineboot || :
    fi
) 9>"$directory/lock"
[ "$#" -eq 0 ] || exec "$wine" "$@"
