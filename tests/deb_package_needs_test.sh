#!/bin/sh
# cpack -G DEB refuses to make the package when dpkg-shlibdeps or file is
# not on PATH, naming what is missing and its Debian package, before it
# installs anything: without them CPack would write the package with no
# library dependency.  The programs found are stand-ins that are never
# run: the refusal comes first.
#
# usage: deb_package_needs_test.sh <build dir> <cpack>
set -eu
build_dir=$1
cpack=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; [ ! -f "$tmp/log" ] || cat "$tmp/log"; exit 1; }

# <programs on PATH> | <words the message must name> | <words it must not>
while IFS='|' read -r present named unnamed; do
    rm -rf "$tmp/bin" "$tmp/out"
    mkdir "$tmp/bin"
    for program in $present; do
        printf '#!/bin/sh\nexit 1\n' >"$tmp/bin/$program"
        chmod 755 "$tmp/bin/$program"
    done
    status=0
    env PATH="$tmp/bin" "$cpack" --config "$build_dir/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/log" 2>&1 ||
        status=$?
    [ "$status" -ne 0 ] || fail "cpack -G DEB made a package with only '$present' on PATH"
    message=$(tr -s ' \n' '  ' <"$tmp/log")
    for words in $named; do
        words=$(echo "$words" | tr _ ' ')
        case $message in
        *"$words"*) ;;
        *) fail "with only '$present' on PATH, no '$words' in cpack's message" ;;
        esac
    done
    for words in $unnamed; do
        case $message in
        *"$words (Debian"*) fail "with only '$present' on PATH, cpack's message names $words" ;;
        esac
    done
    [ ! -e "$tmp/out/_CPack_Packages" ] || fail "with only '$present' on PATH, cpack installed before it refused"
done <<'CASES'
file|cpack_-G_DEB_needs dpkg-shlibdeps_(Debian:_dpkg-dev)|file
dpkg-shlibdeps|cpack_-G_DEB_needs file_(Debian:_file)|dpkg-shlibdeps
|dpkg-shlibdeps_(Debian:_dpkg-dev) file_(Debian:_file)|
CASES
echo "cpack -G DEB refuses without dpkg-shlibdeps or file"
