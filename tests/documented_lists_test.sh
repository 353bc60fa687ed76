#!/bin/sh
# The lists that a user document repeats from another one's, or from the
# program, held to their home, so that no copy goes stale.  Each difference
# is printed with both documents named, every check runs, and any
# difference fails the test:
#
# - the header's names: the functions (the tableau2c_X of its lines
#   "TABLEAU2C_FUNCTION int tableau2c_X(") and the macros (#define) that
#   include/tableau2c/packed_table.h defines (its include guard and the
#   macros it #undefs are its own) are exactly the tableau2c_ and TABLEAU2C_ names of README.md's section
#   "## Using the table from C and C++" and of the section USING THE TABLE
#   of man/tableau2c.1, outside their examples (README.md's indented lines,
#   the man page's between .nf and .fi), which name only names of the
#   header; the CMake package's functions (function() of cmake/*.cmake,
#   such as tableau2c_generate) aside;
# - the generator's options: those of tableau2c-generate --help (every
#   word beginning with - on its lines that begin with two spaces and a -,
#   an alias named in the summary, "also --colour", included) are those of
#   the .TP items of man/tableau2c-generate.1's OPTIONS, and every option
#   that README.md's section "## The generator: ..." mentions is one of
#   them.  Options are compared by name: a long option without its value
#   (--format=FORMAT and --format=c are --format; it takes its value after
#   = or as the next argument), a -W option without its warning name or
#   NAME placeholder (-WNAME and -Wbeyond-triangle are -W, -Wno-NAME is
#   -Wno-, -Werror=NAME is -Werror=), -Wall and -Werror as they are.  Only
#   the items' own lines count: an option that an item's text names
#   (-Wno-error=NAME under -Werror=) is not compared;
# - the warnings: the names of --help's -WNAME line are the .TP items of
#   the man page's "Warnings";
# - the converter's fault messages: README.md's list after "whose MESSAGE
#   is one of:" against the .TP items of man/tableau2c.1's "Messages",
#   whose italic parts are placeholders that a README item fills with any
#   text (',' for 'c', N for n); each fixed part of the man page's with a
#   letter in it is text of src/messages/messages.cpp, which holds every
#   word the programs print;
# - the exit statuses: the values of the Exit column of README.md's table
#   of the converter's situations (a number, or "none: ..." for the end by
#   a signal) are exactly the .TP items of man/tableau2c.1's EXIT STATUS,
#   and each status that README.md's generator section states ("exits N",
#   "exits with status N", "exit status is N") is one of
#   man/tableau2c-generate.1's;
# - the links: each relative link of README.md, docs/*.md and
#   examples/*/README.md, outside code, leads to a file of the tree, and
#   its #anchor to a heading of that file, by GitHub's rule (the heading's
#   text, a link's text alone, lowercased, its spaces made -, every ASCII
#   punctuation character but - and _ dropped, and -1, -2 ... after a
#   repeated one), or, in a file of another kind, to a line of it (#L12,
#   #L12-L15);
# - the Windows cross build: the commands of docs/build-integration.md
#   after "The package serves a cross build for Windows the same way" are
#   those of examples/consumer/README.md after "From this directory, for
#   64-bit Windows", which consumer_test.sh runs as written, starting from
#   that same line.
#
# usage: documented_lists_test.sh <source dir> <tableau2c-generate> [<emulator>...]
set -eu
source_dir=$(cd "$1" && pwd)
generator=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export LC_ALL=C

failures=0
differ() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

readme="$source_dir/README.md"
converter_page="$source_dir/man/tableau2c.1"
generator_page="$source_dir/man/tableau2c-generate.1"
header="$source_dir/include/tableau2c/packed_table.h"

# The text of roff lines: each macro line's arguments, in the alternating
# fonts' way (.BI a b c is "abc") or joined by blanks (.B a b), with the
# italic ones replaced by the placeholder where one is given; the escapes
# of fonts, dashes and blanks undone.
ROFF='
function unescape(s) {
    gsub(/\\f[BIRP]/, "", s)
    gsub(/\\-/, "-", s)
    gsub(/\\&/, "", s)
    gsub(/\\c$/, "", s)
    gsub(/\\ /, " ", s)
    gsub(/\\e/, "\\", s)
    return s
}
function roff_arguments(line, arguments,    n, i, c, word, quoted, started) {
    sub(/^\.[A-Za-z]+[ \t]*/, "", line)
    n = 0; word = ""; quoted = 0; started = 0
    for (i = 1; i <= length(line); i++) {
        c = substr(line, i, 1)
        if (c == "\\") {
            word = word substr(line, i, 2); i++; started = 1
        } else if (quoted) {
            if (c == "\"") {
                if (substr(line, i + 1, 1) == "\"") { word = word "\""; i++ } else quoted = 0
            } else
                word = word c
        } else if (c == " " || c == "\t") {
            if (started) { arguments[++n] = word; word = ""; started = 0 }
        } else if (c == "\"" && !started) {
            quoted = 1; started = 1
        } else {
            word = word c; started = 1
        }
    }
    if (started) arguments[++n] = word
    return n
}
function roff_text(line, placeholder,    macro, arguments, n, i, font, text, argument) {
    if (line !~ /^\./) return unescape(line)
    macro = line; sub(/^\./, "", macro); sub(/[ \t].*/, "", macro)
    if (macro !~ /^(B|I|R|BI|IB|BR|RB|IR|RI)$/) return ""
    n = roff_arguments(line, arguments)
    text = ""
    for (i = 1; i <= n; i++) {
        font = length(macro) == 1 ? macro : substr(macro, (i - 1) % 2 + 1, 1)
        argument = unescape(arguments[i])
        if (font == "I" && placeholder != "") argument = placeholder
        if (length(macro) == 1 && i > 1) text = text " "
        text = text argument
    }
    return text
}
'

# The lines of a man page's section .SH NAME or subsection .SS NAME, up to
# the next of its level or above.
man_section() { # <page> <.SH or .SS> <name>
    awk -v level="$2" -v name="$3" '
        function heading(line) { sub(/^\.S[HS][ \t]+/, "", line); gsub(/"/, "", line); return line }
        inside && (/^\.SH/ || (level == ".SS" && /^\.SS/)) { exit }
        index($0, level " ") == 1 && heading($0) == name { inside = 1; next }
        inside { print }
    ' "$1"
}
# The first line after each .TP of a man page's lines: the items' tags.
tp_items() {
    awk '/^\.TP/ { tag = 1; next } tag { print; tag = 0 }'
}
# The lines of a README.md section, from its "## " heading (the text given,
# or its start followed by "...") to the next.
readme_section() { # <heading>
    awk -v heading="$1" '
        inside && /^## / { exit }
        $0 == heading || (heading ~ /\.\.\.$/ && index($0, substr(heading, 1, length(heading) - 3)) == 1) {
            inside = 1; next
        }
        inside { print }
    ' "$readme"
}

# Compares two lists (one item a line), printing each item of either that
# the other lacks.
compare_lists() { # <home's file> <home> <copy's file> <copy> <what>
    sort -u "$1" >"$1.sorted"
    sort -u "$3" >"$3.sorted"
    [ -s "$1.sorted" ] || differ "no $5 found in $2"
    [ -s "$3.sorted" ] || differ "no $5 found in $4"
    for item in $(comm -23 "$1.sorted" "$3.sorted"); do
        differ "$2 has the $5 $item; $4 lacks it"
    done
    for item in $(comm -13 "$1.sorted" "$3.sorted"); do
        differ "$4 has the $5 $item; $2 lacks it"
    done
}

# --- The header's names.
awk '
    /^#ifndef / && guard == "" { guard = $2 }
    /^#define / { defined[$2] = 1 }
    /^#undef / { undone[$2] = 1 }
    /^TABLEAU2C_FUNCTION / {
        if (match($0, /tableau2c_[a-z0-9_]*\(/)) print substr($0, RSTART, RLENGTH - 1)
    }
    END { for (name in defined) if (name != guard && !(name in undone)) print name }
' "$header" >"$tmp/header_names"
sed -n 's/^function(\(tableau2c_[a-z0-9_]*\)[ )].*/\1/p' "$source_dir"/cmake/*.cmake | sort -u >"$tmp/cmake_functions"
# The tableau2c_ and TABLEAU2C_ names of lines, the CMake functions aside.
header_like_names() {
    awk '{
        line = $0
        while (match(line, /(tableau2c|TABLEAU2C)_[A-Za-z0-9_]+/)) {
            print substr(line, RSTART, RLENGTH)
            line = substr(line, RSTART + RLENGTH)
        }
    }' | sort -u | comm -23 - "$tmp/cmake_functions"
}
# The section's text names the header's names, and its examples (code:
# README.md's indented lines, the man page's between .nf and .fi) only
# names among them.
readme_section "## Using the table from C and C++" >"$tmp/readme_using"
awk '!/^(    |\t)/' "$tmp/readme_using" | header_like_names >"$tmp/readme_header_names"
awk '/^(    |\t)/' "$tmp/readme_using" | header_like_names >"$tmp/readme_example_names"
man_section "$converter_page" .SH "USING THE TABLE" |
    awk "$ROFF"'/^\.nf/ { example = 1 } /^\.fi/ { example = 0 } { print (example ? "example " : "text ") roff_text($0, "") }' \
    >"$tmp/man_using"
sed -n 's/^text //p' "$tmp/man_using" | header_like_names >"$tmp/man_header_names"
sed -n 's/^example //p' "$tmp/man_using" | header_like_names >"$tmp/man_example_names"
compare_lists "$tmp/header_names" "include/tableau2c/packed_table.h" \
    "$tmp/readme_header_names" "README.md (## Using the table from C and C++)" "name"
compare_lists "$tmp/header_names" "include/tableau2c/packed_table.h" \
    "$tmp/man_header_names" "man/tableau2c.1 (USING THE TABLE)" "name"
for name in $(sort -u "$tmp/header_names" | comm -13 - "$tmp/readme_example_names"); do
    differ "README.md (## Using the table from C and C++) has the name $name in its example; include/tableau2c/packed_table.h lacks it"
done
for name in $(sort -u "$tmp/header_names" | comm -13 - "$tmp/man_example_names"); do
    differ "man/tableau2c.1 (USING THE TABLE) has the name $name in its example; include/tableau2c/packed_table.h lacks it"
done

# --- The generator's options and warnings.
if "$@" "$generator" --help >"$tmp/help" 2>"$tmp/help_errors"; then
    tr -d '\r' <"$tmp/help" >"$tmp/help_lines"
else
    differ "tableau2c-generate --help failed: $(cat "$tmp/help_errors")"
    : >"$tmp/help_lines"
fi
# The warning names after the colon of the -WNAME item, its next lines
# included up to the next item.
awk '
    /^  -/ { inside = index($0, "-WNAME") > 0 }
    inside { text = text " " $0 }
    END {
        sub(/^[^:]*:/, "", text)
        n = split(text, names, ",")
        for (i = 1; i <= n; i++) {
            name = names[i]
            sub(/\(.*\)/, "", name)
            gsub(/[ \t]/, "", name)
            if (name != "") print name
        }
    }
' "$tmp/help_lines" >"$tmp/help_warnings"
man_section "$generator_page" .SS Warnings | tp_items | awk "$ROFF"'{ print roff_text($0, "") }' \
    >"$tmp/man_warnings"
compare_lists "$tmp/help_warnings" "tableau2c-generate --help" "$tmp/man_warnings" \
    "man/tableau2c-generate.1 (Warnings)" "warning"

# Option names (see above) of the words that begin with -.
OPTION_NAMES='
BEGIN {
    while ((getline name <warnings) > 0) warning[name] = 1
}
function option_name(word,    rest, n, prefixes, i) {
    sub(/[],;.:)`]+$/, "", word)
    if (word ~ /^--/) {
        sub(/=.*/, "", word)
        return word
    }
    if (word ~ /^-W/) {
        rest = substr(word, 3)
        sub(/[A-Z]+$/, "", rest)
        word = "-W" rest
        n = split("-Wno-error= -Werror= -Wno- -W", prefixes, " ")
        for (i = 1; i <= n; i++)
            if (index(word, prefixes[i]) == 1 && (substr(word, length(prefixes[i]) + 1) in warning))
                return prefixes[i]
    }
    return word
}
function print_option_names(text,    start) {
    while (match(text, /-[-A-Za-z][-A-Za-z0-9_+=.]*/)) {
        start = RSTART == 1 ? "" : substr(text, RSTART - 1, 1)
        if (start !~ /[A-Za-z0-9_.\/-]/) print option_name(substr(text, RSTART, RLENGTH))
        text = substr(text, RSTART + RLENGTH)
    }
}
'
awk -v warnings="$tmp/help_warnings" "$OPTION_NAMES"'/^  -/ { print_option_names($0) }' "$tmp/help_lines" \
    >"$tmp/help_options"
man_section "$generator_page" .SH OPTIONS | tp_items |
    awk -v warnings="$tmp/help_warnings" "$ROFF$OPTION_NAMES"'{ print_option_names(roff_text($0, "")) }' \
    >"$tmp/man_options"
compare_lists "$tmp/help_options" "tableau2c-generate --help" "$tmp/man_options" \
    "man/tableau2c-generate.1 (OPTIONS)" "option"
readme_section "## The generator: ..." | awk -v warnings="$tmp/help_warnings" "$OPTION_NAMES"'{ print_option_names($0) }' |
    sort -u >"$tmp/readme_options"
[ -s "$tmp/readme_options" ] || differ "no option found in README.md (## The generator: ...)"
for option in $(sort -u "$tmp/help_options" | comm -13 - "$tmp/readme_options"); do
    differ "README.md (## The generator: ...) mentions the option $option; tableau2c-generate --help lacks it"
done

# --- The converter's fault messages.
awk '
    /whose MESSAGE is one of:$/ { found = 1; next }
    found && /^- / {
        listed = 1
        if (match($0, /`[^`]*`/)) print substr($0, RSTART + 1, RLENGTH - 2)
        next
    }
    found && listed { exit }
' "$readme" >"$tmp/readme_messages"
# Placeholders as the byte 1.
man_section "$converter_page" .SS Messages | tp_items |
    awk "$ROFF"'{ text = roff_text($0, "\001"); if (text != "") print text }' >"$tmp/man_messages"
[ -s "$tmp/readme_messages" ] || differ "no message found in README.md (the list after \"whose MESSAGE is one of:\")"
[ -s "$tmp/man_messages" ] || differ "no message found in man/tableau2c.1 (Messages)"
# Each message of a list that no pattern of the other matches, as
# "readme TEXT" or "man TEXT" (placeholders shown as ...).
awk '
    function pattern(text,    result, i, c) {
        result = ""
        for (i = 1; i <= length(text); i++) {
            c = substr(text, i, 1)
            if (c == "\001") result = result ".+"
            else if (index("\\^$.[]|()*+?{}/", c)) result = result "\\" c
            else result = result c
        }
        return "^" result "$"
    }
    FNR == NR { readme[++readmes] = $0; next }
    { man[++mans] = $0; regex[mans] = pattern($0) }
    END {
        for (r = 1; r <= readmes; r++) {
            matched = 0
            for (m = 1; m <= mans; m++) if (readme[r] ~ regex[m]) matched = 1
            if (!matched) print "readme " readme[r]
        }
        for (m = 1; m <= mans; m++) {
            matched = 0
            for (r = 1; r <= readmes; r++) if (readme[r] ~ regex[m]) matched = 1
            shown = man[m]
            gsub(/\001/, "...", shown)
            if (!matched) print "man " shown
        }
    }
' "$tmp/readme_messages" "$tmp/man_messages" >"$tmp/unmatched_messages"
while read -r where message; do
    if [ "$where" = readme ]; then
        differ "README.md (whose MESSAGE is one of:) has the message \"$message\"; man/tableau2c.1 (Messages) lacks it"
    else
        differ "man/tableau2c.1 (Messages) has the message \"$message\"; README.md (whose MESSAGE is one of:) lacks it"
    fi
done <"$tmp/unmatched_messages"
tr '\001' '\n' <"$tmp/man_messages" | grep '[A-Za-z]' >"$tmp/message_parts" || true
while IFS= read -r part; do
    grep -qF -e "$part" "$source_dir/src/messages/messages.cpp" ||
        differ "man/tableau2c.1 (Messages) has the words \"$part\"; src/messages/messages.cpp lacks them"
done <"$tmp/message_parts"

# --- The exit statuses.
man_statuses() { # <page>
    man_section "$1" .SH "EXIT STATUS" | tp_items | awk "$ROFF"'{ print roff_text($0, "") }'
}
man_statuses "$converter_page" >"$tmp/converter_statuses"
man_statuses "$generator_page" | sort -u >"$tmp/generator_statuses"
# The Exit column of the README's table; "none: ..." is no status.
awk -F '|' '
    function trimmed(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
    !column && /^\|/ { for (i = 2; i < NF; i++) if (trimmed($i) == "Exit") column = i; next }
    column && /^\|/ {
        cell = trimmed($column)
        if (cell ~ /^-+$/ || cell ~ /^none/) next
        print cell
        next
    }
    column { exit }
' "$readme" >"$tmp/readme_statuses"
grep -v '^[0-9][0-9]*$' "$tmp/readme_statuses" | sort -u >"$tmp/readme_odd_statuses" || true
while IFS= read -r cell; do
    differ "README.md (the table's Exit column) has the exit '$cell', neither a status nor 'none: ...'"
done <"$tmp/readme_odd_statuses"
grep '^[0-9][0-9]*$' "$tmp/readme_statuses" >"$tmp/readme_numeric_statuses" || true
compare_lists "$tmp/converter_statuses" "man/tableau2c.1 (EXIT STATUS)" "$tmp/readme_numeric_statuses" \
    "README.md (the table's Exit column)" "exit status"
readme_section "## The generator: ..." | tr '\n' ' ' |
    awk '{
        text = $0
        while (match(text, /exit(s)?( with)?( status)?( is)? +[0-9]+/)) {
            found = substr(text, RSTART, RLENGTH)
            sub(/.* /, "", found)
            print found
            text = substr(text, RSTART + RLENGTH)
        }
    }' | sort -u >"$tmp/readme_generator_statuses"
[ -s "$tmp/generator_statuses" ] || differ "no exit status found in man/tableau2c-generate.1 (EXIT STATUS)"
for status in $(comm -13 "$tmp/generator_statuses" "$tmp/readme_generator_statuses"); do
    differ "README.md (## The generator: ...) states the exit status $status; man/tableau2c-generate.1 (EXIT STATUS) lacks it"
done

# --- The links.
# The lines of a Markdown file outside code: fenced blocks and lines
# indented by four blanks or a tab left out.
prose() {
    awk '/^(```|~~~)/ { fenced = !fenced; next } !fenced && !/^(    |\t)/ { print }' "$1"
}
# The anchors of a Markdown file's headings.
anchors() {
    prose "$1" | awk '
        BEGIN { punctuation = "!\"#$%&'\''()*+,./:;<=>?@[\\]^`{|}~" }
        /^#+[ \t]/ {
            heading = $0
            sub(/^#+[ \t]+/, "", heading)
            sub(/[ \t]+#+[ \t]*$/, "", heading)
            while (match(heading, /\[[^]]*\]\([^)]*\)/)) {
                text = substr(heading, RSTART + 1, RLENGTH)
                sub(/\]\(.*/, "", text)
                heading = substr(heading, 1, RSTART - 1) text substr(heading, RSTART + RLENGTH)
            }
            heading = tolower(heading)
            anchor = ""
            for (i = 1; i <= length(heading); i++) {
                c = substr(heading, i, 1)
                if (c == " ") anchor = anchor "-"
                else if (!index(punctuation, c)) anchor = anchor c
            }
            if (anchor in seen) print anchor "-" seen[anchor]++
            else { print anchor; seen[anchor] = 1 }
        }
    '
}
# A relative path without its . and dir/.. steps.
normalized() {
    echo "$1" | awk -F / '{
        n = 0
        for (i = 1; i <= NF; i++) {
            if ($i == "." || $i == "") continue
            if ($i == ".." && n > 0 && part[n] != "..") n--
            else part[++n] = $i
        }
        path = n ? part[1] : "."
        for (i = 2; i <= n; i++) path = path "/" part[i]
        print path
    }'
}
documents=$(cd "$source_dir" && ls README.md docs/*.md examples/*/README.md)
for document in $documents; do
    prose "$source_dir/$document" | awk '{
        line = $0
        gsub(/`[^`]*`/, "", line)
        while (match(line, /\]\([^) ]*\)/)) {
            print substr(line, RSTART + 2, RLENGTH - 3)
            line = substr(line, RSTART + RLENGTH)
        }
    }' >"$tmp/links"
    [ -s "$tmp/links" ] || continue
    directory=$(dirname "$document")
    while IFS= read -r link; do
        case $link in *://* | mailto:*) continue ;; esac
        path=${link%%#*}
        case $link in *#*) anchor=${link#*#} ;; *) anchor="" ;; esac
        case $path in
        "") target=$document ;;
        /*) target=${path#/} ;;
        *) target=$(normalized "$directory/$path") ;;
        esac
        case $target in
        .. | ../*)
            differ "$document links to $link, outside the source tree"
            continue
            ;;
        esac
        if [ ! -e "$source_dir/$target" ]; then
            differ "$document links to $link; there is no $target"
            continue
        fi
        [ -n "$anchor" ] || continue
        case $target in
        *.md)
            anchors "$source_dir/$target" >"$tmp/anchors"
            grep -qxF -e "$anchor" "$tmp/anchors" ||
                differ "$document links to $link; $target has no heading whose anchor is #$anchor"
            ;;
        *)
            # A line of another file, as GitHub shows it: #L12 or #L12-L15.
            last=$(echo "$anchor" | sed -n 's/^L[0-9][0-9]*-L\([0-9][0-9]*\)$/\1/p; s/^L\([0-9][0-9]*\)$/\1/p')
            if [ -z "$last" ]; then
                differ "$document links to $link, an anchor in $target, which is no Markdown file: only #L<line> may be"
            elif [ -d "$source_dir/$target" ] || [ "$(wc -l <"$source_dir/$target")" -lt "$last" ]; then
                differ "$document links to $link; $target has no line $last"
            fi
            ;;
        esac
    done <"$tmp/links"
done

# --- The Windows cross build.
. "$source_dir/tests/document_snippet.sh"
integration_start="The package serves a cross build for Windows the same way"
consumer_start="From this directory, for 64-bit Windows"
snippet "$source_dir/docs/build-integration.md" "$integration_start" >"$tmp/integration_windows"
snippet "$source_dir/examples/consumer/README.md" "$consumer_start" >"$tmp/consumer_windows"
if [ ! -s "$tmp/integration_windows" ]; then
    differ "no commands after \"$integration_start\" in docs/build-integration.md"
elif [ ! -s "$tmp/consumer_windows" ]; then
    differ "no commands after \"$consumer_start\" in examples/consumer/README.md"
elif ! diff "$tmp/consumer_windows" "$tmp/integration_windows" >"$tmp/windows_difference"; then
    differ "the Windows cross build of docs/build-integration.md (>) is not examples/consumer/README.md's (<):"
    cat "$tmp/windows_difference"
fi
# consumer_test.sh starts its Windows block at the README's whole line.
consumer_line=$(grep "^$consumer_start" "$source_dir/examples/consumer/README.md" | head -n 1)
# shellcheck disable=SC2016
sed 's/\\`/`/g' "$source_dir/tests/consumer_test.sh" | grep -qF -e "|$consumer_line\"" ||
    differ "tests/consumer_test.sh runs no block after examples/consumer/README.md's line \"$consumer_line\""

if [ "$failures" -ne 0 ]; then
    echo "differences between the documents and their homes: $failures"
    exit 1
fi
echo "documented lists test passed"
