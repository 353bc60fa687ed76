#!/bin/sh
# Passes when tableau2c-generate puts its table in a directory that its
# user may write and search but not read (mode 0311): a new OUTPUT, one
# replaced, and OUTPUTs that reach it through links, relative ones inside
# it and outside.  A system may not open such a directory to follow a path
# from it; the table must get there all the same, and nothing else stay.
# Run as root, the generator runs as user 65534, whose permissions hold.
# $1: the generator, $2: the source tree (examples/tableau.txt).
set -eu
generator=$1
source_dir=$2
work=$(mktemp -d)
# User 65534 must reach it: where it may not enter TMPDIR (one private to
# root, as libpam-tmpdir makes), it is made in /tmp instead.
if [ "$(id -u)" = 0 ] && ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$(dirname "$work")"; then
    rmdir "$work"
    work=$(mktemp -d /tmp/tableau2c-test-XXXXXX)
fi
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
cp "$generator" "$work/tableau2c-generate"
cp "$source_dir/examples/tableau.txt" "$work/tableau.txt"
mkdir "$work/sub"
if [ "$(id -u)" = 0 ]; then
    chown -R 65534:65534 "$work"
    as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
else
    as_user() { "$@"; }
fi
chmod 0755 "$work" "$work/tableau2c-generate"
cd "$work"
as_user ./tableau2c-generate tableau.txt - >expected 2>/dev/null
[ -s expected ] || { echo "no table on standard output"; exit 1; }
echo old >sub/replaced.inc
echo old >sub/inner_target.inc
ln -s inner_target.inc sub/inner_link.inc
ln -s sub/outer.inc outer_link.inc
ln -s ../sub/linked_back.inc sub/back_link.inc
chmod 0311 sub
failed=0
for case in "sub/new.inc sub/new.inc" "sub/replaced.inc sub/replaced.inc" \
    "sub/inner_link.inc sub/inner_target.inc" "outer_link.inc sub/outer.inc" "sub/back_link.inc sub/linked_back.inc" \
    "$work/sub/absolute.inc sub/absolute.inc"; do
    set -- $case
    status=0
    as_user ./tableau2c-generate tableau.txt "$1" 2>/dev/null || status=$?
    if [ "$status" -ne 0 ]; then
        echo "OUTPUT $1: exit status $status"
        failed=1
    elif ! cmp -s expected "$2"; then
        echo "OUTPUT $1: $2 is not the table"
        failed=1
    fi
done
chmod 0700 sub
# The links are links still, and nothing else is there: no temporary file.
[ -L sub/inner_link.inc ] && [ -L sub/back_link.inc ] && [ -L outer_link.inc ] || { echo "a link replaced"; failed=1; }
listing=$(ls -A sub | tr '\n' ' ')
[ "$listing" = "absolute.inc back_link.inc inner_link.inc inner_target.inc linked_back.inc new.inc outer.inc replaced.inc " ] ||
    { echo "in the directory: $listing"; failed=1; }
listing=$(ls -A | tr '\n' ' ')
[ "$listing" = "expected outer_link.inc sub tableau.txt tableau2c-generate " ] || { echo "beside it: $listing"; failed=1; }
exit "$failed"
