#!/bin/sh
# The Windows programs under an emulator (Wine), on examples/tableau.txt in
# fresh temporary directories: the bytes of out_x.txt and of the messages
# are those of the Linux build (tests/expected/, which the native tests
# check too), the generator's table is the converter's without the
# backspace and with a final newline, with paths of any Unicode text and
# beyond MAX_PATH, through a symbolic link, and in place of a file that
# another program reads (windows_reader.exe) where it shares deletion; a
# read-only table replaced and read-only still, and given its attribute
# back where the replacement is refused; a link to no file yet kept, the
# table put where it leads; sixteen generators at once on one table at a
# path of 300 characters, all succeeding, in ten rounds; a broken input's
# messages and exit status 1; an output that is the input and a read-only
# input refused; an unchanged table left alone; and Ctrl-C while a run
# waits for another's lock ends it with STATUS_CONTROL_C_EXIT (58 modulo
# 256), the files as they were.
#
# usage: windows_smoke_test.sh <source dir> <tableau2c.exe> <tableau2c-generate.exe> <windows_reader.exe> <emulator>...
set -eu
source_dir=$(cd "$1" && pwd)
# The runs go from directories of their own.
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
converter=$(absolute "$2")
generator=$(absolute "$3")
reader=$(absolute "$4")
shift 4
# The emulator's command line is "$@" from here on.

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
expected="$source_dir/tests/expected"
example="$source_dir/examples/tableau.txt"
# The generator's table: the converter's, backspace removed, newline added.
{ tr -d '\b' <"$expected/example_out_x.txt"; echo; } >"$tmp/table.inc"
warning='tableau.txt:6:1: warning: 5   a:100, b:50, x:0, y:3 [-Wbeyond-triangle]'

# A fresh directory holding the example as tableau.txt; the runs start in it.
fresh() {
    dir="$tmp/$1"
    mkdir "$dir"
    cp "$example" "$dir/tableau.txt"
    cd "$dir"
}

# run <expected status> <program> [<argument>...]: standard output to out,
# standard error to err.  Non-ASCII arguments reach Wine in a UTF-8 locale.
run() {
    want=$1
    shift
    status=0
    LANG=C.UTF-8 "$@" >out 2>err </dev/null || status=$?
    [ "$status" -eq "$want" ] || fail "$* in $(pwd): exit status $status, not $want; stderr: $(cat err)"
}
same() { cmp "$1" "$2" >/dev/null || fail "$(pwd)/$1 differs from $2"; }
text_is() { # <file> <text>: the file holds text and a final newline
    printf '%s\n' "$2" | cmp - "$1" >/dev/null || fail "$(pwd)/$1 holds '$(cat "$1")', not '$2'"
}

fresh converter
run 0 "$@" "$converter"
same out_x.txt "$expected/example_out_x.txt"
same out "$expected/example_messages.txt"
same tableau.txt "$example"

fresh generator
run 0 "$@" "$generator" tableau.txt table.inc
same table.inc "$tmp/table.inc"
text_is err "$warning"
# Unchanged: left alone, the same file with the same time stamp.
before=$(stat -c '%i %Y' table.inc)
sleep 1
run 0 "$@" "$generator" tableau.txt table.inc
[ "$(stat -c '%i %Y' table.inc)" = "$before" ] || fail "an unchanged table.inc was replaced"
# Changed: replaced whole, and no temporary file left beside it.
echo stale >table.inc
run 0 "$@" "$generator" tableau.txt table.inc
same table.inc "$tmp/table.inc"
[ "$(ls -A)" = "$(printf 'err\nout\ntable.inc\ntableau.txt')" ] || fail "files left: $(ls -A)"
# "-" for both, in binary: no CR anywhere.
status=0
"$@" "$generator" - - <tableau.txt >out 2>err || status=$?
[ "$status" -eq 0 ] || fail "- -: exit status $status"
same out "$tmp/table.inc"
text_is err "-:6:1: warning: 5   a:100, b:50, x:0, y:3 [-Wbeyond-triangle]"

fresh unicode
cp tableau.txt 'entrée 表.txt'
run 0 "$@" "$generator" 'entrée 表.txt' 'sortie é 😀.inc'
same 'sortie é 😀.inc' "$tmp/table.inc"
text_is err "entrée 表.txt:6:1: warning: 5   a:100, b:50, x:0, y:3 [-Wbeyond-triangle]"
run 1 "$@" "$generator" 'absent é.txt' x.inc
grep -qx "tableau2c-generate: absent é\.txt: .*[^.]" err || fail "missing input: $(cat err)"

# Through a symbolic link: the file it leads to is replaced.
echo stale >target.inc
ln -s target.inc link.inc
run 0 "$@" "$generator" tableau.txt link.inc
same target.inc "$tmp/table.inc"
[ -L link.inc ] || fail "link.inc replaced itself"
# Beyond MAX_PATH: written, replaced, and left alone when unchanged.
long=$(printf '%0100d' 0)
mkdir -p "$long/$long/$long"
run 0 "$@" "$generator" tableau.txt "$long/$long/$long/table.inc"
echo stale >"$long/$long/$long/table.inc"
run 0 "$@" "$generator" tableau.txt "$long/$long/$long/table.inc"
same "$long/$long/$long/table.inc" "$tmp/table.inc"
[ "$(ls -A "$long/$long/$long")" = table.inc ] || fail "files left: $(ls -A "$long/$long/$long")"

# In place of a file that another program has open: replaced where it
# shares the file's deletion, the reader keeping the old text; refused
# with the system's words where it does not, the file as it was.
fresh reader
mkfifo hold
for share in share-delete no-delete; do
    echo stale >table.inc
    # Made by the reader's own redirection, which comes after the fork.
    rm -f reader.out
    "$@" "$reader" "$share" table.inc <hold >reader.out &
    reader_pid=$!
    exec 4>hold
    waited=0
    until [ -s reader.out ]; do
        [ "$waited" -lt 300 ] || fail "the reader did not open table.inc"
        sleep 0.1
        waited=$((waited + 1))
    done
    if [ "$share" = share-delete ]; then
        run 0 "$@" "$generator" tableau.txt table.inc 4>&-
        same table.inc "$tmp/table.inc"
    else
        run 1 "$@" "$generator" tableau.txt table.inc 4>&-
        text_is table.inc stale
        tail -n 1 err | grep -q '^tableau2c-generate: table\.inc: ' || fail "a file held open: $(cat err)"
    fi
    exec 4>&-
    wait "$reader_pid"
    printf 'open\nstale\n' | cmp - reader.out >/dev/null || fail "the reader read: $(cat reader.out)"
    [ "$(ls -A)" = "$(printf 'err\nhold\nout\nreader.out\ntable.inc\ntableau.txt')" ] || fail "files left: $(ls -A)"
done

# Read-only, at a short path and beyond MAX_PATH: replaced, unchanged
# left alone, read-only throughout (Wine shows the attribute as a mode
# without write bits); where the replacement is refused (a reader that
# does not share deletion; beyond MAX_PATH any reader), the old file as it
# was, read-only again, no temporary file left.
fresh read_only
mkdir -p "$long/$long/$long"
for place in . "$long/$long/$long"; do
    echo stale >"$place/table.inc"
    chmod 444 "$place/table.inc"
    run 0 "$@" "$generator" tableau.txt "$place/table.inc"
    same "$place/table.inc" "$tmp/table.inc"
    [ "$(stat -c %a "$place/table.inc")" = 444 ] || fail "$place/table.inc: mode $(stat -c %a "$place/table.inc") once replaced"
    run 0 "$@" "$generator" tableau.txt "$place/table.inc"
    [ "$(stat -c %a "$place/table.inc")" = 444 ] || fail "$place/table.inc: mode $(stat -c %a "$place/table.inc") when unchanged"
    [ "$(ls -A "$place" | grep -c '^\.tableau2c')" -eq 0 ] || fail "files left: $(ls -A "$place")"
done
mkfifo hold
for place in . "$long/$long/$long"; do
    share=no-delete
    [ "$place" = . ] || share=share-delete
    # The loop before left a read-only table there, which an ordinary
    # user may not write over.
    rm -f "$place/table.inc"
    echo stale >"$place/table.inc"
    chmod 444 "$place/table.inc"
    rm -f reader.out
    "$@" "$reader" "$share" "$place/table.inc" <hold >reader.out &
    reader_pid=$!
    exec 4>hold
    waited=0
    until [ -s reader.out ]; do
        [ "$waited" -lt 300 ] || fail "the reader did not open $place/table.inc"
        sleep 0.1
        waited=$((waited + 1))
    done
    run 1 "$@" "$generator" tableau.txt "$place/table.inc" 4>&-
    exec 4>&-
    wait "$reader_pid"
    text_is "$place/table.inc" stale
    [ "$(stat -c %a "$place/table.inc")" = 444 ] || fail "$place/table.inc: mode $(stat -c %a "$place/table.inc") after a refusal"
    tail -n 1 err | grep -q 'table\.inc: ' || fail "a read-only file held open: $(cat err)"
    [ "$(ls -A "$place" | grep -c '^\.tableau2c')" -eq 0 ] || fail "files left: $(ls -A "$place")"
done

# A link that leads to no file yet stays, and the table is put where it
# leads, at a short path and beyond MAX_PATH; a broken input creates
# nothing there.
fresh dangling
mkdir -p "$long/$long/$long" sub
ln -s sub/target.inc link.inc
ln -s target.inc "$long/$long/$long/link.inc"
for link in link.inc "$long/$long/$long/link.inc"; do
    run 0 "$@" "$generator" tableau.txt "$link"
    [ -L "$link" ] || fail "$link replaced itself"
    same "$link" "$tmp/table.inc"
done
[ -f sub/target.inc ] && [ -f "$long/$long/$long/target.inc" ] || fail "no target made: $(ls -A . sub)"
printf '1 2,\n' >broken.txt
ln -s missing.inc broken.inc
run 1 "$@" "$generator" broken.txt broken.inc
[ -L broken.inc ] && [ ! -e missing.inc ] || fail "a broken input's link: $(ls -A)"
[ "$(ls -A | grep -c '^\.tableau2c')" -eq 0 ] || fail "files left: $(ls -A)"

# Sixteen generators at once on one table at a path of 300 characters
# (Wine's Z: and the Linux path), each with a table of its own, in ten
# rounds: the first on no file, the others on the last round's table.
# Every run succeeds, and the table is one whole table of them.
fresh crowd
place=$(pwd)
while [ $((${#place} + 2 + ${#long} + 1 + 10)) -lt 300 ]; do
    place="$place/$long"
done
place="$place/$(printf '%0*d' $((300 - ${#place} - 2 - 1 - 10)) 0)"
mkdir -p "$place"
crowded="$place/table.inc"
[ $((${#crowded} + 2)) -eq 300 ] || fail "the crowd's path is $((${#crowded} + 2)) characters long"
for i in $(seq 16); do
    printf '1 1 0 %d\n' "$i" >"input$i.txt"
    run 0 "$@" "$generator" "input$i.txt" "table$i.inc"
done
for round in $(seq 10); do
    pids=
    for i in $(seq 16); do
        "$@" "$generator" "input$i.txt" "$crowded" </dev/null >/dev/null 2>"crowd$i.err" &
        pids="$pids $!"
    done
    failed=0
    for pid in $pids; do
        wait "$pid" || failed=$((failed + 1))
    done
    [ "$failed" -eq 0 ] || fail "round $round: $failed of 16 runs failed: $(cat crowd*.err)"
    whole=no
    for i in $(seq 16); do
        cmp -s "$crowded" "table$i.inc" && whole=yes
    done
    [ "$whole" = yes ] || fail "round $round: the table is none of the runs' tables"
    [ "$(ls -A "$place")" = table.inc ] || fail "round $round: files left: $(ls -A "$place")"
done

fresh broken
printf '1 1 0 1\n200 1 1 1\n2 2,\n' >tableau.txt
echo old >out_x.txt
run 1 "$@" "$converter"
printf 'bonjour\n1   a:200, b:1, x:1, y:1\ntableau.txt:3: expected a number, found %s\nerreur' "','" | cmp - out >/dev/null ||
    fail "broken input's messages: $(cat out)"
[ ! -s out_x.txt ] || fail "out_x.txt not emptied after a broken input"
run 1 "$@" "$generator" tableau.txt table.inc
printf "tableau.txt:2:1: warning: 1   a:200, b:1, x:1, y:1 [-Wbeyond-triangle]\ntableau.txt:3:4: error: expected a number, found ','\n    3 | 2 2,\n      |    ^\n" |
    cmp - err >/dev/null || fail "broken input's errors: $(cat err)"
[ ! -e table.inc ] || fail "table.inc written from a broken input"

fresh refused
ln tableau.txt out_x.txt
run 1 "$@" "$converter"
printf 'bonjour\nerreur2' | cmp - out >/dev/null || fail "out_x.txt a hard link of the input: $(cat out)"
same tableau.txt "$example"
run 1 "$@" "$generator" tableau.txt out_x.txt
text_is err "$warning
tableau2c-generate: out_x.txt: the same file as the input"
same tableau.txt "$example"
rm out_x.txt
chmod 444 tableau.txt
run 1 "$@" "$converter"
printf 'bonjour\nerreur' | cmp - out >/dev/null || fail "a read-only input: $(cat out)"
[ ! -e out_x.txt ] || fail "out_x.txt created beside a read-only input"
chmod 644 tableau.txt

# Ctrl-C: the generator, reading its input from a FIFO, holds the lock of
# out_x.txt, which it takes before it opens the file: once the file shows
# among its descriptors; the converter then waits for it, once its
# greeting is out.  Ctrl-C (SIGINT
# to the emulator, which Wine hands on as CTRL_C_EVENT) ends each at once.
fresh ctrl_c
echo old >out_x.txt
mkfifo input
"$@" "$generator" - out_x.txt <input 2>generator.err &
generator_pid=$!
exec 3>input
waited=0
until ls -l "/proc/$generator_pid/fd" 2>/dev/null | grep -q "$(pwd)/out_x.txt\$"; do
    [ "$waited" -lt 300 ] || fail "the generator took no lock on out_x.txt"
    sleep 0.1
    waited=$((waited + 1))
done
"$@" "$converter" >converter.out 3>&- &
converter_pid=$!
waited=0
until [ -s converter.out ]; do
    [ "$waited" -lt 300 ] || fail "the converter wrote no greeting"
    sleep 0.1
    waited=$((waited + 1))
done
kill -INT "$converter_pid"
status=0
wait "$converter_pid" || status=$?
[ "$status" -eq 58 ] || fail "the converter stopped by Ctrl-C: exit status $status, not 58"
kill -INT "$generator_pid"
status=0
wait "$generator_pid" || status=$?
exec 3>&-
[ "$status" -eq 58 ] || fail "the generator stopped by Ctrl-C: exit status $status, not 58"
text_is out_x.txt old
printf 'bonjour\n' | cmp - converter.out >/dev/null || fail "the stopped converter wrote: $(cat converter.out)"
[ "$(ls -A)" = "$(printf 'converter.out\ngenerator.err\ninput\nout_x.txt\ntableau.txt')" ] ||
    fail "files left: $(ls -A)"

echo "windows smoke test passed"
