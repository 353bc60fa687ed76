#pragma once

// Plain references for the tests and fuzz targets: the input format read
// one byte at a time, the table filled by the packing formulas, and the
// text of out_x.txt built by string appends.  They share no code with the
// program, so that each checks the other.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

struct outcome {
    std::vector<std::array<std::int64_t, 4>> records;
    std::vector<std::int64_t> record_lines; // the line of each record's first number
    std::vector<std::int64_t> record_columns; // ... and the column of its first byte
    bool faulted = false;
    std::int64_t fault_line = 0;
    std::int64_t fault_column = 0;
    std::size_t fault_offset = std::string_view::npos; // the byte at fault in the text; npos for none
    std::string message; // as the program words it, without line or newline
};

inline bool is_space(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

inline std::string describe_byte(unsigned char c)
{
    if (c > ' ' && c < 0x7F)
        return std::string("'") + static_cast<char>(c) + "'";
    const char* hex = "0123456789ABCDEF";
    return std::string("byte 0x") + hex[c >> 4] + hex[c & 15];
}

// Reads the numbers of text four at a time, stopping at the first fault.
// A line ends at LF, at CR, or at CR LF taken together; a column counts
// the bytes from the line's start, which is the byte after a line end's
// last byte, or after a byte order mark.
inline outcome scan(std::string_view text)
{
    outcome result;
    std::size_t i = 0;
    std::int64_t line = 1;
    std::size_t line_start = 0;
    auto fail = [&](std::int64_t where, std::size_t offset, std::int64_t column, std::string message) {
        result.faulted = true;
        result.fault_line = where;
        result.fault_offset = offset;
        result.fault_column = column;
        result.message = std::move(message);
        return result;
    };
    auto column = [&](std::size_t offset) { return static_cast<std::int64_t>(offset - line_start) + 1; };
    if (text.starts_with("\xEF\xBB\xBF"))
        line_start = i = 3; // a UTF-8 byte order mark
    else if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        return fail(1, std::string_view::npos, 1, "UTF-16 text, expected ASCII");
    for (;;) {
        std::array<std::int64_t, 4> numbers{};
        std::int64_t first_line = 0;
        std::size_t first_offset = 0;
        std::int64_t first_column = 0;
        for (int k = 0; k < 4; ++k) {
            while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) {
                if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')))
                    ++line;
                if (text[i] == '\r' || text[i] == '\n')
                    line_start = i + 1;
                ++i;
            }
            if (i == text.size()) {
                if (k == 0)
                    return result;
                return fail(first_line, first_offset, first_column,
                            "incomplete record: " + std::to_string(k) + " of 4 numbers");
            }
            const std::size_t start = i;
            if (k == 0) {
                first_line = line;
                first_offset = start;
                first_column = column(start);
            }
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const bool negative = c == '-';
            if (c == '-' || c == '+') {
                ++i;
                if (i == text.size() || !is_digit(static_cast<unsigned char>(text[i])))
                    return fail(line, start, column(start),
                                std::string("expected a digit after '") + static_cast<char>(c) + "'");
            } else if (!is_digit(c)) {
                return fail(line, start, column(start), "expected a number, found " + describe_byte(c));
            }
            std::int64_t value = 0;
            while (i < text.size() && is_digit(static_cast<unsigned char>(text[i]))) {
                // Past 2^32 the value is out of range whatever follows.
                if (value < (std::int64_t{1} << 32))
                    value = value * 10 + (text[i] - '0');
                ++i;
            }
            if (value > std::int64_t{2147483647} + (negative ? 1 : 0))
                return fail(line, start, column(start), "number out of range");
            numbers[k] = negative ? -value : value;
        }
        result.records.push_back(numbers);
        result.record_lines.push_back(first_line);
        result.record_columns.push_back(first_column);
    }
}

// The generator's two lines under an error: the line of text that holds
// the byte text[fault], and a caret under that byte, as GCC lays them out,
// cut to 60 bytes before the byte and 39 after it.  The program shows only
// what its buffer holds: held_from and held_to bound that, and the line
// is cut at them too.  Every "..." is a side cut.
inline std::string source_excerpt(std::string_view text, std::int64_t line, std::size_t fault,
                                  std::size_t held_from = 0, std::size_t held_to = std::string_view::npos)
{
    held_to = std::min(held_to, text.size());
    std::size_t line_start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (std::size_t i = 0; i < fault; ++i)
        if (text[i] == '\n' || text[i] == '\r')
            line_start = i + 1;
    std::size_t line_end = fault;
    while (line_end < text.size() && text[line_end] != '\n' && text[line_end] != '\r')
        ++line_end;
    std::size_t first = std::max(line_start, held_from);
    if (fault - first > 60)
        first = fault - 60;
    const std::size_t last = std::min({line_end, held_to, fault + 40});
    std::string number = std::to_string(line);
    const std::string margin = std::string(number.size() < 5 ? 5 - number.size() : 0, ' ');
    std::string shown = margin + number + " | ";
    std::string caret = margin + std::string(number.size(), ' ') + " | ";
    if (first > line_start) {
        shown += "...";
        caret += "   ";
    }
    for (std::size_t i = first; i < last; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        shown += c == '\t' || (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
        if (i < fault)
            caret += c == '\t' ? '\t' : ' ';
    }
    if (last < line_end)
        shown += "...";
    return shown + "\n" + caret + "^\n";
}

using table = std::array<std::array<std::int64_t, 127>, 64>;

// The table after every record: the later of two with one key wins.
inline table fill(const std::vector<std::array<std::int64_t, 4>>& records)
{
    table cells;
    for (auto& row : cells)
        row.fill(999);
    for (const auto& [a, b, x, y] : records) {
        if (a < 1 || b < 1 || a + b > 128)
            continue;
        if (b <= 64)
            cells[b - 1][a - 1] = y;
        else
            cells[128 - b][127 - a] = y;
    }
    return cells;
}

// The diagnostic lines of the records beyond the key triangle.
inline std::string diagnostics(const std::vector<std::array<std::int64_t, 4>>& records)
{
    std::string text;
    for (std::size_t index = 0; index < records.size(); ++index) {
        const auto& [a, b, x, y] = records[index];
        if (a + b > 128 && (x != 0 || y != 0))
            text += std::to_string(index) + "   a:" + std::to_string(a) + ", b:" + std::to_string(b) +
                    ", x:" + std::to_string(x) + ", y:" + std::to_string(y) + "\n";
    }
    return text;
}

// The text of out_x.txt for a table.
inline std::string initializer(const table& cells)
{
    std::string text = "{";
    for (const auto& row : cells) {
        text += "{";
        for (std::size_t column = 0; column < row.size(); ++column)
            text += std::to_string(row[column]) + (column + 1 < row.size() ? "," : "},\n");
    }
    return text + "\b};";
}

} // namespace reference
