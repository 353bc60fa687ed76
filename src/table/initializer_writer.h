#pragma once

#include <cstddef>
#include <span>

#include "table/decimal_text.h"
#include "table/packed_table.h"

// Writes the whole table to output as the text of a C initializer of a
// 64 x 127 int array:
//
//   {{v,v,...,v},\n        row 0, after the opening "{"
//   {v,v,...,v},\n         rows 1 to 63, one a line
//   \b};                   backspace, brace, semicolon; no newline
//
// or, for build tools (tableau2c-generate), the same text without the
// backspace and with a final newline: "};\n".
//
// Every value is written as "%d" would write it.  Returns whether every
// byte was written; the writing stops at the first failure.
//
// The text is formatted in memory the caller lends, text, and written to
// the descriptor output a block at a time, as soon as a row might not fit:
// a write per value would cost more than its formatting.  The blocks, many
// pages each, go straight to the file: a write call into a file system
// costs more than formatting the page it fills, so a table goes out in a
// few calls.  The memory is lent rather than owned so that the run can lend
// pages it has already touched (see conversion_run.cpp).
inline constexpr std::size_t INITIALIZER_TEXT_BYTES = std::size_t{1} << 14;
using initializer_text = std::span<char, INITIALIZER_TEXT_BYTES>;

enum initializer_ending {
    ENDING_BACKSPACE, // "\b};", out_x.txt's
    ENDING_NEWLINE,   // "};\n"
};

bool write_initializer(int output, const packed_table& table, initializer_text text, initializer_ending ending);

// The longest text a table can have: "{", 64 rows of 127 values of eleven
// bytes with their commas and "},\n", and the ending.
inline constexpr std::size_t INITIALIZER_LONGEST_BYTES =
    1 + PACKED_ROWS * (1 + PACKED_COLUMNS * DECIMAL_INT32_BYTES + (PACKED_COLUMNS - 1) + 3) + 3;
using whole_initializer_text = std::span<char, INITIALIZER_LONGEST_BYTES>;

// The same text, formatted whole in text, for a caller that looks at it
// before it writes it (tableau2c-generate compares it with the file there).
// Returns its length.
std::size_t format_initializer(const packed_table& table, whole_initializer_text text, initializer_ending ending);
