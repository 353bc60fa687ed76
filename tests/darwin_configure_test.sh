#!/bin/sh
# Passes when the project, configured on this machine for macOS
# (CMAKE_SYSTEM_NAME=Darwin, without building), takes the POSIX system
# layer and links without what Apple's linker and clang refuse.
# $1: the source tree, $2: cmake.
set -eu
source_dir=$1
cmake=$2
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
"$cmake" -S "$source_dir" -B "$build" -G "Unix Makefiles" -DCMAKE_SYSTEM_NAME=Darwin >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; exit 1; }
grep -q 'TABLEAU2C_SYSTEM:STRING=posix' "$build/CMakeCache.txt" || { echo "the layer is not posix"; exit 1; }
grep -q 'src/system/places_posix\.cpp' "$build/CMakeFiles/tableau2c-generate.dir/build.make" ||
    { echo "places_posix.cpp not built"; exit 1; }
if grep -rl '_linux\.cpp' "$build/CMakeFiles" --include=build.make; then
    echo "a _linux file is built"
    exit 1
fi
for target in tableau2c tableau2c-generate; do
    link="$build/CMakeFiles/$target.dir/link.txt"
    cat "$link"
    grep -q -- '-dead_strip_dylibs' "$link" || { echo "$target: no -dead_strip_dylibs"; exit 1; }
    if grep -q -e '--as-needed' -e '-static-libgcc' "$link"; then
        echo "$target: a link option Apple's tools refuse"
        exit 1
    fi
done
