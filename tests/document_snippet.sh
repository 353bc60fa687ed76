# Sourced by the tests that run or compare the documents' commands:
# snippet prints the block of code after the first line of <file> that
# begins with <text> (the indented lines, blank lines between them
# included), without its indent.
snippet() { # <file> <text>
    awk -v start="$2" '
        found && /^    / {
            for (; blanks > 0; blanks--) print ""
            sub(/^    /, ""); print; printed = 1; next
        }
        found && printed && /^$/ { blanks++; next }
        found && printed { exit }
        !found && index($0, start) == 1 { found = 1 }
    ' "$1"
}
