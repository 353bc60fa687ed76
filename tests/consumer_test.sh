#!/bin/sh
# The table where it is used: installs tableau2c to a temporary prefix (its
# own plain Release build, not the build running the tests), then builds
# examples/consumer against it with Ninja and with Unix Makefiles, as an
# unprivileged user (65534 when run as root) from a read-only copy of its
# sources: the printed cells, a white-space-only edit (the generator runs,
# the includer is not recompiled), a changed value, a broken input (fails
# with the input's path, line and column, the line and a caret, again on
# the next build, until fixed).  Then the generator given by
# TABLEAU2C_GENERATE_EXECUTABLE, the converter given by
# TABLEAU2C_EXECUTABLE alone (run the older way, its messages without a
# column), paths of neither refused at configure time; the same consumer
# inside a build that adds tableau2c with add_subdirectory, with
# FetchContent and with the README's FetchContent lines, and in a cross
# build that adds it (its generator run under the emulator, or the one
# given, or refused without either); the installed package in a cross
# build for 64-bit ARM; the commands of examples/consumer/README.md, its
# cross builds too; the header and the generator's path through
# pkg-config, the header as C99 and in C++ constant expressions, and the
# Make and Meson examples (examples_test.sh) and the documented Makefiles
# (documented_makefiles_test.sh) against the same prefix.
#
# usage: consumer_test.sh <source dir> [<cmake>]
set -eu
umask 022
source_dir=$(cd "$1" && pwd)
cmake=${2:-cmake}

for tool in ninja make pkg-config meson; do
    command -v "$tool" >/dev/null ||
        { echo "FAIL: $tool is needed (Debian: ninja-build make pkgconf meson)"; exit 1; }
done

tmp=$(mktemp -d)
# The read-only copies must become writable again to be removed.
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
# Everything of the consumers runs as the user of as_user, who owns only
# the build directories.
. "$source_dir/tests/test_user.sh"
. "$source_dir/tests/document_snippet.sh"

echo "== install to a temporary prefix"
prefix="$tmp/prefix"
env -u CFLAGS -u CXXFLAGS -u LDFLAGS "$cmake" -S "$source_dir" -B "$tmp/tableau2c-build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release >"$tmp/log" 2>&1 || fail "configure of tableau2c"
"$cmake" --build "$tmp/tableau2c-build" >"$tmp/log" 2>&1 || fail "build of tableau2c"
"$cmake" --install "$tmp/tableau2c-build" --prefix "$prefix" >"$tmp/log" 2>&1 || fail "install of tableau2c"

# Read-only copies, owned by the caller and readable by the user who builds
# (the checkout itself may lie in a directory only its owner can enter): of
# the consumer, whose input is mode 0444, and of the project for the builds
# that add it as a subproject.
consumer="$tmp/consumer-src"
copy_sources "$source_dir/examples/consumer" "$consumer"
project="$tmp/tableau2c-src"
copy_sources "$source_dir" "$project"
chmod -R a+rX,a-w "$consumer" "$project"
input="$consumer/tableau.txt"
cp "$input" "$tmp/original.txt"
# The example's record beyond the key triangle.
warning_line=$(grep -n '^100	50	0	3$' "$tmp/original.txt" | cut -d: -f1)
[ -n "$warning_line" ] || fail "no record beyond the triangle in examples/consumer/tableau.txt"
find "$consumer" -printf "%p %M %s\n" | sort >"$tmp/consumer-before"

# Rewrites the read-only input as its owner would.
set_input() {
    after_the_last_build
    chmod u+w "$input"
    cat >"$input"
    chmod a-w "$input"
}

expected() {
    printf '(1, 1): 10\n(3, 5): %s\n(64, 64): -3\n(1, 65): 7\n(1, 127): 8\n(2, 2): 999\n(100, 50): 999\n' "$1"
}

# build <dir>: builds as the user, the log in $tmp/log.
build() {
    as_user "$cmake" --build "$1" >"$tmp/log" 2>&1
}

check_cells() { # <build dir> <y of (3, 5)> [<program>]
    as_user "$1/${3:-print_cells}" >"$tmp/cells" || fail "${3:-print_cells} failed"
    expected "$2" | cmp -s - "$tmp/cells" || { cat "$tmp/cells"; fail "wrong cells in $1"; }
}

# A successful conversion shows the warning of the example, with the
# input's path, line and column and its name, and not the converter's
# greeting.  The README's pinned release may be one that named no warning:
# "unnamed" takes that form too.
check_messages() { # [unnamed]
    warning="$input:$warning_line:1: warning: 5   a:100, b:50, x:0, y:3"
    grep -qxF "$warning [-Wbeyond-triangle]" "$tmp/log" || { [ "${1:-}" = unnamed ] && grep -qxF "$warning" "$tmp/log"; } ||
        fail "warning of line $warning_line not in the build log"
    ! grep -q bonjour "$tmp/log" || fail "greeting in the build log"
}

object_time() { # <build dir>
    stat -c %y "$(find "$1" -name 'print_cells.c.o')"
}

check_consumer() { # <generator> <build dir>
    echo "== consumer with $1"
    dir=$2
    as_user "$cmake" -S "$consumer" -B "$dir" -G "$1" -DCMAKE_PREFIX_PATH="$prefix" >"$tmp/log" 2>&1 ||
        fail "configure with $1"
    build "$dir" || fail "first build with $1"
    check_messages
    check_cells "$dir" 43
    # The converter's bytes but for the backspace, and a final newline.
    cmp -s "$tmp/expected_table" "$dir/tableau2c/print_cells/include/table.inc" ||
        fail "table.inc is not out_x.txt without the backspace and with a final newline with $1"

    before=$(object_time "$dir")
    { tr '\t' ' ' <"$tmp/original.txt" | sed 's/$/  /'; printf '\n\n'; } | set_input
    build "$dir" || fail "build after a white-space edit with $1"
    grep -q 'Converting .*tableau.txt into table.inc' "$tmp/log" || fail "generator did not rerun with $1"
    [ "$(object_time "$dir")" = "$before" ] || fail "includer recompiled after a white-space edit with $1"
    check_cells "$dir" 43
    build "$dir" || fail "build with nothing changed with $1"
    ! grep -q 'Converting' "$tmp/log" || fail "generator reran with nothing changed with $1"
    after_the_last_build
    touch "$prefix/bin/tableau2c-generate"
    build "$dir" || fail "build after a new generator with $1"
    grep -q 'Converting' "$tmp/log" || fail "generator did not rerun when it changed with $1"
    [ "$(object_time "$dir")" = "$before" ] || fail "includer recompiled after the same table with $1"

    sed 's/^3	5	0	43$/3	5	0	-7/' "$tmp/original.txt" | set_input
    build "$dir" || fail "build after a changed value with $1"
    [ "$(object_time "$dir")" != "$before" ] || fail "includer not recompiled after a changed value with $1"
    check_cells "$dir" -7

    # A broken input fails every build until it is fixed.
    { head -n 2 "$tmp/original.txt"; printf '2 2,\n'; tail -n +3 "$tmp/original.txt"; } | set_input
    for attempt in first second; do
        ! build "$dir" || fail "$attempt build of a broken input succeeded with $1"
        # The path, the line, the column, then the line and the caret
        # under the comma.
        grep -A 2 -xF "$input:3:4: error: expected a number, found ','" "$tmp/log" >"$tmp/error"
        printf "%s\n" "$input:3:4: error: expected a number, found ','" '    3 | 2 2,' '      |    ^' |
            cmp -s - "$tmp/error" ||
            fail "generator's message not in the log of the $attempt failed build with $1"
    done
    set_input <"$tmp/original.txt"
    build "$dir" || fail "build after the fix with $1"
    check_messages
    check_cells "$dir" 43
}

mkdir "$tmp/direct"
cp "$tmp/original.txt" "$tmp/direct/tableau.txt"
chmod 644 "$tmp/direct/tableau.txt"
(cd "$tmp/direct" && "$prefix/bin/tableau2c" >/dev/null) || fail "the installed converter failed"
{ tr -d '\b' <"$tmp/direct/out_x.txt"; echo; } >"$tmp/expected_table"

check_consumer Ninja "$tmp/user/ninja"
check_consumer "Unix Makefiles" "$tmp/user/make"
find "$consumer" -printf "%p %M %s\n" | sort | cmp -s - "$tmp/consumer-before" || fail "the consumer's sources changed"

# The examples of named tables: C from two files through the generated
# header, and C++ from a constexpr std::array, with each build tool; a
# warning made an error fails the build with its message, coloured when
# CMake asks for colours; what the function refuses at configure time.
for named in named_c named_cxx; do
    src="$tmp/$named-src"
    copy_sources "$source_dir/examples/$named" "$src"
    chmod -R a+rX,a-w "$src"
    for tool in Ninja "Unix Makefiles"; do
        echo "== examples/$named with $tool"
        dir="$tmp/user/$named-$(echo "$tool" | tr -d ' ')"
        as_user "$cmake" -S "$src" -B "$dir" -G "$tool" -DCMAKE_PREFIX_PATH="$prefix" >"$tmp/log" 2>&1 ||
            { cat "$tmp/log"; fail "configure of examples/$named with $tool"; }
        build "$dir" || { cat "$tmp/log"; fail "build of examples/$named with $tool"; }
        grep -qF "tableau.txt:$warning_line:1: warning: 5   a:100, b:50, x:0, y:3 [-Wbeyond-triangle]" "$tmp/log" ||
            { cat "$tmp/log"; fail "no warning in the build of examples/$named"; }
        check_cells "$dir" 43 "print_$(echo "$named" | cut -d_ -f2)_cells"
    done
done
echo "== a warning made an error, coloured"
dir="$tmp/user/named_c-werror"
as_user "$cmake" -S "$tmp/named_c-src" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    "-DTABLE_WARNINGS=-Wall;-Werror=beyond-triangle" -DCMAKE_COLOR_DIAGNOSTICS=ON >"$tmp/log" 2>&1 ||
    fail "configure of examples/named_c with -Werror"
# Ninja strips the sequences from a pipe unless told to keep them.
! as_user env CLICOLOR_FORCE=1 "$cmake" --build "$dir" >"$tmp/log" 2>&1 ||
    fail "a warning made an error did not fail the build"
esc=$(printf '\033')
grep -qF "tableau.txt:$warning_line:1:$esc[m$esc[K $esc[01;31m$esc[Kerror: $esc[m$esc[K5   a:100, b:50, x:0, y:3 [$esc[01;31m$esc[K-Werror=beyond-triangle$esc[m$esc[K]" "$tmp/log" ||
    { cat "$tmp/log"; fail "no coloured error in the failed build"; }
echo "== options refused at configure time"
mkdir "$tmp/no-c"
cp "$tmp/original.txt" "$tmp/no-c/tableau.txt"
printf 'int main() { return 0; }\n' >"$tmp/no-c/main.cpp"
cat >"$tmp/no-c/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(no_c LANGUAGES CXX)
find_package(tableau2c 1 CONFIG REQUIRED)
add_executable(main main.cpp)
tableau2c_generate(main INPUT tableau.txt OUTPUT cells.c FORMAT c)
EOF
# A generator of a release that took no options.
cat >"$tmp/old_generator" <<EOF
#!/bin/sh
[ "\$1" = --help ] && { echo "usage: tableau2c-generate INPUT OUTPUT"; exit 0; }
exec "$prefix/bin/tableau2c-generate" "\$@"
EOF
chmod -R a+rX "$tmp/no-c"
chmod 755 "$tmp/old_generator"
refused() { # <project> <setting> <reason>
    dir="$tmp/user/refused-$(echo "$3" | tr -c 'a-z\n' _)"
    ! as_user "$cmake" -S "$tmp/$1" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "$2" >"$tmp/log" 2>&1 ||
        fail "configured, with $2 in $1"
    tr -s ' \n' ' ' <"$tmp/log" | grep -qF "$3" || { cat "$tmp/log"; fail "no reason '$3'"; }
}
refused no-c -DNOTHING=1 "this project has not enabled C"
refused named_c-src "-DTABLEAU2C_EXECUTABLE=$prefix/bin/tableau2c" "TABLEAU2C_EXECUTABLE names the converter"
refused named_c-src "-DTABLEAU2C_GENERATE_EXECUTABLE=$tmp/old_generator" "names an older one"

echo "== generator given by TABLEAU2C_GENERATE_EXECUTABLE"
# Each runs the installed program and says so after it.
cat >"$tmp/other_generator" <<EOF
#!/bin/sh
"$prefix/bin/tableau2c-generate" "\$@"
status=\$?
echo "from the other generator"
exit \$status
EOF
cat >"$tmp/other_converter" <<EOF
#!/bin/sh
"$prefix/bin/tableau2c"
status=\$?
echo "from the other converter"
exit \$status
EOF
chmod 755 "$tmp/other_generator" "$tmp/other_converter"
dir="$tmp/user/other_generator"
as_user "$cmake" -S "$consumer" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DTABLEAU2C_GENERATE_EXECUTABLE="$tmp/other_generator" >"$tmp/log" 2>&1 ||
    fail "configure with TABLEAU2C_GENERATE_EXECUTABLE"
build "$dir" || fail "build with TABLEAU2C_GENERATE_EXECUTABLE"
grep -q '^from the other generator$' "$tmp/log" || fail "TABLEAU2C_GENERATE_EXECUTABLE not run"
check_messages
check_cells "$dir" 43
cmp -s "$tmp/expected_table" "$dir/tableau2c/print_cells/include/table.inc" ||
    fail "wrong table.inc with TABLEAU2C_GENERATE_EXECUTABLE"
# Given both, the generator is run and the converter is not; adding the
# converter to the build above changes nothing there.
as_user "$cmake" -S "$consumer" -B "$dir" -DTABLEAU2C_EXECUTABLE="$tmp/other_converter" >"$tmp/log" 2>&1 ||
    fail "configure with the converter added"
build "$dir" || fail "build with the converter added"
! grep -q 'Converting' "$tmp/log" || fail "conversion rerun when the converter was added"
dir="$tmp/user/both"
as_user "$cmake" -S "$consumer" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DTABLEAU2C_GENERATE_EXECUTABLE="$tmp/other_generator" -DTABLEAU2C_EXECUTABLE="$tmp/other_converter" \
    >"$tmp/log" 2>&1 || fail "configure with both variables"
build "$dir" || fail "build with both variables"
grep -q '^from the other generator$' "$tmp/log" || fail "TABLEAU2C_GENERATE_EXECUTABLE not run with both variables"
! grep -q 'from the other converter' "$tmp/log" || fail "TABLEAU2C_EXECUTABLE run with both variables"

echo "== generator named by a bare command on PATH"
dir="$tmp/user/generator_on_path"
as_user env PATH="$prefix/bin:$PATH" "$cmake" -S "$consumer" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DTABLEAU2C_GENERATE_EXECUTABLE:FILEPATH=tableau2c-generate >"$tmp/log" 2>&1 ||
    fail "configure with a bare TABLEAU2C_GENERATE_EXECUTABLE"
# Built without the prefix on PATH: the program was found when configuring.
build "$dir" || fail "build with a bare TABLEAU2C_GENERATE_EXECUTABLE"
check_messages
check_cells "$dir" 43

echo "== converter given by TABLEAU2C_EXECUTABLE alone, run the older way"
dir="$tmp/user/other"
as_user "$cmake" -S "$consumer" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DTABLEAU2C_EXECUTABLE="$tmp/other_converter" >"$tmp/log" 2>&1 || fail "configure with TABLEAU2C_EXECUTABLE"
build "$dir" || fail "build with TABLEAU2C_EXECUTABLE"
grep -q '^from the other converter$' "$tmp/log" || fail "TABLEAU2C_EXECUTABLE not run"
grep -qx '5   a:100, b:50, x:0, y:3' "$tmp/log" || fail "converter's diagnostic line not in the log"
! grep -q bonjour "$tmp/log" || fail "greeting in the log with TABLEAU2C_EXECUTABLE"
check_cells "$dir" 43
cmp -s "$tmp/expected_table" "$dir/tableau2c/print_cells/include/table.inc" ||
    fail "wrong table.inc with TABLEAU2C_EXECUTABLE"
# The converter's own messages, which name no column and show no line.
{ head -n 2 "$tmp/original.txt"; printf '2 2,\n'; tail -n +3 "$tmp/original.txt"; } | set_input
! build "$dir" || fail "build of a broken input succeeded with TABLEAU2C_EXECUTABLE"
grep -qxF "tableau.txt:3: expected a number, found ','" "$tmp/log" ||
    fail "converter's message not in the log with TABLEAU2C_EXECUTABLE"
! grep -q '^ *3 | ' "$tmp/log" || fail "a source line in the log with TABLEAU2C_EXECUTABLE"
set_input <"$tmp/original.txt"

echo "== programs that do not exist refused at configure time"
for variable in TABLEAU2C_GENERATE_EXECUTABLE TABLEAU2C_EXECUTABLE; do
    # A path as an untyped -D gives it, and a bare name with its type.
    for setting in "-D$variable=$tmp/no-such-program" "-D$variable:FILEPATH=no-such-tableau2c-program"; do
        value=${setting#*=}
        dir="$tmp/user/missing"
        rm -rf "$dir"
        ! as_user "$cmake" -S "$consumer" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
            "$setting" >"$tmp/log" 2>&1 || fail "$setting accepted"
        { grep -q "$variable names no" "$tmp/log" && grep -qxF "    $value" "$tmp/log"; } ||
            fail "no message naming $variable and $value"
    done
done

# The README's FetchContent lines as given, but for the repository's URL:
# that of a clone of this repository, through file://.  Without a repository
# (sources unpacked from an archive) there is nothing to clone.
ways="add_subdirectory FetchContent"
if ! command -v git >/dev/null; then
    echo "SKIPPED: the README's FetchContent lines: no git"
elif ! why=$(git -C "$source_dir" rev-parse --git-dir 2>&1); then
    # Not a repository, or one that git refuses for its owner.
    echo "SKIPPED: the README's FetchContent lines: git refuses $source_dir: $(echo "$why" | head -n 1)"
else
    ways="$ways README"
    clone="$tmp/user/tableau2c.git"
    # --no-local: no hard link to the checkout's objects, which change owner
    # here.  The clone reads the repository directory itself, which git
    # trusts as it trusted the checkout just above.
    git -c safe.directory="$(git -C "$source_dir" rev-parse --absolute-git-dir)" clone -q --bare --no-local \
        "$source_dir" "$clone" >"$tmp/log" 2>&1 || fail "git clone of $source_dir"
    [ "$(id -u)" -ne 0 ] || chown -R 65534:65534 "$clone"
    sh "$source_dir/tests/readme_fetchcontent.sh" "$source_dir" "file://$clone" >"$tmp/fetch-local.cmake" ||
        { cat "$tmp/fetch-local.cmake"; fail "no FetchContent lines with the example's URL in the README"; }
fi
for way in $ways; do
    case $way in
    add_subdirectory) generator="Unix Makefiles" adding="-DTABLEAU2C_BY_FETCHCONTENT=OFF" ;;
    FetchContent) generator=Ninja adding="-DTABLEAU2C_BY_FETCHCONTENT=ON" ;;
    README) generator=Ninja adding="-DTABLEAU2C_FETCH_CODE=$tmp/fetch-local.cmake" ;;
    esac
    echo "== consumer in a build that adds tableau2c with $way, $generator"
    dir="$tmp/user/$way"
    as_user "$cmake" -S "$project/tests/consumer_subproject" -B "$dir" -G "$generator" \
        "$adding" -DTABLEAU2C_SOURCE_DIR="$project" \
        -DCONSUMER_SOURCE_DIR="$consumer" >"$tmp/log" 2>&1 || fail "configure with $way"
    build "$dir" || fail "build with $way"
    if [ "$way" = README ]; then check_messages unnamed; else check_messages; fi
    check_cells "$dir/consumer" 43
    check_cells "$dir" 51 print_other_cells
    # The parent's choices stay the parent's: no build type set, no install
    # rules, no package setup.
    grep -qx 'CMAKE_BUILD_TYPE:STRING=' "$dir/CMakeCache.txt" || fail "build type set with $way"
    [ ! -e "$dir/CPackConfig.cmake" ] || fail "package setup with $way"
    as_user "$cmake" --install "$dir" --prefix "$tmp/user/$way-prefix" >"$tmp/log" 2>&1 || fail "install with $way"
    [ -z "$(find "$tmp/user/$way-prefix" -type f 2>/dev/null)" ] || fail "install rules with $way"
done

echo "== a cross build that adds tableau2c with add_subdirectory"
# Naming the system makes a cross build of it, here with the build machine's
# own compilers, so that what it builds still runs.
cat >"$tmp/emulator" <<EOF
#!/bin/sh
echo "through the emulator"
exec "\$@"
EOF
chmod 755 "$tmp/emulator"
cross_configure() { # <build dir> <option>...
    dir=$1
    shift
    as_user "$cmake" -S "$project/tests/consumer_subproject" -B "$dir" -G Ninja -DCMAKE_SYSTEM_NAME=Linux \
        -DTABLEAU2C_SOURCE_DIR="$project" -DCONSUMER_SOURCE_DIR="$consumer" "$@" >"$tmp/log" 2>&1
}
! cross_configure "$tmp/user/cross" || fail "cross build without an emulator or a generator configured"
grep -q 'cannot run the tableau2c-generate it' "$tmp/log" || fail "no message for a cross build without a generator"
grep -q 'TABLEAU2C_GENERATE_EXECUTABLE' "$tmp/log" || fail "cross build's message does not name TABLEAU2C_GENERATE_EXECUTABLE"
rm -rf "$tmp/user/cross"
cross_configure "$tmp/user/cross" -DCMAKE_CROSSCOMPILING_EMULATOR="$tmp/emulator" ||
    fail "configure of a cross build with an emulator"
grep -q '^set(CMAKE_CROSSCOMPILING "TRUE")$' "$tmp/user/cross/CMakeFiles/"*/CMakeSystem.cmake ||
    fail "not a cross build"
build "$tmp/user/cross" || fail "cross build with an emulator"
[ "$(grep -c '^through the emulator$' "$tmp/log")" -eq 2 ] || fail "the generator did not run under the emulator"
check_messages
check_cells "$tmp/user/cross/consumer" 43
check_cells "$tmp/user/cross" 51 print_other_cells
cross_configure "$tmp/user/cross-native" -DTABLEAU2C_GENERATE_EXECUTABLE="$tmp/other_generator" ||
    fail "configure of a cross build with TABLEAU2C_GENERATE_EXECUTABLE"
build "$tmp/user/cross-native" || fail "cross build with TABLEAU2C_GENERATE_EXECUTABLE"
[ "$(grep -c '^from the other generator$' "$tmp/log")" -eq 2 ] || fail "TABLEAU2C_GENERATE_EXECUTABLE not run in the cross build"
check_cells "$tmp/user/cross-native/consumer" 43

echo "== the installed package in a cross build for 64-bit ARM"
# The project's toolchain file looks for packages under the target's root
# alone, as most do: the README's two ways to find the package there.
if command -v aarch64-linux-gnu-gcc-12 >/dev/null; then
    toolchain="$project/cmake/toolchains/aarch64-linux-gnu.cmake"
    printf 'include("%s")\nlist(APPEND CMAKE_FIND_ROOT_PATH "%s")\n' "$toolchain" "$prefix" >"$tmp/toolchain.cmake"
    for way in tableau2c_DIR CMAKE_FIND_ROOT_PATH; do
        dir="$tmp/user/aarch64-$way"
        if [ "$way" = tableau2c_DIR ]; then
            set -- -DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dtableau2c_DIR="$prefix/lib/cmake/tableau2c"
        else
            set -- -DCMAKE_TOOLCHAIN_FILE="$tmp/toolchain.cmake"
        fi
        as_user "$cmake" -S "$consumer" -B "$dir" -G Ninja "$@" >"$tmp/log" 2>&1 ||
            fail "configure of a cross build for 64-bit ARM with $way"
        build "$dir" || fail "cross build for 64-bit ARM with $way"
        check_messages
        cmp -s "$tmp/expected_table" "$dir/tableau2c/print_cells/include/table.inc" ||
            fail "wrong table.inc in the cross build with $way"
        if command -v qemu-aarch64 >/dev/null; then
            as_user qemu-aarch64 -L /usr/aarch64-linux-gnu "$dir/print_cells" >"$tmp/cells" ||
                fail "print_cells of the cross build failed"
            expected 43 | cmp -s - "$tmp/cells" || { cat "$tmp/cells"; fail "wrong cells in the cross build"; }
        fi
    done
    set --
else
    echo "SKIPPED: no aarch64-linux-gnu-gcc-12 (Debian: g++-aarch64-linux-gnu) for a cross build"
fi

# examples/consumer/README.md's commands as given, from a writable copy of
# the project's tree (the cross builds name their toolchain file from
# there), the install's prefix in place of /usr: the native build, whose
# last lines are the program's, and each cross build whose compiler is
# here.
consumer_snippet() { # <line>
    snippet "$source_dir/examples/consumer/README.md" "$1" | sed "s|=/usr/lib/cmake/|=$prefix/lib/cmake/|"
}
for block in "cc|From this directory:" \
    "x86_64-w64-mingw32-gcc|From this directory, for 64-bit Windows (Debian: \`g++-mingw-w64-x86-64-posix\`):" \
    "aarch64-linux-gnu-gcc|From this directory, for 64-bit ARM (Debian: \`g++-aarch64-linux-gnu\`, and \`qemu-user\` to run the program here):"; do
    compiler=${block%%|*}
    start=${block#*|}
    echo "== examples/consumer/README.md: $start"
    if ! command -v "$compiler" >/dev/null; then
        echo "SKIPPED: examples/consumer/README.md's commands after '$start': no $compiler"
        continue
    fi
    if [ "$compiler" = aarch64-linux-gnu-gcc ] && ! command -v qemu-aarch64 >/dev/null; then
        echo "SKIPPED: examples/consumer/README.md's commands after '$start': no qemu-aarch64"
        continue
    fi
    tree="$tmp/user/readme-tree"
    as_user rm -rf "$tree"
    as_user cp -R "$project" "$tree"
    as_user chmod -R u+w "$tree"
    consumer_snippet "$start" >"$tmp/readme.sh"
    grep -q 'cmake --build' "$tmp/readme.sh" || fail "no commands after '$start' in examples/consumer/README.md"
    (cd "$tree/examples/consumer" && as_user env CMAKE_PREFIX_PATH="$prefix" sh -eu "$tmp/readme.sh" >"$tmp/log" 2>&1) ||
        fail "the commands after '$start' in examples/consumer/README.md"
    if [ "$compiler" != x86_64-w64-mingw32-gcc ]; then
        tail -n 7 "$tmp/log" >"$tmp/cells"
        expected 43 | cmp -s - "$tmp/cells" ||
            fail "the commands after '$start' in examples/consumer/README.md did not print the cells"
    fi
done

echo "== header and generator through pkg-config"
flags=$(PKG_CONFIG_PATH="$prefix/share/pkgconfig" pkg-config --cflags tableau2c | sed "s/ *$//") || fail "pkg-config"
# The package's own include directory, found from the .pc file's place.
[ "$flags" = "-I$prefix/share/pkgconfig/../../include/tableau2c-1" ] || fail "pkg-config --cflags gave '$flags'"
generator=$(PKG_CONFIG_PATH="$prefix/share/pkgconfig" pkg-config --variable=generator tableau2c) ||
    fail "pkg-config --variable=generator"
[ "$(realpath "$generator")" = "$prefix/bin/tableau2c-generate" ] ||
    fail "pkg-config --variable=generator gave '$generator'"
# shellcheck disable=SC2086
"${CC:-cc}" -std=c99 -pedantic -Werror -Wall -Wextra $flags -o "$tmp/user/header_check" \
    "$source_dir/tests/header_check.c" || fail "header as C99"
as_user "$tmp/user/header_check" || fail "header's answers in C"
# shellcheck disable=SC2086
"${CXX:-c++}" -std=c++17 -pedantic -Werror -Wall -Wextra $flags -fsyntax-only \
    "$source_dir/tests/header_check.cpp" || fail "header in C++ constant expressions"

rm -f "$tmp/log"
sh "$source_dir/tests/examples_test.sh" "$source_dir" "$prefix" "$cmake" || fail "the Make and Meson examples"
sh "$source_dir/tests/documented_makefiles_test.sh" "$source_dir" "$prefix" || fail "the Makefiles of the README and the man page"
echo "consumer test passed"
