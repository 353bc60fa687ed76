#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "messages/message_buffer.h"
#include "scanner/record_scanner.h"

// The line at fault and a caret under its byte, shown under the error as
// GCC shows them:
//
//     t.txt:2:4: error: expected a number, found ','
//         2 | 2 2,
//           |    ^
//
// The margin is the line's number right-aligned in a field of
// SOURCE_MARGIN_DIGITS, or of its digits where it has more, then " | "; the
// caret's line has the same field blank.  The caret's line copies the tabs
// before the byte and has a space for every other byte, so the caret
// stands under it at any tab width; a byte that does not print (below 0x20
// but a tab, or 0x7F and above) shows as '?', in one column.  A long line
// is cut to SOURCE_BYTES_BEFORE bytes before the byte and
// SOURCE_BYTES_AFTER after it, with "..." on each side cut; so is a side
// that the line given does not reach (held_line: a pipe's line as far as
// the scanner holds it).
inline constexpr std::size_t SOURCE_MARGIN_DIGITS = 5;
inline constexpr std::size_t SOURCE_BYTES_BEFORE = 60;
inline constexpr std::size_t SOURCE_BYTES_AFTER = 39;

// Adds the two lines; line_number is the line's.  Where the buffer's
// messages are coloured, the byte and the caret take the error's colour.
void append_source_excerpt(message_buffer& messages, std::int64_t line_number, const held_line& line);

// Where the line of a fault comes from.  A seekable regular file is read
// again at the fault's offset, so its line is whole within the window
// whatever the scanner still holds; start is the file's position when the
// scan began (where "-" stood), the input's offset 0.  Anything else (a
// pipe, a terminal) cannot be read again: its line is what the scanner
// holds, read on to the window's end.
struct source_input {
    int descriptor;
    bool read_again;
    std::uint64_t start;
};

// Taken before the input is read.
source_input source_input_of(int descriptor);

// The bytes read again: the window, and a byte on each side of it that
// tells whether the line goes on.
inline constexpr std::size_t SOURCE_WINDOW_BYTES = 1 + SOURCE_BYTES_BEFORE + 1 + SOURCE_BYTES_AFTER + 1;
using source_window = std::array<unsigned char, SOURCE_WINDOW_BYTES>;

// The line of fault to show, in window (read again) or in the scanner's
// memory (held, read on).  False where there is none to show: the fault
// points at no byte, a pipe's scanner no longer holds it, or the byte read
// again is not the fault's (the file changed since it was read).
bool fault_source_line(record_scanner& scanner, const source_input& input, const input_fault& fault,
                       source_window& window, held_line& line);
