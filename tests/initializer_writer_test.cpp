#include "table/initializer_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The text of the table, formatted in memory of exactly the longest size,
// on the heap, where the sanitizer sees any byte written past it.
std::string written_text(const packed_table& table, initializer_ending ending = ENDING_BACKSPACE)
{
    const auto memory = std::make_unique<initializer_text>();
    const std::string_view text = write_initializer(table, ending, *memory);
    EXPECT_EQ(text.data(), memory->data());
    EXPECT_LE(text.size(), INITIALIZER_LONGEST_BYTES);
    return std::string(text);
}

class initializer_writer_test : public testing::Test {
protected:
    void SetUp() override { packed_table_fill(table); }
    packed_table table;
};

TEST_F(initializer_writer_test, filled_table_gives_the_exact_text)
{
    std::string row = "{";
    for (int column = 0; column < 126; ++column)
        row += "999,";
    row += "999},\n";
    std::string expected = "{";
    for (int r = 0; r < 64; ++r)
        expected += row;
    expected += "\b};";

    const std::string text = written_text(table);
    EXPECT_EQ(text.size(), 32708u);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 64);
    EXPECT_EQ(text.substr(0, 2), "{{");
    EXPECT_EQ(text.substr(512, 2), "{9"); // line 2 opens with one brace
    EXPECT_EQ(text.substr(text.size() - 4), "\n\b};");
}

struct value_case {
    std::string name;
    std::int32_t value;
    std::string text;
};

void PrintTo(const value_case& c, std::ostream* out)
{
    *out << c.name;
}

class written_value_test : public testing::TestWithParam<value_case> {};

// A value in the first, a middle and the last column of its row, written as
// "%d" writes it and in its place.
TEST_P(written_value_test, value_is_written_as_decimal)
{
    const value_case& c = GetParam();
    packed_table table;
    packed_table_fill(table);
    table.cells[0][0] = c.value;
    table.cells[4][2] = c.value;
    table.cells[63][126] = c.value;

    const std::string text = written_text(table);
    // How much longer than "999" the value is.
    const long longer = static_cast<long>(c.text.size()) - 3;
    EXPECT_EQ(text.substr(0, 2 + c.text.size() + 1), "{{" + c.text + ",");
    // Line 5, third number: after "{", 999, 999.
    const std::size_t line_5 = static_cast<std::size_t>(512 + longer + 3 * 511);
    EXPECT_EQ(text.substr(line_5, 9 + c.text.size() + 1), "{999,999," + c.text + ",");
    EXPECT_EQ(text.substr(text.size() - 3 - 3 - c.text.size() - 1), "," + c.text + "},\n\b};");
    EXPECT_EQ(static_cast<long>(text.size()), 32708 + 3 * longer);
}

INSTANTIATE_TEST_SUITE_P(values, written_value_test,
    testing::Values(
        value_case{"zero", 0, "0"},
        value_case{"minus_seven", -7, "-7"},
        value_case{"four_digits", 1000, "1000"},
        value_case{"most_negative", std::numeric_limits<std::int32_t>::min(), "-2147483648"},
        value_case{"largest", std::numeric_limits<std::int32_t>::max(), "2147483647"}),
    [](const testing::TestParamInfo<value_case>& info) { return info.param.name; });

// One longer value shifts what follows it and nothing before it.
TEST_F(initializer_writer_test, longer_value_leaves_the_bytes_before_it)
{
    const std::string before = written_text(table);
    table.cells[30][70] = 1234;
    const std::string after = written_text(table);
    ASSERT_EQ(after.size(), before.size() + 1);
    const std::size_t at = 512 + 29 * 511 + 1 + 70 * 4;
    EXPECT_EQ(after.substr(0, at), before.substr(0, at));
    EXPECT_EQ(after.substr(at, 5), "1234,");
    EXPECT_EQ(after.substr(at + 5), before.substr(at + 4));
}

// Every cell in row order: row r, column j is number j + 1 of line r + 1.
TEST_F(initializer_writer_test, cells_are_written_in_row_order)
{
    for (int row = 0; row < PACKED_ROWS; ++row)
        for (int column = 0; column < PACKED_COLUMNS; ++column)
            table.cells[row][column] = row * 1000 + column;
    const std::string text = written_text(table);
    std::size_t at = 1;
    for (int row = 0; row < PACKED_ROWS; ++row) {
        std::string line = "{";
        for (int column = 0; column < PACKED_COLUMNS; ++column)
            line += std::to_string(row * 1000 + column) + (column == 126 ? "},\n" : ",");
        ASSERT_EQ(text.substr(at, line.size()), line) << "row " << row;
        at += line.size();
    }
    EXPECT_EQ(text.substr(at), "\b};");
}

// The text printf would give the table, built cell by cell.
std::string printed_table(const packed_table& table)
{
    std::string text = "{";
    for (const auto& row : table.cells) {
        text += "{";
        for (int column = 0; column < PACKED_COLUMNS; ++column) {
            std::array<char, 16> value;
            const int length = std::snprintf(value.data(), value.size(), "%d", row[column]);
            text.append(value.data(), static_cast<std::size_t>(length));
            text += column + 1 < PACKED_COLUMNS ? "," : "},\n";
        }
    }
    return text + "\b};";
}

// Values of every width from 1 to 10 digits and both signs, side by side in
// every combination, so that rows differ in length.
TEST_F(initializer_writer_test, values_of_every_width_and_sign)
{
    std::mt19937 random(4242);
    for (auto& row : table.cells)
        for (std::int32_t& cell : row) {
            const auto magnitude = static_cast<std::uint32_t>(random() >> (random() % 32));
            cell = static_cast<std::int32_t>(random() % 2 ? magnitude : 0U - magnitude);
        }
    table.cells[10][0] = 0;
    table.cells[10][1] = std::numeric_limits<std::int32_t>::min();
    table.cells[10][2] = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(written_text(table), printed_table(table));
}

// The longest possible rows, every value eleven bytes: the most text there
// can be, 64 * 1,527 + 4 bytes, the size of the memory lent.
TEST_F(initializer_writer_test, longest_rows_everywhere)
{
    for (auto& row : table.cells)
        row.fill(std::numeric_limits<std::int32_t>::min());
    const std::string text = written_text(table);
    EXPECT_EQ(text.size(), 64u * 1527u + 4u);
    EXPECT_EQ(text.size(), INITIALIZER_LONGEST_BYTES);
    EXPECT_EQ(text, printed_table(table));
}

// The ending for build tools: the same text, the backspace dropped and a
// newline after the semicolon, filled and at the longest.
TEST_F(initializer_writer_test, newline_ending_drops_the_backspace_and_ends_the_line)
{
    for (const std::int32_t value : {FILL_VALUE, std::numeric_limits<std::int32_t>::min()}) {
        for (auto& row : table.cells)
            row.fill(value);
        std::string expected = written_text(table);
        ASSERT_EQ(expected.substr(expected.size() - 4), "\n\b};");
        expected.erase(expected.size() - 3, 1);
        expected += '\n';
        EXPECT_EQ(written_text(table, ENDING_NEWLINE), expected);
    }
}

} // namespace
