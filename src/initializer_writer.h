#pragma once

#include <cstddef>
#include <span>

#include "decimal_text_vector.h"
#include "packed_table.h"

// Writes the whole table to output as the text of a C initializer of a
// 64 x 127 int array:
//
//   {{v,v,...,v},\n        row 0, after the opening "{"
//   {v,v,...,v},\n         rows 1 to 63, one a line
//   \b};                   backspace, brace, semicolon; no newline
//
// Every value is written as "%d" would write it.  Returns whether every
// byte was written; the writing stops at the first failure.
//
// The text is formatted in memory the caller lends, text, and written to
// the descriptor output a block at a time, as soon as a row might not fit:
// a write per value would cost more than its formatting.  Blocks hold more
// than 14 KB: a write call into a file system costs more than formatting
// the page it fills, and a table of every width, 57 KB, goes out in four
// calls instead of fourteen.  The
// memory is lent rather than owned so that the run can lend pages it has
// already touched (see conversion_run.cpp).
inline constexpr std::size_t INITIALIZER_TEXT_BYTES = std::size_t{1} << 14;
using initializer_text = std::span<char, INITIALIZER_TEXT_BYTES>;

// Formats on the fastest path this processor runs, or on the given one (the
// scalar one where the processor lacks it).
bool write_initializer(int output, const packed_table& table, initializer_text text);
bool write_initializer(int output, const packed_table& table, initializer_text text, decimal_path path);
