#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "ground/decimal_text.h"
#include "table/packed_table.h"

// The whole table as the text of a C initializer of a 64 x 127 int array:
//
//   {{v,v,...,v},\n        row 0, after the opening "{"
//   {v,v,...,v},\n         rows 1 to 63, one a line
//   \b};                   backspace, brace, semicolon; no newline
//
// or, for build tools (tableau2c-generate), the same text without the
// backspace and with a final newline: "};\n".  Every value is written as
// "%d" would write it.
//
// The text is formatted whole in memory the program lends, and the program
// writes it: one that compares it with a file first, and one that writes
// it at once, take the same text, and a table goes out in one write call,
// which into a file system costs more than formatting the text.

enum initializer_ending {
    ENDING_BACKSPACE, // "\b};", out_x.txt's
    ENDING_NEWLINE,   // "};\n"
};

// The longest text a table can have: "{", 64 rows of 127 values of eleven
// bytes with their commas and "},\n", and the ending.
inline constexpr std::size_t INITIALIZER_LONGEST_BYTES =
    1 + PACKED_ROWS * (1 + PACKED_COLUMNS * DECIMAL_INT32_BYTES + (PACKED_COLUMNS - 1) + 3) + 3;
using initializer_text = std::array<char, INITIALIZER_LONGEST_BYTES>;

// Formats the table's text at the start of text and returns it.
std::string_view write_initializer(const packed_table& table, initializer_ending ending, initializer_text& text);
