#!/bin/sh
# Passes when the binary named by $1 needs libc alone at run time, besides
# the sanitizer runtimes of a sanitizer build: every further library would
# be loaded and relocated at each start of the program.
set -eu
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
echo "$needed"
echo "$needed" | grep -qx 'libc\.so\.6'
if echo "$needed" | grep -vx -e 'libc\.so\.6' -e 'libasan\.so\.[0-9]*' -e 'libubsan\.so\.[0-9]*'; then
    exit 1
fi
