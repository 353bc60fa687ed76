#!/bin/sh
# Each page of man/ renders with man-db's man and groff without a warning
# (an unknown macro or escape, a line that cannot be broken at 80 columns,
# ...): what man --warnings prints on standard error, in a UTF-8 locale,
# as a user's terminal would show the page.
#
# usage: man_pages_render_test.sh <source dir>
set -eu
source_dir=$(cd "$1" && pwd)

command -v man >/dev/null || { echo "SKIPPED: no man (man-db)"; exit 0; }
# mandoc's man reads other options, and warns otherwise.
man --version 2>/dev/null | grep -q '^man ' || { echo "SKIPPED: man is not man-db's"; exit 0; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
pages=0
for page in "$source_dir"/man/*.1; do
    [ -f "$page" ] || continue
    pages=$((pages + 1))
    name=man/$(basename "$page")
    if ! env -u MAN_KEEP_FORMATTING MANWIDTH=80 LC_ALL=C.UTF-8 \
        man --warnings -E UTF-8 -l "$page" >"$tmp/page" 2>"$tmp/warnings"; then
        echo "FAIL: man could not render $name:"
        cat "$tmp/warnings"
        failed=1
    elif [ -s "$tmp/warnings" ]; then
        echo "FAIL: $name renders with warnings:"
        cat "$tmp/warnings"
        failed=1
    elif [ ! -s "$tmp/page" ]; then
        echo "FAIL: $name renders as nothing"
        failed=1
    fi
done
[ "$pages" -gt 0 ] || { echo "FAIL: no page in $source_dir/man"; exit 1; }
[ "$failed" -eq 0 ] || exit 1
echo "the $pages pages of man/ render without warnings"
