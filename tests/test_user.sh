# What the shell tests share, sourced after they set tmp (a fresh
# temporary directory): fail, which prints the last build log, and
# as_user, which runs a command as the unprivileged user 65534 when the
# tests run as root (where permissions stop nothing), with $tmp/user, that
# user's own, as its home.
fail() {
    echo "FAIL: $*"
    [ ! -f "$tmp/log" ] || { echo "--- last build log:"; cat "$tmp/log"; }
    exit 1
}

mkdir -p "$tmp/user"
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$tmp/user"
    as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$tmp/user" "$@"; }
else
    as_user() { env HOME="$tmp/user" "$@"; }
fi
