# What the shell tests share, sourced after they set tmp (a fresh, empty
# temporary directory, which this may move): fail, which prints the last build log; as_user,
# which runs a command as the unprivileged user 65534 when the tests run as
# root (where permissions stop nothing), with $tmp/user, that user's own,
# as its home; after_the_last_build, for a change that a build must see;
# and copy_sources, for a copy of sources without a user's builds.
fail() {
    echo "FAIL: $*"
    [ ! -f "$tmp/log" ] || { echo "--- last build log:"; cat "$tmp/log"; }
    exit 1
}

if [ "$(id -u)" -eq 0 ]; then
    # That user must reach $tmp/user: where it may not enter TMPDIR (one
    # private to root, as libpam-tmpdir makes), tmp, still empty, is made
    # again in /tmp, with the mode it had.
    if ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$(dirname "$tmp")"; then
        mode=$(stat -c %a "$tmp")
        rmdir "$tmp"
        case $(pwd) in "$tmp") moved_from_cwd=1 ;; *) moved_from_cwd="" ;; esac
        tmp=$(mktemp -d /tmp/tableau2c-test-XXXXXX)
        chmod "$mode" "$tmp"
        [ -z "$moved_from_cwd" ] || cd "$tmp"
    fi
    mkdir -p "$tmp/user/tmp"
    chown -R 65534:65534 "$tmp/user"
    # Nor may it write in root's TMPDIR: it gets a TMPDIR of its own.
    as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$tmp/user" TMPDIR="$tmp/user/tmp" "$@"; }
else
    mkdir -p "$tmp/user"
    as_user() { env HOME="$tmp/user" "$@"; }
fi

# File times come from a clock that moves only every few milliseconds, and
# make and ninja take an input no newer than what was built from it as up
# to date: a file changed in the same tick as the last build's outputs would
# go unseen.  Waits until a file written now has a later time than any
# written before.
after_the_last_build() {
    touch "$tmp/clock-before" "$tmp/clock-now"
    until [ -n "$(find "$tmp/clock-now" -newer "$tmp/clock-before")" ]; do
        sleep 0.01
        touch "$tmp/clock-now"
    done
}

# Copies the sources of <from> into <to>, a new directory: the files git
# keeps or would keep, none that it ignores (a user's builds of the
# examples, their tables), or, where git has no word on <from> (an unpacked
# archive, a repository of another user's), every file but the build trees.
copy_sources() { # <from> <to>
    mkdir "$2"
    if [ -n "$(git -C "$1" ls-files -co --exclude-standard 2>/dev/null | head -n 1)" ]; then
        (cd "$1" && git ls-files -z -co --exclude-standard | tar --null -T - --ignore-failed-read -cf -) |
            (cd "$2" && tar -xf -)
    else
        (cd "$1" && tar -cf - --exclude=.git --exclude='./build*' --exclude='*/build*' .) | (cd "$2" && tar -xf -)
    fi
}
