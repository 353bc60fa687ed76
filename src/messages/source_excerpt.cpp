/*
 * Finds the bytes of the line at fault and lays them out as two lines, the text and a caret under
 * one of its bytes. source_input_of must run before the scan moves the descriptor, since the
 * position it records is what fault offsets are later added to. fault_source_line then fills a
 * held_line, from a second read of a regular file or from the scanner, and append_source_excerpt
 * trims and draws it. The held_line only points at its bytes, so the window or the scanner must
 * outlive the drawing.
 */
#include "messages/source_excerpt.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "ground/decimal_text.h"
#include "messages/colours.h"
#include "system/files.h"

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

// A carriage return counts too, so a line ended by CR LF does not show a '?' for its CR.
bool is_line_end(unsigned char c)
{
    return c == '\n' || c == '\r';
}

} // namespace

source_input source_input_of(int descriptor)
{
    file_status status{};
    std::uint64_t start = 0;
    const bool read_again = descriptor_status(descriptor, status) == 0 && status.kind == FILE_REGULAR &&
                            descriptor_position(descriptor, start) == 0;
    return {descriptor, read_again, start};
}

bool fault_source_line(record_scanner& scanner, const source_input& input, const input_fault& fault,
                       source_window& window, held_line& line)
{
    if (!input.read_again)
        return fault_line_read_on(scanner, fault, SOURCE_BYTES_AFTER, line);
    if (fault.offset == NO_FAULT_OFFSET)
        return false;
    // window[at] is the byte at fault.
    const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(fault.offset, 1 + SOURCE_BYTES_BEFORE));
    // An offset of 10 gives at 10 and a window from 0; an offset of 500 gives at 61 and a window
    // from 439.
    const std::uint64_t window_offset = fault.offset - at;
    const read_result got = read_at(input.descriptor, window.data(), window.size(), input.start + window_offset);
    // A short read may stop before the byte at fault, and window[at] would then hold nothing read.
    if (got.count <= at || window[at] != fault.byte)
        return false;
    std::size_t first = at;
    // Reaching 0 without a line end means the line began earlier, unless the window is at the
    // input's start.
    while (first > 0 && !is_line_end(window[first - 1]))
        --first;
    // The window may begin at the input's start, past which the scanner
    // skipped a byte order mark: no byte of the first line.
    const bool at_input_start = first == 0 && window_offset == 0;
    if (at_input_start && at >= 3 && window[0] == 0xEF && window[1] == 0xBB && window[2] == 0xBF)
        first = 3;
    std::size_t last = at;
    while (last < got.count && !is_line_end(window[last]))
        ++last;
    // A short read is the file's end, unless it failed.
    const bool to_line_end = last < got.count || (got.count < window.size() && got.error == 0);
    line = {window.data() + first, last - first, at - first, first > 0 || at_input_start, to_line_end};
    return true;
}

void append_source_excerpt(message_buffer& messages, std::int64_t line_number, const held_line& line)
{
    // The min keeps the unsigned subtraction from wrapping: at 75 gives first 15, at 10 gives 0.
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
    // Where the byte at fault is itself a line end, line.at equals last: the loop stops before it
    // and the caret stands just after the text.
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
    // Blanks as wide as the cut keep the caret's columns in step with the text above.
    if (cut_before)
        out = std::fill_n(out, CUT.size(), ' ');
    for (std::size_t i = first; i < line.at; ++i)
        *out++ = line.text[i] == '\t' ? '\t' : ' ';
    out = color ? append_text(append_text(append_text(out, COLOR_ERROR), "^"), COLOR_END) : append_text(out, "^");
    *out++ = '\n';
    append_message(messages, {text.data(), static_cast<std::size_t>(out - text.data())});
}
