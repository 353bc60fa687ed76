#!/bin/sh
# The suite's summary of its skipped cases, each with its reason, run after
# every other test: ctest prints no reason for a skipped test, and shows
# nothing of a test that passes.  The reasons come from the results the
# tests leave in <results dir>: the XML report of each GoogleTest case
# (its <skipped> element holds GTEST_SKIP's place and message) and the
# "SKIPPED: " lines of the script tests (skip_reason_kept.sh).  The summary
# is written to ctest's own standard output, which is the console, a pipe
# or a file opened for appending; elsewhere (a file that ctest writes at
# its own offset would be overwritten) it is in this test's output alone,
# and the test says so and is skipped.  Then the results are removed, for
# the next run.  A skipped case fails the suite only when it gave no
# reason.
#
# usage: skipped_cases_summary.sh <results dir> [<process>]
# <process>: the one whose standard output is ctest's, by default the
# parent; "self" for this shell's own (the test of this script).
set -eu
results=$1
console_process=${2:-$PPID}
[ "$console_process" != self ] || console_process=$$

summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
missing=0
{
    # A case's report is named after its test, whose name may hold a /.
    find "$results" -name '*.xml' -type f 2>/dev/null | while read -r report; do
        name=${report#"$results"/}
        name=${name%.xml}
        # The message's lines after the first, which is GTEST_SKIP's place.
        awk -v name="$name" '
            /result="skipped"/ { case_skipped = 1 }
            case_skipped && /<skipped / { inside = 1 }
            inside && /<!\[CDATA\[/ { sub(/.*<!\[CDATA\[/, ""); data = 1; lines = 0 }
            data {
                end = sub(/\]\]>.*/, "")
                if (lines > 0 && $0 != "") reason = reason (reason == "" ? "" : " ") $0
                lines++
                if (end) { printf "%s\t%s\n", name, reason; exit }
            }
        ' "$report"
    done
    for kept in "$results"/*.skipped; do
        [ -f "$kept" ] || continue
        name=$(basename "$kept" .skipped)
        sed 's/^SKIPPED: //' "$kept" | tr '\n' '\t' | sed "s/\t\$//; s/\t/; /g; s/^/$name\t/"
        echo
    done
} | sort >"$summary.cases"
count=$(grep -c . "$summary.cases" || :)
{
    if [ "$count" -eq 0 ]; then
        echo "No case of the suite was skipped."
    else
        echo "Skipped cases of the suite ($count), with their reasons:"
        while IFS="$(printf '\t')" read -r name reason; do
            if [ -z "$reason" ]; then
                reason="(no reason given)"
                missing=$((missing + 1))
            fi
            printf '    %s\n        %s\n' "$name" "$reason"
        done <"$summary.cases"
    fi
} >"$summary"
rm -f "$summary.cases"
cat "$summary"
rm -rf "$results"

# ctest's standard output, where its status lines go: written to unless it
# is a file that ctest does not append to.
console=/proc/$console_process/fd/1
why=""
if [ ! -e "$console" ]; then
    why="no $console to reach ctest's standard output"
elif [ -f "$console" ]; then
    # The flags are octal; O_APPEND is 02000.
    flags=$(sed -n 's/^flags:[[:space:]]*//p' "/proc/$console_process/fdinfo/1" 2>/dev/null || :)
    if [ -z "$flags" ] || [ $((0$flags & 02000)) -eq 0 ]; then
        why="ctest's standard output is a file it does not append to, which another's write there would overwrite"
    fi
fi
if [ -z "$why" ] && { echo; cat "$summary"; } >>"$console" 2>/dev/null; then
    :
elif [ -z "$why" ]; then
    why="ctest's standard output, $(readlink "$console" || echo "$console"), cannot be written"
fi

if [ "$missing" -ne 0 ]; then
    echo "FAIL: $missing skipped cases gave no reason"
    exit 1
fi
[ -z "$why" ] || echo "SKIPPED: the summary reaches ctest's log alone: $why"
