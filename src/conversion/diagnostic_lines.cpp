#include "conversion/diagnostic_lines.h"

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

// Room kept for a warning beside its path and its line: the colon, the
// line number and the word.
constexpr std::size_t WARNING_ROOM = 1 + DECIMAL_INT64_BYTES + WARNING.size() + LINE_ROOM;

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

// Where count bytes can be added, the buffer written first if they would
// not fit.
char* room_for(diagnostic_lines& lines, std::size_t count)
{
    if (lines.text.size() - lines.used < count)
        flush_diagnostics(lines);
    return lines.text.data() + lines.used;
}

// Formats the line of one record at out, which has LINE_ROOM bytes; returns
// its end.
char* append_line(diagnostic_lines& lines, char* out, std::int64_t record_index, const record& r)
{
    char* end = append_counted(out, lines.index, record_index);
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

void diagnostic_lines_start(diagnostic_lines& lines, int messages)
{
    lines.messages = messages;
    lines.failed = false;
    lines.used = 0;
    // Far below any number a line holds, so the first formats its own.
    lines.index.last = INT64_MIN;
    lines.index.digits = 0;
    lines.line = lines.index;
}

void print_diagnostic(diagnostic_lines& lines, std::int64_t record_index, const record& r)
{
    char* const start = room_for(lines, LINE_ROOM);
    lines.used += static_cast<std::size_t>(append_line(lines, start, record_index, r) - start);
}

void print_warning(diagnostic_lines& lines, std::string_view path, std::int64_t line, std::int64_t record_index,
                   const record& r)
{
    // A path too long for the buffer goes out on its own first.
    if (path.size() > lines.text.size() - WARNING_ROOM) {
        print_message(lines, path);
        path = {};
    }
    char* const start = room_for(lines, path.size() + WARNING_ROOM);
    char* end = append_text(start, path);
    *end++ = ':';
    end = append_counted(end, lines.line, line);
    end = append_text(end, WARNING);
    end = append_line(lines, end, record_index, r);
    lines.used += static_cast<std::size_t>(end - start);
}

void print_message(diagnostic_lines& lines, std::string_view text)
{
    char* const start = room_for(lines, text.size());
    if (lines.text.size() < text.size()) {
        if (!lines.failed)
            lines.failed = write_all(lines.messages, text.data(), text.size()) != 0;
        return;
    }
    std::memcpy(start, text.data(), text.size());
    lines.used += text.size();
}

void flush_diagnostics(diagnostic_lines& lines)
{
    // Once a write has failed (a closed pipe, a full disk) the lines are
    // lost and the run fails anyway: further writes would only cost time.
    if (!lines.failed && lines.used > 0)
        lines.failed = write_all(lines.messages, lines.text.data(), lines.used) != 0;
    lines.used = 0;
}
