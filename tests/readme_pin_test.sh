#!/bin/sh
# The README's FetchContent lines pin a commit of the repository whose
# sources are HEAD's: src/, include/, cmake/ and CMakeLists.txt the same in
# both, and the commit on HEAD's history.  A commit that changes them is
# followed, in the same merge, by one that moves the pin to it; this test
# names that commit when they differ.
#
# usage: readme_pin_test.sh <source dir>
set -eu
source_dir=$(cd "$1" && pwd)
fail() {
    echo "FAIL: $*"
    exit 1
}

command -v git >/dev/null || { echo "SKIPPED: no git to read the repository with"; exit 0; }
# Sources unpacked from an archive have no history; and git refuses a
# repository that another user owns unless safe.directory names it.
if ! why=$(git -C "$source_dir" rev-parse --git-dir 2>&1); then
    echo "SKIPPED: git refuses $source_dir: $(echo "$why" | head -n 1)"
    exit 0
fi

pin=$(sh "$source_dir/tests/readme_fetchcontent.sh" "$source_dir" URL | sed -n 's/^  GIT_TAG \([0-9a-f]*\))$/\1/p') ||
    fail "no FetchContent lines in the README"
git -C "$source_dir" cat-file -e "$pin^{commit}" 2>/dev/null || fail "the README pins $pin, which is not in the repository"
git -C "$source_dir" merge-base --is-ancestor "$pin" HEAD || fail "the README pins $pin, which is not on HEAD's history"
sources="src include cmake CMakeLists.txt"
# shellcheck disable=SC2086
changed=$(git -C "$source_dir" diff --name-only "$pin" HEAD -- $sources)
if [ -n "$changed" ]; then
    # shellcheck disable=SC2086
    last=$(git -C "$source_dir" log -1 --format=%H HEAD -- $sources)
    echo "changed since the README's pin $pin ($(echo "$changed" | wc -l) files):"
    echo "$changed" | head -n 20
    fail "the README's GIT_TAG must be $last, the last commit that changed $sources"
fi
echo "the README pins $pin, whose sources are HEAD's"
