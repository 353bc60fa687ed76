#!/bin/sh
# Prints the README's FetchContent lines, unindented, with the example's
# repository URL replaced by <repository>; fails when the README has not
# exactly one such block.
#
# usage: readme_fetchcontent.sh <source dir> <repository>
set -eu
lines=$(awk '/^    include\(FetchContent\)$/ { found = 1 }
    found { sub(/^    /, ""); print }
    found && /^FetchContent_MakeAvailable\(tableau2c\)$/ { exit }' "$1/README.md" |
    sed "s|^\(  GIT_REPOSITORY \)https://example.org/tableau2c.git |\1$2 |")
if [ "$(printf '%s\n' "$lines" | grep -c "^  GIT_REPOSITORY $2 ")" -ne 1 ] ||
    [ "$(printf '%s\n' "$lines" | grep -c '^  GIT_TAG [0-9a-f]\{40\})$')" -ne 1 ] ||
    ! printf '%s\n' "$lines" | grep -q '^FetchContent_MakeAvailable(tableau2c)$'; then
    printf '%s\n' "$lines"
    echo "FAIL: no FetchContent lines in the README with the example's URL and a full GIT_TAG" >&2
    exit 1
fi
printf '%s\n' "$lines"
