#pragma once

#include <cstddef>
#include <span>

#include "packed_table.h"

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
