#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "table/decimal_text.h"
#include "table/record.h"

// The run's messages, gathered in a fixed buffer and written to the
// messages' descriptor a buffer at a time (append_* only add to it;
// flush_messages writes it): a write for each line would cost more than its
// formatting.  Most of them are the diagnostic lines of records beyond the
// key triangle,
//
//   "%d   a:%d, b:%d, x:%d, y:%d\n"   with the 64-bit record index first,
//
// and the run's other messages go through the same buffer, so that a short
// run writes its messages at once.
//
// A number that grows from line to line (the index, a warning's line) is
// kept as text: when the next is a little more, counting up in the text
// costs less than formatting the number again.
struct counted_number {
    std::int64_t last; // the number the text holds
    std::size_t digits;
    std::array<char, DECIMAL_INT64_BYTES> text;
};

struct message_buffer {
    int descriptor; // the messages' descriptor, written
    bool failed;    // a write has failed: the lines since are lost
    std::size_t used;
    counted_number index; // of the last line's record
    counted_number line;  // of the last warning
    std::array<char, std::size_t{1} << 16> text;
};

void message_buffer_start(message_buffer& buffer, int descriptor);

// Adds the line of one record; the buffer is written when it is full.
void append_diagnostic_line(message_buffer& messages, std::int64_t record_index, const record& r);

// Adds the same line as a compiler's warning of the input's line and
// column, "PATH:LINE:COLUMN: warning: " before it; path is the input's
// name.
void append_warning(message_buffer& messages, std::string_view path, std::int64_t line, std::int64_t column,
                    std::int64_t record_index, const record& r);

// Adds text, written as it is, after the lines so far.
void append_message(message_buffer& messages, std::string_view text);

// Writes everything gathered so far.  A failed write is left in failed for
// the owner to find; once one has failed, nothing more is written.
void flush_messages(message_buffer& messages);
