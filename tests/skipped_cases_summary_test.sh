#!/bin/sh
# The summary of the skipped cases (skipped_cases_summary.sh) on results
# made here: it lists each skipped GoogleTest case (its report named after
# the test, a / in the name included) and script test with its reason,
# sorted, and no case that passed; it says so when none was skipped; it
# fails for a skip without a reason; it writes the list to the console it
# is given when that is a pipe or a file opened for appending, and skips
# itself, leaving the file alone, when that is a file written at its own
# offset; and it removes the results.
#
# usage: skipped_cases_summary_test.sh <source dir>
set -eu
summary_script="$1/tests/skipped_cases_summary.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; [ ! -f "$tmp/out" ] || cat "$tmp/out"; exit 1; }
results="$tmp/results"

report() { # <test name> <result> [<message>]: a GoogleTest XML report
    mkdir -p "$(dirname "$results/$1.xml")"
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<testsuites><testsuite name="s">'
        printf '    <testcase name="t" status="run" result="%s" classname="s">\n' "$2"
        if [ "$2" = skipped ]; then
            printf '      <skipped message="m"><![CDATA[/src/tests/a_test.cpp:12\n%s]]></skipped>\n' "${3:-}"
        fi
        echo '    </testcase>'
        echo '</testsuite></testsuites>'
    } >"$results/$1.xml"
}

# Skipped and passed cases of both kinds: the list on standard output and
# again on the console, a pipe here.
report unit.skipped_case skipped "the neon layer is not in this build"
report unit.passed_case completed
report "values/suite.case/with_a_row" skipped "under qemu: no ptrace
for the held run"
printf 'SKIPPED: no git to read the repository with\n' >"$results/readme_pin.skipped"
sh "$summary_script" "$results" self | cat >"$tmp/out" || fail "the summary failed on skipped cases with reasons"
cat >"$tmp/expected" <<'LIST'
Skipped cases of the suite (3), with their reasons:
    readme_pin
        no git to read the repository with
    unit.skipped_case
        the neon layer is not in this build
    values/suite.case/with_a_row
        under qemu: no ptrace for the held run
LIST
{ cat "$tmp/expected"; echo; cat "$tmp/expected"; } | cmp -s - "$tmp/out" || fail "not the list, then the list on the console"
[ ! -e "$results" ] || fail "the results are left"

mkdir "$results"
report unit.passed_case completed
sh "$summary_script" "$results" self | cat >"$tmp/out" || fail "the summary failed with no case skipped"
[ "$(head -n 1 "$tmp/out")" = "No case of the suite was skipped." ] || fail "no word that no case was skipped"

mkdir "$results"
report unit.silent_case skipped ""
! sh "$summary_script" "$results" self >"$tmp/out" 2>&1 || fail "a skip without a reason passed"
grep -q '^FAIL: 1 skipped cases gave no reason$' "$tmp/out" || fail "no message for the skip without a reason"

# A console that is a file: appended to when opened for appending, else
# left to its writer.
for opening in append truncate; do
    mkdir "$results"
    report unit.skipped_case skipped "the neon layer is not in this build"
    rm -f "$tmp/out"
    if [ "$opening" = append ]; then
        sh "$summary_script" "$results" self >>"$tmp/out" || fail "the summary failed on an appended file"
        [ "$(grep -c '^    unit.skipped_case$' "$tmp/out")" -eq 2 ] || fail "the list not appended to the console file"
    else
        sh "$summary_script" "$results" self >"$tmp/out" || fail "the summary failed on a file it may not append to"
        [ "$(grep -c '^    unit.skipped_case$' "$tmp/out")" -eq 1 ] || fail "the list written to a file at another's offset"
        grep -q "^SKIPPED: the summary reaches ctest's log alone: ctest's standard output is a file" "$tmp/out" ||
            fail "no reason for the summary's own skip"
    fi
done
echo "skipped cases summary test passed"
