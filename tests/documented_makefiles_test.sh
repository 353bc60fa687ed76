#!/bin/sh
# The Makefiles of the README and of man tableau2c-generate, as printed
# there, against an install of tableau2c: the man page's converts the input
# and settles after a touch of it (the generator runs once, then nothing is
# left to do), as examples_test.sh holds the README's to; and both stop
# with a message naming tableau2c and pkg-config when pkg-config cannot
# find the package.
#
# usage: documented_makefiles_test.sh <source dir> <prefix>
set -eu
source_dir=$(cd "$1" && pwd)
prefix=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$source_dir/tests/test_user.sh"
. "$source_dir/tests/document_snippet.sh"

# The README's lines after "In a Makefile", unindented; the man page's
# between .RS and .RE after "In a Makefile", its escapes undone.
snippet "$source_dir/README.md" "In a Makefile" >"$tmp/readme.mk"
awk '/^In a Makefile/ { found = 1 }
    found && /^\.RS$/ { inside = 1; next }
    inside && /^\.RE$/ { exit }
    inside { gsub(/\\-/, "-"); print }' "$source_dir/man/tableau2c-generate.1" >"$tmp/man.mk"

# pkg-config looks in this one place alone.
mkdir "$tmp/no-packages"
with_package() { env PKG_CONFIG_LIBDIR="$tmp/no-packages" PKG_CONFIG_PATH="$prefix/share/pkgconfig" "$@"; }
without_package() { env PKG_CONFIG_LIBDIR="$tmp/no-packages" PKG_CONFIG_PATH= "$@"; }

for source in readme man; do
    grep -q '^table.stamp: ' "$tmp/$source.mk" ||
        { cat "$tmp/$source.mk"; fail "no stamp rule in the $source's Makefile"; }
    dir="$tmp/$source"
    mkdir "$dir"
    cp "$tmp/$source.mk" "$dir/Makefile"
    cp "$source_dir/examples/tableau.txt" "$dir/"
    { tr -d '\b' <"$source_dir/tests/expected/example_out_x.txt"; echo; } >"$tmp/table.inc"

    if [ "$source" = man ]; then
        with_package make -C "$dir" table.inc >"$tmp/log" 2>&1 || fail "make with the $source's Makefile"
        cmp -s "$tmp/table.inc" "$dir/table.inc" || fail "wrong table.inc with the $source's Makefile"
        # An unchanged table leaves table.inc older than the input.
        after_the_last_build
        touch "$dir/tableau.txt"
        with_package make -C "$dir" table.inc >"$tmp/log" 2>&1 ||
            fail "make after a touch with the $source's Makefile"
        grep -q 'tableau.txt:6:1: warning:' "$tmp/log" || fail "no conversion after a touch with the $source's Makefile"
        with_package make -q -C "$dir" table.inc >"$tmp/log" 2>&1 ||
            fail "the $source's Makefile does not settle after a touch: make -q says table.inc is out of date"
    fi

    rm -f "$dir/table.inc" "$dir/table.stamp"
    ! without_package make -C "$dir" table.inc >"$tmp/log" 2>&1 ||
        fail "make without the package succeeded with the $source's Makefile"
    grep -q 'tableau2c' "$tmp/log" && grep -q 'pkg-config' "$tmp/log" && ! grep -q 'Error 127' "$tmp/log" ||
        fail "make without the package with the $source's Makefile: no message naming tableau2c and pkg-config"
done
echo "documented Makefiles test passed"
