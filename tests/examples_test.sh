#!/bin/sh
# The Make and Meson examples against an installed tableau2c, found through
# pkg-config: each is built as an unprivileged user (65534 when run as root)
# in a directory of its own from a read-only copy of its sources, and must
# print the expected cells and warn of its record beyond the key triangle;
# a build with nothing changed converts nothing, a touched but unchanged
# input converts once and recompiles nothing, a deleted table.inc is made
# again, a changed value reaches the program, and a fault in the input fails
# every build, with the input's line and column, the line and a caret under
# the byte, until it is fixed.  Then the README's snippets, as given, on
# fresh trees: its program that reads a cell (with a main of the test's),
# built by its CMake, Make, Meson and shell snippets.
#
# usage: examples_test.sh <source dir> <prefix> [<cmake>]
# With the prefix /usr, pkg-config searches where it does by default (an
# installed .deb); any other prefix is searched first.
set -eu
umask 022
source_dir=$(cd "$1" && pwd)
prefix=$2
cmake=${3:-cmake}

for tool in make meson ninja pkg-config; do
    command -v "$tool" >/dev/null ||
        { echo "FAIL: $tool is needed (Debian: make meson ninja-build pkgconf)"; exit 1; }
done
if [ "$prefix" != /usr ]; then
    PKG_CONFIG_PATH="$prefix/share/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
    export PKG_CONFIG_PATH
fi

tmp=$(mktemp -d)
# The read-only copies must become writable again to be removed.
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
# The user's commands run from a directory the user may enter (meson looks
# at its working directory), whatever the caller's is.
cd "$tmp"
. "$source_dir/tests/test_user.sh"
. "$source_dir/tests/document_snippet.sh"

expected() {
    printf '(1, 1): 10\n(3, 5): %s\n(64, 64): -3\n(1, 65): 7\n(1, 127): 8\n(2, 2): 999\n(100, 50): 999\n' "$1"
}

# The Makefile is read from its own directory and builds in the working one.
configure_make() { :; }
build_make() { as_user env LC_ALL=C make -C "$2" -f "$1/Makefile" >"$tmp/log" 2>&1; }
unchanged_make() { grep -q "'print_cells' is up to date" "$tmp/log"; }

configure_meson() { as_user meson setup "$2" "$1" >"$tmp/log" 2>&1; }
build_meson() { as_user meson compile -C "$2" >"$tmp/log" 2>&1; }
unchanged_meson() { grep -q 'no work to do' "$tmp/log"; }

object_time() { # <build dir>
    stat -c %y "$(find "$1" -name 'print_cells*.o')"
}

for example in make meson; do
    echo "== examples/$example against $prefix"
    src="$tmp/$example-src"
    dir="$tmp/user/$example"
    copy_sources "$source_dir/examples/$example" "$src"
    chmod -R a+rX,a-w "$src"
    find "$src" -printf "%p %M %s\n" | sort >"$tmp/sources-before"
    input="$src/tableau.txt"
    # Not cp: the input is read-only, and the copy is written again for the
    # next example.
    cat "$input" >"$tmp/original.txt"
    line=$(grep -n '^100	50	0	3$' "$tmp/original.txt" | cut -d: -f1)
    [ -n "$line" ] || fail "no record beyond the triangle in examples/$example/tableau.txt"
    # Rewrites the read-only input as its owner would.
    set_input() {
        after_the_last_build
        chmod u+w "$input"
        cat >"$input"
        chmod a-w "$input"
    }
    check_cells() { # <y of (3, 5)>
        as_user "$dir/print_cells" >"$tmp/cells" || fail "print_cells of $example failed"
        expected "$1" | cmp -s - "$tmp/cells" || { cat "$tmp/cells"; fail "wrong cells with $example"; }
    }

    if [ "$example" = make ]; then
        as_user mkdir "$dir"
    fi
    "configure_$example" "$src" "$dir" || fail "configure of $example"
    "build_$example" "$src" "$dir" || fail "first build with $example"
    grep -q "tableau\.txt:$line:1: warning: 5   a:100, b:50, x:0, y:3 \[-Wbeyond-triangle\]\$" "$tmp/log" ||
        fail "warning of line $line not in the build log of $example"
    check_cells 43
    "build_$example" "$src" "$dir" || fail "build with nothing changed with $example"
    "unchanged_$example" || fail "something was built with nothing changed with $example"

    # The generator leaves the unchanged table alone, older than the input:
    # one build converts, the next does nothing.
    before=$(object_time "$dir")
    after_the_last_build
    touch "$input"
    "build_$example" "$src" "$dir" || fail "build after a touch with $example"
    grep -q "tableau\.txt:$line:1: warning:" "$tmp/log" || fail "generator did not run after a touch with $example"
    [ "$(object_time "$dir")" = "$before" ] || fail "recompiled after a touch with $example"
    "build_$example" "$src" "$dir" || fail "second build after a touch with $example"
    "unchanged_$example" || fail "something was built again after a touch with $example"

    as_user rm "$dir/table.inc"
    "build_$example" "$src" "$dir" || fail "build after table.inc was deleted with $example"
    [ -f "$dir/table.inc" ] || fail "table.inc not made again with $example"
    check_cells 43
    "build_$example" "$src" "$dir" || fail "second build after table.inc was deleted with $example"
    "unchanged_$example" || fail "something was built again after table.inc was deleted with $example"

    sed 's/^3	5	0	43$/3	5	0	-7/' "$tmp/original.txt" | set_input
    "build_$example" "$src" "$dir" || fail "build after a changed value with $example"
    check_cells -7

    { head -n 2 "$tmp/original.txt"; printf '2 2,\n'; tail -n +3 "$tmp/original.txt"; } | set_input
    for attempt in first second; do
        ! "build_$example" "$src" "$dir" || fail "$attempt build of a broken input succeeded with $example"
        # The path, the line, the column, then the line and the caret
        # under the comma.
        grep -A 2 "tableau\.txt:3:4: error: expected a number, found ','\$" "$tmp/log" | tail -n 2 >"$tmp/caret"
        printf '    3 | 2 2,\n      |    ^\n' | cmp -s - "$tmp/caret" ||
            fail "generator's message not in the log of the $attempt failed build with $example"
    done
    set_input <"$tmp/original.txt"
    "build_$example" "$src" "$dir" || fail "build after the fix with $example"
    check_cells 43
    find "$src" -printf "%p %M %s\n" | sort | cmp -s - "$tmp/sources-before" ||
        fail "the sources of $example changed"
done

readme_snippet() { snippet "$source_dir/README.md" "$1"; }

# Each example's README: its commands as given, from a fresh writable copy
# of its directory, against the prefix (PKG_CONFIG_PATH, set above for a
# prefix other than /usr); the last lines they print are the program's.
for block in "make|From this directory:" "make|From this directory, a build in \`build/\`:" \
    "meson|From this directory:"; do
    example=${block%%|*}
    start=${block#*|}
    echo "== examples/$example/README.md: $start"
    dir="$tmp/user/example-readme-$example"
    as_user rm -rf "$dir"
    as_user cp -R "$tmp/$example-src" "$dir"
    as_user chmod -R u+w "$dir"
    snippet "$source_dir/examples/$example/README.md" "$start" >"$tmp/readme.sh"
    grep -q print_cells "$tmp/readme.sh" || fail "no commands after '$start' in examples/$example/README.md"
    (cd "$dir" && as_user env LC_ALL=C sh -eu "$tmp/readme.sh" >"$tmp/log" 2>&1) ||
        fail "the commands after '$start' in examples/$example/README.md"
    tail -n 7 "$tmp/log" >"$tmp/cells"
    expected 43 | cmp -s - "$tmp/cells" ||
        fail "the commands after '$start' in examples/$example/README.md did not print the cells"
done

echo "== the README's program that reads a cell"
readme_snippet "A program reads a cell as" >"$tmp/readme-app.c"
grep -q 'tableau2c_in_triangle' "$tmp/readme-app.c" || fail "no program that reads a cell in the README"
cat >>"$tmp/readme-app.c" <<'MAIN'
#include <stdio.h>

int main(void)
{
    static const int keys[][2] = {{1, 1}, {3, 5}, {64, 64}, {1, 65}, {1, 127}, {2, 2}, {100, 50}};
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i)
        printf("(%d, %d): %d\n", keys[i][0], keys[i][1], cell(keys[i][0], keys[i][1]));
    return 0;
}
MAIN
chmod a+r "$tmp/readme-app.c"
# A fresh tree of the user's for a snippet: the input and the program.
readme_tree() { # <dir>
    as_user mkdir "$1"
    as_user cp "$tmp/original.txt" "$1/tableau.txt"
    as_user cp "$tmp/readme-app.c" "$1/app.c"
}

echo "== the README's CMake snippet"
dir="$tmp/user/readme-cmake"
readme_tree "$dir"
readme_snippet "### CMake" | as_user tee "$dir/CMakeLists.txt" >/dev/null
grep -q '^tableau2c_generate(' "$dir/CMakeLists.txt" || fail "no CMake snippet in the README"
as_user "$cmake" -S "$dir" -B "$dir/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" \
    >"$tmp/log" 2>&1 || fail "configuring the README's CMake snippet"
! grep -q 'CMake Warning' "$tmp/log" || fail "the README's CMake snippet configures with warnings"
as_user "$cmake" --build "$dir/build" >"$tmp/log" 2>&1 || fail "building the README's CMake snippet"
as_user "$dir/build/app" >"$tmp/cells" || fail "the program of the README's CMake snippet failed"
expected 43 | cmp -s - "$tmp/cells" || { cat "$tmp/cells"; fail "wrong cells from the README's CMake snippet"; }

echo "== the README's Meson snippet"
dir="$tmp/user/readme-meson"
readme_tree "$dir"
readme_snippet "### Meson" | as_user tee "$dir/meson.build" >/dev/null
grep -q '^table = custom_target(' "$dir/meson.build" || fail "no Meson snippet in the README"
(cd "$dir" && as_user meson setup build >"$tmp/log" 2>&1) || fail "meson setup of the README's Meson snippet"
as_user meson compile -C "$dir/build" >"$tmp/log" 2>&1 || fail "meson compile of the README's Meson snippet"
as_user "$dir/build/app" >"$tmp/cells" || fail "the program of the README's Meson snippet failed"
expected 43 | cmp -s - "$tmp/cells" || { cat "$tmp/cells"; fail "wrong cells from the README's Meson snippet"; }

echo "== the README's Make snippet"
dir="$tmp/user/readme-make"
readme_snippet "In a Makefile, with the installed package:" >"$tmp/readme.mk"
grep -q table.inc "$tmp/readme.mk" || fail "no Make snippet in the README"
as_user mkdir "$dir"
as_user cp "$tmp/original.txt" "$dir/tableau.txt"
as_user cp "$tmp/readme-app.c" "$dir/app.c"
# A bare make, as a user types it: the program's rule comes first.
build_readme_make() { as_user env LC_ALL=C make -C "$dir" -f "$tmp/readme.mk" >"$tmp/log" 2>&1; }
build_readme_make || fail "first make of the README's snippet"
as_user "$dir/app" >"$tmp/cells" || fail "the program of the README's Make snippet failed"
expected 43 | cmp -s - "$tmp/cells" || { cat "$tmp/cells"; fail "wrong cells from the README's Make snippet"; }
app_time=$(stat -c %y "$dir/app")
as_user "$prefix/bin/tableau2c-generate" "$dir/tableau.txt" "$tmp/user/expected.inc" 2>/dev/null ||
    fail "the generator on the example"
cmp -s "$dir/table.inc" "$tmp/user/expected.inc" || fail "wrong table.inc from the README's snippet"
table_time=$(stat -c %y "$dir/table.inc")
after_the_last_build
touch "$dir/tableau.txt"
build_readme_make || fail "make of the README's snippet after a touch"
grep -q 'warning:' "$tmp/log" || fail "the README's snippet did not convert after a touch"
[ "$(stat -c %y "$dir/table.inc")" = "$table_time" ] || fail "the README's snippet rewrote an unchanged table"
build_readme_make || fail "second make of the README's snippet after a touch"
! grep -q 'warning:' "$tmp/log" || fail "the README's snippet converted again after a touch"
[ "$(stat -c %y "$dir/app")" = "$app_time" ] || fail "the README's snippet rebuilt the program for an unchanged table"
as_user rm "$dir/table.inc"
build_readme_make || fail "make of the README's snippet after table.inc was deleted"
cmp -s "$dir/table.inc" "$tmp/user/expected.inc" || fail "the README's snippet did not make table.inc again"

echo "== the README's shell snippet"
dir="$tmp/user/readme-shell"
readme_snippet "In a shell script:" >"$tmp/readme.sh"
grep -q tableau2c-generate "$tmp/readme.sh" || fail "no shell snippet in the README"
as_user mkdir "$dir" "$dir/data"
as_user cp "$tmp/original.txt" "$dir/data/tableau.txt"
as_user cp "$tmp/readme-app.c" "$dir/app.c"
(cd "$dir" && as_user env PATH="$prefix/bin:$PATH" sh "$tmp/readme.sh" >"$tmp/log" 2>&1) ||
    fail "the README's shell snippet on a fresh tree"
as_user "$dir/build/app" >"$tmp/cells" || fail "the program of the README's shell snippet failed"
expected 43 | cmp -s - "$tmp/cells" || { cat "$tmp/cells"; fail "wrong cells from the README's shell snippet"; }
echo "examples test passed"
