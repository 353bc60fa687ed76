#pragma once

#include <cstdio>

#include "decimal_text_vector.h"
#include "packed_table.h"

// Writes the whole table to output as the text of a C initializer of a
// 64 x 127 int array:
//
//   {{v,v,...,v},\n        row 0, after the opening "{"
//   {v,v,...,v},\n         rows 1 to 63, one a line
//   \b};                   backspace, brace, semicolon; no newline
//
// Every value is written as "%d" would write it.  Write errors are left on
// the stream for its owner to find when it flushes and closes it.
// Formats on the fastest path this processor runs, or on the given one (the
// scalar one where the processor lacks it).
void write_initializer(std::FILE* output, const packed_table& table);
void write_initializer(std::FILE* output, const packed_table& table, decimal_path path);
