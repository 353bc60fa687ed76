#!/bin/sh
# Runs a test's command and passes its output on; when the command skips
# (it prints a line "SKIPPED: <reason>", which the test's
# SKIP_REGULAR_EXPRESSION reads), also keeps those lines in
# <results dir>/<test name>.skipped for the suite's summary of skipped
# cases (skipped_cases_summary.sh).  The command's exit status is the
# test's.
#
# usage: skip_reason_kept.sh <results dir> <test name> <command>...
set -u
results=$1
name=$2
shift 2
mkdir -p "$results"
output="$results/$name.output"
status=0
"$@" >"$output" 2>&1 || status=$?
cat "$output"
grep '^SKIPPED: ' "$output" >"$results/$name.skipped" || rm -f "$results/$name.skipped"
rm -f "$output"
exit "$status"
