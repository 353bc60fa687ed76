#!/bin/sh
# Passes when none of the programs named by the arguments imports what
# only Linux has, or what POSIX.1-2008 leaves out: a program of the POSIX
# system layer then calls nothing that macOS or the BSDs would lack.  The
# names are those of the C library's dynamic symbols, versions dropped.
set -eu
status=0
for program in "$@"; do
    imported=$(readelf --dyn-syms -W "$program" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')
    [ -n "$imported" ] || { echo "$program: no imported symbols found"; exit 1; }
    for name in syscall getrandom getentropy statfs fstatfs statfs64 fstatfs64; do
        if echo "$imported" | grep -qx "$name"; then
            echo "$program imports $name"
            status=1
        fi
    done
done
exit "$status"
