#!/bin/sh
# The suite's summary of its skipped cases, each with its reason, run after
# every other test: ctest prints no reason for a skipped test, and shows
# nothing of a test that passes.  The reasons come from the results the
# tests leave in <results dir>: the XML report of each GoogleTest case
# (its <skipped> element holds GTEST_SKIP's place and message) and the
# "SKIPPED: " lines of the script tests (skip_reason_kept.sh).  The summary
# is this test's output and is also written to <summary file>, which ctest
# prints once every test has run (CTEST_CUSTOM_POST_TEST, in
# CTestCustom.cmake.in), wherever its own output goes.  Then the results
# are removed, for the next run.  A skipped case fails the suite only when
# it gave no reason.
#
# usage: skipped_cases_summary.sh <results dir> <summary file>
set -eu
results=$1
summary=$2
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

if [ "$missing" -ne 0 ]; then
    echo "FAIL: $missing skipped cases gave no reason"
    exit 1
fi
