#pragma once

// Plain references for the tests and fuzz targets: the input format read
// one byte at a time, the table filled by the packing formulas, and the
// text of out_x.txt built by string appends.  They share no code with the
// program, so that each checks the other.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

struct outcome {
    std::vector<std::array<std::int64_t, 4>> records;
    std::vector<std::int64_t> record_lines; // the line of each record's first number
    bool faulted = false;
    std::int64_t fault_line = 0;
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
// A line ends at LF, at CR, or at CR LF taken together.
inline outcome scan(std::string_view text)
{
    outcome result;
    std::size_t i = 0;
    std::int64_t line = 1;
    auto fail = [&](std::int64_t where, std::string message) {
        result.faulted = true;
        result.fault_line = where;
        result.message = std::move(message);
        return result;
    };
    if (text.starts_with("\xEF\xBB\xBF"))
        i = 3; // a UTF-8 byte order mark
    else if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        return fail(1, "UTF-16 text, expected ASCII");
    for (;;) {
        std::array<std::int64_t, 4> numbers{};
        std::int64_t first_line = 0;
        for (int k = 0; k < 4; ++k) {
            while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) {
                if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')))
                    ++line;
                ++i;
            }
            if (i == text.size()) {
                if (k == 0)
                    return result;
                return fail(first_line, "incomplete record: " + std::to_string(k) + " of 4 numbers");
            }
            if (k == 0)
                first_line = line;
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const bool negative = c == '-';
            if (c == '-' || c == '+') {
                ++i;
                if (i == text.size() || !is_digit(static_cast<unsigned char>(text[i])))
                    return fail(line, std::string("expected a digit after '") + static_cast<char>(c) + "'");
            } else if (!is_digit(c)) {
                return fail(line, "expected a number, found " + describe_byte(c));
            }
            std::int64_t value = 0;
            while (i < text.size() && is_digit(static_cast<unsigned char>(text[i]))) {
                // Past 2^32 the value is out of range whatever follows.
                if (value < (std::int64_t{1} << 32))
                    value = value * 10 + (text[i] - '0');
                ++i;
            }
            if (value > std::int64_t{2147483647} + (negative ? 1 : 0))
                return fail(line, "number out of range");
            numbers[k] = negative ? -value : value;
        }
        result.records.push_back(numbers);
        result.record_lines.push_back(first_line);
    }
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
