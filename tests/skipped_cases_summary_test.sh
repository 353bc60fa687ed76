#!/bin/sh
# The summary of the skipped cases (skipped_cases_summary.sh) on results
# made here: it lists each skipped GoogleTest case (its report named after
# the test, a / in the name included) and script test with its reason,
# sorted, and no case that passed, on its output and in the summary file;
# it says so when none was skipped; it fails for a skip without a reason;
# and it removes the results.  Then a project of a few tests, with the
# suite's CTestCustom.cmake.in: ctest prints the summary after its own
# last lines, into a file it writes, and a later run that does not reach
# the summary's test prints none.
#
# usage: skipped_cases_summary_test.sh <source dir> <cmake> <ctest>
set -eu
tests_dir="$1/tests"
summary_script="$tests_dir/skipped_cases_summary.sh"
cmake=$2
ctest=$3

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

# Skipped and passed cases of both kinds: the list on the output and in
# the summary file.
report unit.skipped_case skipped "the neon layer is not in this build"
report unit.passed_case completed
report "values/suite.case/with_a_row" skipped "under qemu: no ptrace
for the held run"
printf 'SKIPPED: no git to read the repository with\n' >"$results/readme_pin.skipped"
sh "$summary_script" "$results" "$tmp/summary" >"$tmp/out" || fail "the summary failed on skipped cases with reasons"
cat >"$tmp/expected" <<'LIST'
Skipped cases of the suite (3), with their reasons:
    readme_pin
        no git to read the repository with
    unit.skipped_case
        the neon layer is not in this build
    values/suite.case/with_a_row
        under qemu: no ptrace for the held run
LIST
cmp -s "$tmp/expected" "$tmp/out" || fail "not the list on the output"
cmp -s "$tmp/expected" "$tmp/summary" || fail "not the list in the summary file"
[ ! -e "$results" ] || fail "the results are left"

mkdir "$results"
report unit.passed_case completed
sh "$summary_script" "$results" "$tmp/summary" >"$tmp/out" || fail "the summary failed with no case skipped"
[ "$(cat "$tmp/summary")" = "No case of the suite was skipped." ] || fail "no word that no case was skipped"

mkdir "$results"
report unit.silent_case skipped ""
! sh "$summary_script" "$results" "$tmp/summary" >"$tmp/out" 2>&1 || fail "a skip without a reason passed"
grep -q '^FAIL: 1 skipped cases gave no reason$' "$tmp/out" || fail "no message for the skip without a reason"

# The suite's way, in a project of its own: a test that skips with its
# reason kept, one that passes, and the summary's test last; ctest's
# output a file it writes from its start, as "> file" makes it.
project="$tmp/project"
mkdir "$project"
cat >"$project/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.25)
project(summary_check NONE)
enable_testing()
set(TABLEAU2C_CASE_RESULTS "\${CMAKE_BINARY_DIR}/case_results")
set(TABLEAU2C_SKIPPED_SUMMARY "\${CMAKE_BINARY_DIR}/skipped_cases.txt")
set(TABLEAU2C_SKIPPED_PRINT "$tests_dir/skipped_cases_print.sh")
add_test(NAME skips COMMAND sh "$tests_dir/skip_reason_kept.sh" "\${TABLEAU2C_CASE_RESULTS}" skips
  sh -c "echo 'SKIPPED: no such machine here'")
set_tests_properties(skips PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED: ")
add_test(NAME passes COMMAND sh -c "exit 0")
add_test(NAME summary COMMAND sh "$summary_script" "\${TABLEAU2C_CASE_RESULTS}" "\${TABLEAU2C_SKIPPED_SUMMARY}")
set_tests_properties(summary PROPERTIES DEPENDS "skips;passes")
configure_file("$tests_dir/CTestCustom.cmake.in" "\${CMAKE_BINARY_DIR}/CTestCustom.cmake" @ONLY)
PROJECT
"$cmake" -S "$project" -B "$project/build" >"$tmp/out" 2>&1 || fail "configuring the project of a few tests"
"$ctest" --test-dir "$project/build" >"$tmp/out" 2>&1 || fail "ctest on the project of a few tests"
# ctest's output ends with the summary.
tail -n 3 "$tmp/out" >"$tmp/tail"
printf '%s\n' "Skipped cases of the suite (1), with their reasons:" "    skips" "        no such machine here" |
    cmp -s - "$tmp/tail" || fail "ctest's output does not end with the summary"
[ ! -e "$project/build/skipped_cases.txt" ] || fail "the summary is left for the next run"
"$ctest" --test-dir "$project/build" -R passes >"$tmp/out" 2>&1 || fail "ctest on one test of the project"
! grep -q 'Skipped cases\|No case of the suite' "$tmp/out" || fail "a run without the summary's test printed a summary"
echo "skipped cases summary test passed"
