#include "messages/message_buffer.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "ground/byte_order.h"
#include "ground/decimal_text.h"
#include "messages/messages.h"
#include "system/files.h"

namespace {

// Room kept for a line: the longest index, and the fields.
constexpr std::size_t LINE_ROOM = DECIMAL_INT64_BYTES + DIAGNOSTIC_FIELDS_ROOM;

// Room kept for a warning beside its path: the colons, the line and
// column numbers, the words and the line, whose end the words' end
// overwrites (with up to eight bytes copied at once).
constexpr std::size_t WARNING_ROOM = 2 * (1 + DECIMAL_INT64_BYTES) + 3 * WARNING_WORDS_BYTES + LINE_ROOM + 8;

// Digits in the bytes of a word: '0' (0x30) to '9' in each byte are 0xF6
// to 0xFF once BIAS is added, so that a byte that reaches ten wraps and
// carries into the next one.
constexpr std::uint64_t BIAS = 0xC6C6C6C6'C6C6C6C6ULL;
constexpr std::uint64_t ZEROS = 0x30303030'30303030ULL;
constexpr std::uint64_t TOP_BITS = 0x80808080'80808080ULL;
constexpr std::uint64_t EIGHT_DIGITS = 100000000;

// The last eight digits of value as they are counted: the last in byte 0.
std::uint64_t low_digits_of(std::uint64_t value)
{
    return __builtin_bswap64(eight_digit_lanes(static_cast<std::uint32_t>(value % EIGHT_DIGITS)) + ZEROS);
}

// The digits of step (below 10^8) in the counted order, the last in byte
// 0.  Steps below 100, the usual ones, take a division by ten
// ((n * 103) >> 10 for n < 100) in place of the eight digits' three.
std::uint64_t step_digits(std::uint64_t step)
{
    if (step < 100) {
        const std::uint64_t tens = (step * 103) >> 10;
        return (step - 10 * tens) | tens << 8;
    }
    return __builtin_bswap64(eight_digit_lanes(static_cast<std::uint32_t>(step)));
}

// The eight digits low plus step (below 10^8), the digits of both in the
// counted order; false when the sum carries past the eighth digit.  Each
// byte of the biased sum is 0xF6 + d where no carry left it, or d (0 to 9)
// where it wrapped and carried one on: its top bit tells them apart.
bool add_to_digits(std::uint64_t& low, std::uint64_t step)
{
    const std::uint64_t biased = low + BIAS;
    const std::uint64_t sum = biased + step_digits(step);
    if (sum < biased)
        return false;
    const std::uint64_t unwrapped = (sum & TOP_BITS) >> 7;
    low = sum - unwrapped * 0xF6 + ZEROS;
    return true;
}

// Writes the text of value (not negative) at out, which has
// DECIMAL_INT64_BYTES bytes, counted up from the last one's where that is
// less than 10^8 below it and the carry stays in the last eight digits;
// returns the end of the text.  Bytes after the end, inside the room, may
// be overwritten.
char* append_counted(char* out, counted_number& number, std::int64_t value)
{
    // In unsigned arithmetic, which wraps rather than overflows: a number
    // below the last gives a step far above 10^8.
    const std::uint64_t step = static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(number.last);
    if (number.last >= 0 && step < EIGHT_DIGITS && add_to_digits(number.low_digits, step)) {
        // The digits above the last eight are those the text holds.
        number.digits = static_cast<std::size_t>(decimal_digits(static_cast<std::uint64_t>(value)));
    } else {
        const char* const end = append_decimal(number.text.data(), value);
        number.digits = static_cast<std::size_t>(end - number.text.data());
        number.low_digits = low_digits_of(static_cast<std::uint64_t>(value));
    }
    number.last = value;
    // In the order of the text: the first digit first in memory.
    if (number.digits <= 8) {
        // The leading zeros of the eight shifted out.
        store_little_endian(out, __builtin_bswap64(number.low_digits) >> (8 * (8 - number.digits)));
    } else {
        std::memcpy(out, number.text.data(), number.text.size());
        store_little_endian(out + number.digits - 8, __builtin_bswap64(number.low_digits));
    }
    return out + number.digits;
}

// A warning's column, 1 to 9 where its record begins the line or near
// it, as most do: a digit is put down at less cost than a number is
// formatted.
char* append_column(char* out, std::int64_t column)
{
    if (column > 9)
        return append_decimal(out, column);
    *out = static_cast<char>('0' + column);
    return out + 1;
}

// Where count bytes can be added, the buffer written first if they would
// not fit.
char* room_for(message_buffer& messages, std::size_t count)
{
    if (messages.text.size() - messages.used < count)
        flush_messages(messages);
    return messages.text.data() + messages.used;
}

// Formats the line of one record at out, which has LINE_ROOM bytes; returns
// its end.  The fields are the run's vector path's where it takes them.
char* append_line(message_buffer& messages, char* out, std::int64_t record_index, const record& r)
{
    char* end = append_counted(out, messages.index, record_index);
    if (messages.fields != nullptr) {
        if (char* const fields_end = messages.fields(end, r); fields_end != nullptr)
            return fields_end;
    }
    end = append_decimal(append_field_label<0>(end), r.a);
    end = append_decimal(append_field_label<1>(end), r.b);
    end = append_decimal(append_field_label<2>(end), r.x);
    end = append_decimal(append_field_label<3>(end), r.y);
    *end++ = DIAGNOSTIC_LINE_END;
    return end;
}

// Words at out, copied whole; returns the end of their length.
char* append_words(char* out, const std::array<char, WARNING_WORDS_BYTES>& words, std::size_t length)
{
    std::memcpy(out, words.data(), WARNING_WORDS_BYTES);
    return out + length;
}

// A warning in words, or in the default words where words is null: those
// are constants, whose copies the compiler writes as a few stores.
inline void append_warning_of(message_buffer& messages, std::string_view path, std::int64_t line,
                              std::int64_t column, std::int64_t record_index, const record& r,
                              const warning_words* words)
{
    // A path too long for the buffer goes out on its own first.
    if (path.size() > messages.text.size() - WARNING_ROOM) {
        append_message(messages, path);
        path = {};
    }
    char* const start = room_for(messages, path.size() + WARNING_ROOM);
    char* end = start;
    if (words != nullptr && words->start_length != 0)
        end = append_words(end, words->start, words->start_length);
    end = append_text(end, path);
    *end++ = ':';
    end = append_counted(end, messages.line, line);
    *end++ = ':';
    end = append_column(end, column);
    end = words != nullptr ? append_words(end, words->word, words->word_length) : append_text(end, WARNING_WORD);
    // The line's end replaced by the words' end.
    end = append_line(messages, end, record_index, r) - 1;
    end = words != nullptr ? append_words(end, words->end, words->end_length) : append_text(end, DEFAULT_WARNING_END);
    messages.used += static_cast<std::size_t>(end - start);
}

} // namespace

void message_buffer_start(message_buffer& buffer, int descriptor, record_fields_function fields)
{
    buffer.descriptor = descriptor;
    buffer.failed = false;
    buffer.used = 0;
    // No number yet, so the first formats its own.
    buffer.index.last = -1;
    buffer.index.digits = 0;
    buffer.index.low_digits = ZEROS;
    buffer.index.text.fill('0');
    buffer.line = buffer.index;
    buffer.fields = fields;
    buffer.color = false;
}

void append_diagnostic_line(message_buffer& messages, std::int64_t record_index, const record& r)
{
    char* const start = room_for(messages, LINE_ROOM);
    messages.used += static_cast<std::size_t>(append_line(messages, start, record_index, r) - start);
}

void append_warning(message_buffer& messages, std::string_view path, std::int64_t line, std::int64_t column,
                    std::int64_t record_index, const record& r)
{
    append_warning_of(messages, path, line, column, record_index, r, nullptr);
}

void append_warning_in_words(message_buffer& messages, std::string_view path, std::int64_t line, std::int64_t column,
                             std::int64_t record_index, const record& r, const warning_words& words)
{
    append_warning_of(messages, path, line, column, record_index, r, &words);
}

void append_message(message_buffer& messages, std::string_view text)
{
    char* const start = room_for(messages, text.size());
    if (messages.text.size() < text.size()) {
        if (!messages.failed)
            messages.failed = write_all(messages.descriptor, text.data(), text.size()) != 0;
        return;
    }
    std::memcpy(start, text.data(), text.size());
    messages.used += text.size();
}

void flush_messages(message_buffer& messages)
{
    // Once a write has failed (a closed pipe, a full disk) the lines are
    // lost and the run fails anyway: further writes would only cost time.
    if (!messages.failed && messages.used > 0)
        messages.failed = write_all(messages.descriptor, messages.text.data(), messages.used) != 0;
    messages.used = 0;
}
