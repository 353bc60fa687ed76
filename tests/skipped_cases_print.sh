#!/bin/sh
# Prints the summary of the skipped cases, after a blank line, and removes
# it; prints nothing where there is none (the suite's last test did not run).
#
# usage: skipped_cases_print.sh <summary file>
[ -f "$1" ] || exit 0
echo
cat "$1"
rm -f "$1"
