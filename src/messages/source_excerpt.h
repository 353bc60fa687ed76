#pragma once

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
// that the scanner no longer, or not yet, holds (held_line).
inline constexpr std::size_t SOURCE_MARGIN_DIGITS = 5;
inline constexpr std::size_t SOURCE_BYTES_BEFORE = 60;
inline constexpr std::size_t SOURCE_BYTES_AFTER = 39;

// Adds the two lines; line_number is the line's.  Where the buffer's
// messages are coloured, the byte and the caret take the error's colour.
void append_source_excerpt(message_buffer& messages, std::int64_t line_number, const held_line& line);
