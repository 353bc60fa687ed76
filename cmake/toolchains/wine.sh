#!/bin/sh
# The emulator of the Windows toolchain (x86_64-w64-mingw32.cmake): runs a
# Windows program under Wine in the build's own Wine prefix, <directory>/prefix,
# which the first run makes.  Whatever WINEPREFIX says, a build never
# touches another prefix.
#
# The prefix is made, and its server started, with every output kept from
# the caller: the services that wineboot starts would otherwise inherit
# the caller's pipes (ctest's, while it lists the tests).  The server stays a minute
# after its last program, so that a suite does not start it again for every
# run; started by the next run after that, it starts from the made prefix.
#
# usage: wine.sh <directory> <wine64> <wineserver64> [<program> [<argument>...]]
# Without a program it makes the prefix and starts the server alone: the
# Windows build does so in its build step, since the first run takes longer
# than ctest waits for a list of tests.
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
quietly() { "$@" </dev/null >/dev/null 2>&1; }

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
# Fails at once while the server runs.
quietly "$server" -p60 || :
[ "$#" -eq 0 ] || exec "$wine" "$@"
