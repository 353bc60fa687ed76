/*
 * Formats a table front to back into the caller's buffer, each step returning the position where
 * the next one writes. No step checks the room left, because the buffer type is sized for the
 * longest text.
 */
#include "table/initializer_writer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ground/decimal_text.h"

namespace {

// The longest row: "{", 127 values of up to eleven bytes, 126 commas, "},\n".
constexpr std::size_t LONGEST_ROW = 1 + PACKED_COLUMNS * DECIMAL_INT32_BYTES + (PACKED_COLUMNS - 1) + 3;

// At eleven bytes a value, a row takes at most 1527 bytes and the text 1 + 64 * 1527 + 3 = 97732.
static_assert(INITIALIZER_LONGEST_BYTES == 1 + PACKED_ROWS * LONGEST_ROW + 3);

// Formats one row, "{v,...,v},\n", at out; returns its end.
char* append_row(char* out, const std::array<std::int32_t, PACKED_COLUMNS>& row)
{
    *out++ = '{';
    for (int column = 0; column + 1 < PACKED_COLUMNS; ++column) {
        out = append_decimal_branch_free(out, row[column]);
        *out++ = ',';
    }
    out = append_decimal_branch_free(out, row[PACKED_COLUMNS - 1]);
    return append_text(out, "},\n");
}

std::string_view ending_text(initializer_ending ending)
{
    // Both endings are three bytes long, so one size bound serves either.
    return ending == ENDING_BACKSPACE ? "\b};" : "};\n";
}

} // namespace

std::string_view write_initializer(const packed_table& table, initializer_ending ending, initializer_text& text)
{
    char* end = text.data();
    *end++ = '{';
    for (const auto& row : table.cells)
        end = append_row(end, row);
    end = append_text(end, ending_text(ending));
    // The view points into text and has no terminating null.
    return {text.data(), static_cast<std::size_t>(end - text.data())};
}
