#!/bin/sh
# The README's FetchContent lines pin a commit of the repository that
# carries HEAD's version: the project(tableau2c VERSION ...) of its
# CMakeLists.txt is HEAD's, and the commit is on HEAD's history.  The pin
# moves with releases alone: a release commit cannot name itself, so the
# commit that moves the pin to it lands with it; this test names the
# release's commit when they differ.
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
# The version of project() in CMakeLists.txt at a commit.
version_at() {
    git -C "$source_dir" show "$1:CMakeLists.txt" | sed -n 's/^project(tableau2c VERSION \([0-9.]*\)[ )].*/\1/p'
}
head_version=$(version_at HEAD)
[ -n "$head_version" ] || fail "no project(tableau2c VERSION ...) in HEAD's CMakeLists.txt"
pin_version=$(version_at "$pin")
if [ "$pin_version" != "$head_version" ]; then
    release=$(git -C "$source_dir" log -1 --format=%H -G '^project\(tableau2c VERSION' HEAD -- CMakeLists.txt)
    fail "the README pins $pin, of version ${pin_version:-none}, and HEAD is $head_version:" \
        "its GIT_TAG must be $release, the commit that set that version"
fi
echo "the README pins $pin, which carries HEAD's version, $head_version"
