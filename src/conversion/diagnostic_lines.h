#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "table/decimal_text.h"
#include "table/record.h"

// The diagnostic lines of records beyond the key triangle,
//
//   "%d   a:%d, b:%d, x:%d, y:%d\n"   with the 64-bit record index first,
//
// gathered in a fixed buffer and written to the messages' descriptor a
// buffer at a time: a write for each line would cost more than its
// formatting.  The run's other messages go through the same buffer, so that
// a short run writes its messages at once.
//
// A number that grows from line to line (the index, a warning's line) is
// kept as text: when the next is a little more, counting up in the text
// costs less than formatting the number again.
struct counted_number {
    std::int64_t last; // the number the text holds
    std::size_t digits;
    std::array<char, DECIMAL_INT64_BYTES> text;
};

struct diagnostic_lines {
    int messages;  // the descriptor written
    bool failed;   // a write has failed: the lines since are lost
    std::size_t used;
    counted_number index; // of the last line's record
    counted_number line;  // of the last warning
    std::array<char, std::size_t{1} << 16> text;
};

void diagnostic_lines_start(diagnostic_lines& lines, int messages);

// Adds the line of one record; the buffer is written when it is full.
void print_diagnostic(diagnostic_lines& lines, std::int64_t record_index, const record& r);

// Adds the same line as a compiler's warning of the input's line,
// "PATH:LINE: warning: " before it; path is the input's name.
void print_warning(diagnostic_lines& lines, std::string_view path, std::int64_t line, std::int64_t record_index,
                   const record& r);

// Adds text, written as it is, after the lines so far.
void print_message(diagnostic_lines& lines, std::string_view text);

// Writes everything gathered so far.  A failed write is left in failed for
// the owner to find; once one has failed, nothing more is written.
void flush_diagnostics(diagnostic_lines& lines);
