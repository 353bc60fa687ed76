#!/bin/sh
# The last test of the suite: no process that a test started outlives the
# suite.  Every other test runs with TABLEAU2C_TEST_TREE=<build tree> in its
# environment (tests/CMakeLists.txt), and so does every process it starts:
# forks, programs run through setpriv, env or an emulator, and Wine's
# server.  This test runs without it, nor does anything else carry it, so
# only the suite's own processes are found, whoever runs them.  A process
# found gets a moment to end (one that has just been told to, as Wine's
# server and services by the Windows fixture), then is listed and ended,
# and the test fails.  Processes that this user may not read are another
# user's, which no test starts as a user other than 65534 and the tests'.
#
# usage: no_process_left_test.sh <build tree>
set -eu
marker="TABLEAU2C_TEST_TREE=$1"

# The processes whose environment holds the marker, one "PID: command" a
# line.
left() {
    grep -lzxF "$marker" /proc/[0-9]*/environ 2>/dev/null | while read -r environment; do
        process=${environment#/proc/}
        process=${process%/environ}
        command=$(tr '\0' ' ' <"/proc/$process/cmdline" 2>/dev/null) || continue
        echo "$process: $command"
    done
}

case ${TABLEAU2C_TEST_TREE+set} in
set) echo "FAIL: this test runs without TABLEAU2C_TEST_TREE, which marks the processes of the others"; exit 1 ;;
esac
found=$(left)
tries=0
while [ -n "$found" ] && [ "$tries" -lt 20 ]; do
    sleep 0.1
    tries=$((tries + 1))
    found=$(left)
done
[ -n "$found" ] || { echo "no process of the suite is left"; exit 0; }
echo "processes of the suite left after it:"
echo "$found"
echo "$found" | while IFS=: read -r process _; do kill -KILL "$process" 2>/dev/null || :; done
echo "FAIL: $(echo "$found" | wc -l) processes outlived the suite (ended now)"
exit 1
