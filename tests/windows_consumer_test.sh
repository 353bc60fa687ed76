#!/bin/sh
# The consumer example cross-built for Windows in a build that adds
# tableau2c with add_subdirectory (tests/consumer_subproject), from a
# directory whose name has letters that are not ASCII: the build runs the
# Windows tableau2c-generate under the emulator (Wine), shows the example's
# warning with the input's path, line and column, and puts the converter's
# table in place; both programs of the consumer, run under the emulator,
# print their cells.  A broken input then fails every build with its path,
# line and column, the line and a caret under the byte, until it is fixed.
# Then the same consumer in a build that adds tableau2c with the README's
# FetchContent lines, from a clone of the repository: the commit they pin
# builds for Windows, and its programs print the cells.  Between the two,
# the examples of named tables, C and C++, cross-built the same way.
#
# usage: windows_consumer_test.sh <source dir> <cmake> <toolchain file> <emulator>...
set -eu
source_dir=$(cd "$1" && pwd)
cmake=$2
toolchain=$3
shift 3
# The emulator's command line is "$@" from here on.

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    [ ! -f "$tmp/log" ] || tail -n 30 "$tmp/log"
    exit 1
}
# Arguments that are not ASCII reach Wine's programs in a UTF-8 locale.
export LANG=C.UTF-8

# Copies of the consumer and of the parent project, whose inputs the test
# changes.
place="$tmp/projet é 表"
mkdir "$place"
cp -R "$source_dir/examples/consumer" "$place/consumer"
cp -R "$source_dir/tests/consumer_subproject" "$place/parent"
input="$place/consumer/tableau.txt"
cp "$input" "$tmp/original.txt"
build_dir="$tmp/build"

generator=""
! command -v ninja >/dev/null || generator="-GNinja"
# The same emulator, and so the same Wine prefix, as the build that runs
# the test.
emulator=$(printf '%s;' "$@")
configure() { # <option>...
    "$cmake" -S "$place/parent" -B "$build_dir" $generator -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="${emulator%;}" -DCMAKE_BUILD_TYPE=Release \
        -DCONSUMER_SOURCE_DIR="$place/consumer" "$@" >"$tmp/log" 2>&1 || fail "configure"
    grep -q '^set(CMAKE_SYSTEM_NAME "Windows")$' "$build_dir/CMakeFiles/"*/CMakeSystem.cmake || fail "not a Windows build"
}
build() {
    "$cmake" --build "$build_dir" >"$tmp/log" 2>&1
}

configure -DTABLEAU2C_SOURCE_DIR="$source_dir"
build || fail "build"
# The example's record beyond the key triangle, with its path, line and
# column.
grep -qxF "$input:6:1: warning: 5   a:100, b:50, x:0, y:3 [-Wbeyond-triangle]" "$tmp/log" ||
    fail "no warning with the input's path, line and column"
# The converter's table: the backspace removed, a final newline added.
{ tr -d '\b' <"$source_dir/tests/expected/example_out_x.txt"; echo; } >"$tmp/table.inc"
cmp -s "$tmp/table.inc" "$build_dir/consumer/tableau2c/print_cells/include/table.inc" || fail "wrong table.inc"

# Runs a program of the build under the emulator; a Windows program writes
# its lines with CR LF.
emulator_cells() { # <program> <y of (3, 5)>
    program=$1
    y=$2
    shift 2
    "$@" "$build_dir/$program" </dev/null >"$tmp/cells" 2>"$tmp/cells.err" ||
        fail "$program failed: $(cat "$tmp/cells.err")"
    printf '(1, 1): 10\r\n(3, 5): %s\r\n(64, 64): -3\r\n(1, 65): 7\r\n(1, 127): 8\r\n(2, 2): 999\r\n(100, 50): 999\r\n' "$y" |
        cmp -s - "$tmp/cells" || { cat "$tmp/cells"; fail "wrong cells from $program"; }
}
emulator_cells consumer/print_cells.exe 43 "$@"
emulator_cells print_other_cells.exe 51 "$@"

# A fault on the last line fails the build, and the next, with the input's
# path, that line and the column, then the line and a caret; fixed, the
# input builds again.
line=$(($(wc -l <"$tmp/original.txt") + 1))
printf '7 7 0 x\n' >>"$input"
for attempt in first second; do
    ! build || fail "$attempt build of a broken input succeeded"
    grep -A 2 -xF "$input:$line:7: error: expected a number, found 'x'" "$tmp/log" >"$tmp/error"
    printf "%s\n" "$input:$line:7: error: expected a number, found 'x'" "$(printf '%5d' "$line") | 7 7 0 x" \
        '      |       ^' | cmp -s - "$tmp/error" ||
        fail "$attempt build of a broken input: no error with the input's path, line, column and caret"
done
cp "$tmp/original.txt" "$input"
build || fail "build of the fixed input"
emulator_cells consumer/print_cells.exe 43 "$@"

# The examples of named tables, C through the generated header and C++,
# cross-built in one parent build with the Windows generator under the
# emulator, its options passed through; their programs print the cells.
mkdir "$place/named"
cp -R "$source_dir/examples/named_c" "$source_dir/examples/named_cxx" "$place/named/"
cat >"$place/named/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(named_tables LANGUAGES C CXX)
add_subdirectory("\${TABLEAU2C_SOURCE_DIR}" tableau2c)
add_subdirectory(named_c)
add_subdirectory(named_cxx)
EOF
build_dir="$tmp/build-named"
"$cmake" -S "$place/named" -B "$build_dir" $generator -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="${emulator%;}" -DCMAKE_BUILD_TYPE=Release \
    -DTABLEAU2C_SOURCE_DIR="$source_dir" >"$tmp/log" 2>&1 || fail "configure of the named examples"
build || fail "build of the named examples"
grep -q "named_c/tableau.txt:8:1: warning: 7   a:3, b:5, x:0, y:43 \[-Wduplicate-key\]" "$tmp/log" ||
    fail "no warning of -Wall in the build of examples/named_c"
emulator_cells named_c/print_c_cells.exe 43 "$@"
emulator_cells named_cxx/print_cxx_cells.exe 43 "$@"
build_dir="$tmp/build"

# The README's lines but for the URL, that of a clone of this repository.
if ! command -v git >/dev/null; then
    echo "SKIPPED: the README's FetchContent lines: no git"
elif ! why=$(git -C "$source_dir" rev-parse --git-dir 2>&1); then
    echo "SKIPPED: the README's FetchContent lines: git refuses $source_dir: $(echo "$why" | head -n 1)"
else
    # The repository directory, trusted as the checkout is (consumer_test.sh).
    git -c safe.directory="$(git -C "$source_dir" rev-parse --absolute-git-dir)" clone -q --bare --no-local \
        "$source_dir" "$tmp/tableau2c.git" >"$tmp/log" 2>&1 || fail "git clone of $source_dir"
    sh "$source_dir/tests/readme_fetchcontent.sh" "$source_dir" "file://$tmp/tableau2c.git" >"$tmp/fetch.cmake" ||
        fail "the README's FetchContent lines: $(cat "$tmp/fetch.cmake")"
    build_dir="$tmp/build-fetched"
    configure -DTABLEAU2C_FETCH_CODE="$tmp/fetch.cmake"
    build || fail "build with the README's FetchContent lines"
    # The pinned release may be one that named no warning.
    warning="$input:6:1: warning: 5   a:100, b:50, x:0, y:3"
    grep -qxF "$warning [-Wbeyond-triangle]" "$tmp/log" || grep -qxF "$warning" "$tmp/log" ||
        fail "no warning with the input's path, line and column with the README's FetchContent lines"
    emulator_cells consumer/print_cells.exe 43 "$@"
    emulator_cells print_other_cells.exe 51 "$@"
fi

echo "windows consumer test passed"
