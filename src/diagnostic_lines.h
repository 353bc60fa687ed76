#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "decimal_text.h"
#include "record_scanner.h"

// The diagnostic lines of records beyond the key triangle,
//
//   "%d   a:%d, b:%d, x:%d, y:%d\n"   with the 64-bit record index first,
//
// gathered in a fixed buffer and handed to the stream a buffer at a time: a
// stream call for each line would cost more than its formatting.
struct diagnostic_lines {
    std::FILE* messages;
    std::size_t used;
    // The index of the last line and its digits.  When every record is
    // printed the next index is one more, and counting up in the text costs
    // less than formatting the number again.
    std::int64_t last_index;
    std::size_t index_digits;
    std::array<char, DECIMAL_INT64_BYTES> index_text;
    std::array<char, std::size_t{1} << 16> text;
};

void diagnostic_lines_start(diagnostic_lines& lines, std::FILE* messages);

// Adds the line of one record; the stream gets the buffer when it is full.
void print_diagnostic(diagnostic_lines& lines, std::int64_t record_index, const record& r);

// Hands every line gathered so far to the stream.  Write errors are left on
// the stream for its owner to find.
void flush_diagnostics(diagnostic_lines& lines);
