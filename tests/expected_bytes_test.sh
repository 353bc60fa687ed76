#!/bin/sh
# Passes when the converter named by $2 writes, on examples/tableau.txt of
# the sources at $1, the out_x.txt and the messages of tests/expected/: the
# bytes that the Windows build is held to as well (windows_smoke_test.sh).
# Any further arguments are the emulator that runs it.
#
# usage: expected_bytes_test.sh <source dir> <tableau2c> [<emulator>...]
set -eu
source_dir=$(cd "$1" && pwd)
converter=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$source_dir/examples/tableau.txt" "$tmp/"
(cd "$tmp" && "$@" "$converter" >messages)
cmp "$tmp/out_x.txt" "$source_dir/tests/expected/example_out_x.txt"
cmp "$tmp/messages" "$source_dir/tests/expected/example_messages.txt"
