#include "conversion/message_buffer.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "table/decimal_text.h"
#include "system/files.h"

namespace {

// Room kept for a line: the longest, the index, four values and the 18
// bytes between and after them.
constexpr std::size_t LINE_ROOM = DECIMAL_INT64_BYTES + 4 * DECIMAL_INT32_BYTES + 18;

constexpr std::string_view WARNING = ": warning: ";

// Room kept for a warning beside its path: the colons, the line and
// column numbers and the word.
constexpr std::size_t WARNING_ROOM = 2 * (1 + DECIMAL_INT64_BYTES) + WARNING.size() + LINE_ROOM;

// Adds step, 1 to 9, to the decimal text of a non-negative number in
// place.  False, with the text spoiled, when the text would grow.
bool count_up(char* digits, std::size_t length, int step)
{
    for (std::size_t i = length; i-- > 0;) {
        const int digit = digits[i] - '0' + step;
        if (digit <= 9) {
            digits[i] = static_cast<char>('0' + digit);
            return true;
        }
        digits[i] = static_cast<char>('0' + digit - 10);
        step = 1;
    }
    return false;
}

// Writes the text of value at out, which has DECIMAL_INT64_BYTES bytes,
// counted up from the last one's where it is a little more; returns its
// end.  The text is copied as a whole array: a fixed size copies quickly.
char* append_counted(char* out, counted_number& number, std::int64_t value)
{
    // In unsigned arithmetic, which wraps rather than overflows.
    const std::uint64_t step = static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(number.last);
    if (step < 1 || step > 9 || !count_up(number.text.data(), number.digits, static_cast<int>(step))) {
        const char* const end = append_decimal(number.text.data(), value);
        number.digits = static_cast<std::size_t>(end - number.text.data());
    }
    number.last = value;
    std::memcpy(out, number.text.data(), number.text.size());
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
// its end.
char* append_line(message_buffer& messages, char* out, std::int64_t record_index, const record& r)
{
    char* end = append_counted(out, messages.index, record_index);
    end = append_text(end, "   a:");
    end = append_decimal(end, r.a);
    end = append_text(end, ", b:");
    end = append_decimal(end, r.b);
    end = append_text(end, ", x:");
    end = append_decimal(end, r.x);
    end = append_text(end, ", y:");
    end = append_decimal(end, r.y);
    *end++ = '\n';
    return end;
}

} // namespace

void message_buffer_start(message_buffer& buffer, int descriptor)
{
    buffer.descriptor = descriptor;
    buffer.failed = false;
    buffer.used = 0;
    // Far below any number a line holds, so the first formats its own.
    buffer.index.last = INT64_MIN;
    buffer.index.digits = 0;
    buffer.line = buffer.index;
}

void append_diagnostic_line(message_buffer& messages, std::int64_t record_index, const record& r)
{
    char* const start = room_for(messages, LINE_ROOM);
    messages.used += static_cast<std::size_t>(append_line(messages, start, record_index, r) - start);
}

void append_warning(message_buffer& messages, std::string_view path, std::int64_t line, std::int64_t column,
                    std::int64_t record_index, const record& r)
{
    // A path too long for the buffer goes out on its own first.
    if (path.size() > messages.text.size() - WARNING_ROOM) {
        append_message(messages, path);
        path = {};
    }
    char* const start = room_for(messages, path.size() + WARNING_ROOM);
    char* end = append_text(start, path);
    *end++ = ':';
    end = append_counted(end, messages.line, line);
    *end++ = ':';
    end = append_column(end, column);
    end = append_text(end, WARNING);
    end = append_line(messages, end, record_index, r);
    messages.used += static_cast<std::size_t>(end - start);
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
