#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ground/decimal_text.h"
#include "ground/record.h"
#include "messages/diagnostic_line.h"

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
// kept as its text: when the next is a little more, adding the difference
// to the text costs less than formatting the number again.  The last eight
// digits are counted in one 64-bit word, its lowest byte the last digit, so
// that a carry runs from byte to byte as in any addition; the text is never
// read back byte by byte, which would wait for the bytes just written.
struct counted_number {
    std::int64_t last;        // the number the text holds; negative: none yet
    std::size_t digits;       // its length
    std::uint64_t low_digits; // its last eight digits, '0' before a shorter one, the last in byte 0
    std::array<char, DECIMAL_INT64_BYTES> text; // the whole text, once formatted; its last eight bytes go stale
};

struct message_buffer {
    int descriptor; // the messages' descriptor, written
    bool failed;    // a write has failed: the lines since are lost
    std::size_t used;
    counted_number index; // of the last line's record
    counted_number line;  // of the last warning
    record_fields_function fields; // the run's vector path's, or none: the scalar formatter
    bool color; // the generator's diagnostics in GCC's colours (messages.h); false from the start
    std::array<char, std::size_t{1} << 16> text;
};

// Starts the buffer for the descriptor; the lines' fields are written by
// the run's vector path's fields, or by the scalar formatter where they
// are none (vector/code_path.h).
void message_buffer_start(message_buffer& buffer, int descriptor, record_fields_function fields);

// Adds the line of one record; the buffer is written when it is full.
void append_diagnostic_line(message_buffer& messages, std::int64_t record_index, const record& r);

// The words around a warning's place and line (messages.h makes them):
// start before the path, word after the column (": warning: "), and end in
// place of the line's line end (" [-WNAME]\n").  Each is copied whole,
// WARNING_WORDS_BYTES at once, and its length kept: a copy of a fixed size
// costs a few stores, one of a size known only at run time a call.
inline constexpr std::size_t WARNING_WORDS_BYTES = 48;
struct warning_words {
    std::array<char, WARNING_WORDS_BYTES> start;
    std::array<char, WARNING_WORDS_BYTES> word;
    std::array<char, WARNING_WORDS_BYTES> end;
    std::size_t start_length;
    std::size_t word_length;
    std::size_t end_length;
};

// Adds the same line as a compiler's warning of the input's line and
// column, "PATH:LINE:COLUMN: warning: " before it and its name after it:
// in the default words, those of a record beyond the key triangle
// (messages.h), or in words; path is the input's name.
void append_warning(message_buffer& messages, std::string_view path, std::int64_t line, std::int64_t column,
                    std::int64_t record_index, const record& r);
void append_warning_in_words(message_buffer& messages, std::string_view path, std::int64_t line, std::int64_t column,
                             std::int64_t record_index, const record& r, const warning_words& words);

// Adds text, written as it is, after the lines so far.
void append_message(message_buffer& messages, std::string_view text);

// Writes everything gathered so far.  A failed write is left in failed for
// the owner to find; once one has failed, nothing more is written.
void flush_messages(message_buffer& messages);
