#include "initializer_writer.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// One value in "%d" form followed by its separator, handed to the stream in
// one piece.
void write_value(std::FILE* output, std::int32_t value, std::string_view separator)
{
    // "-2147483648" is the longest value, eleven bytes; "},\n" the longest
    // separator.
    std::array<char, 16> text;
    char* end = std::to_chars(text.data(), text.data() + 11, value).ptr;
    std::memcpy(end, separator.data(), separator.size());
    end += separator.size();
    std::fwrite(text.data(), 1, static_cast<std::size_t>(end - text.data()), output);
}

} // namespace

void write_initializer(std::FILE* output, const packed_table& table)
{
    std::fputc('{', output);
    for (const auto& row : table.cells) {
        std::fputc('{', output);
        for (int column = 0; column + 1 < PACKED_COLUMNS; ++column)
            write_value(output, row[column], ",");
        write_value(output, row[PACKED_COLUMNS - 1], "},\n");
    }
    std::fputs("\b};", output);
}
