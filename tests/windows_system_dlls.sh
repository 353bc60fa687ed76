#!/bin/sh
# Passes when each Windows program named after the objdump of its target
# imports only DLLs that every Windows system has: a program that needed
# the compiler's runtime (libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll) would not start on a machine without MinGW-w64.
#
# usage: windows_system_dlls.sh <objdump> <program.exe>...
set -eu
objdump=$1
shift
for program in "$@"; do
    dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
    echo "$program: $(echo "$dlls" | tr '\n' ' ')"
    echo "$dlls" | grep -qix 'kernel32\.dll' || { echo "FAIL: no KERNEL32.dll import"; exit 1; }
    if echo "$dlls" | grep -vix -e 'kernel32\.dll' -e 'msvcrt\.dll' -e 'ucrtbase\.dll' -e 'api-ms-win-[a-z0-9-]*\.dll'; then
        echo "FAIL: $program imports a DLL beyond the system's"
        exit 1
    fi
done
