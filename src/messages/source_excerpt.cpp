#include "messages/source_excerpt.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "ground/decimal_text.h"
#include "messages/colours.h"

namespace {

constexpr std::string_view SEPARATOR = " | ";
constexpr std::string_view CUT = "...";

// The longest of the two lines: the margin, the cuts, the window and the
// line end.
constexpr std::size_t LINE_BYTES =
    DECIMAL_INT64_BYTES + SEPARATOR.size() + 2 * CUT.size() + SOURCE_BYTES_BEFORE + 1 + SOURCE_BYTES_AFTER + 1;

bool prints(unsigned char c)
{
    return c == '\t' || (c >= 0x20 && c < 0x7F);
}

} // namespace

void append_source_excerpt(message_buffer& messages, std::int64_t line_number, const held_line& line)
{
    const std::size_t first = line.at - std::min(line.at, SOURCE_BYTES_BEFORE);
    const std::size_t last = std::min(line.length, line.at + 1 + SOURCE_BYTES_AFTER);
    const bool cut_before = first > 0 || !line.from_line_start;
    const bool cut_after = last < line.length || !line.to_line_end;

    std::array<char, DECIMAL_INT64_BYTES> digits;
    const std::size_t digit_count = static_cast<std::size_t>(append_decimal(digits.data(), line_number) - digits.data());
    const std::size_t width = std::max(digit_count, SOURCE_MARGIN_DIGITS);

    // The byte and the caret in the error's colour where the messages are
    // coloured.
    const bool color = messages.color;
    std::array<char, 2 * (LINE_BYTES + COLOR_ERROR.size() + COLOR_END.size())> text;
    char* out = std::fill_n(text.data(), width - digit_count, ' ');
    out = append_text(out, {digits.data(), digit_count});
    out = append_text(out, SEPARATOR);
    if (cut_before)
        out = append_text(out, CUT);
    for (std::size_t i = first; i < last; ++i) {
        if (color && i == line.at)
            out = append_text(out, COLOR_ERROR);
        *out++ = prints(line.text[i]) ? static_cast<char>(line.text[i]) : '?';
        if (color && i == line.at)
            out = append_text(out, COLOR_END);
    }
    if (cut_after)
        out = append_text(out, CUT);
    *out++ = '\n';

    out = std::fill_n(out, width, ' ');
    out = append_text(out, SEPARATOR);
    if (cut_before)
        out = std::fill_n(out, CUT.size(), ' ');
    for (std::size_t i = first; i < line.at; ++i)
        *out++ = line.text[i] == '\t' ? '\t' : ' ';
    out = color ? append_text(append_text(append_text(out, COLOR_ERROR), "^"), COLOR_END) : append_text(out, "^");
    *out++ = '\n';
    append_message(messages, {text.data(), static_cast<std::size_t>(out - text.data())});
}
