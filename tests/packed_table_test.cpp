#include "table/packed_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>

namespace {

struct cell_case {
    std::string name;
    std::int32_t a;
    std::int32_t b;
    int row;
    int column;
};

void PrintTo(const cell_case& c, std::ostream* out)
{
    *out << c.name;
}

class packed_cell_test : public testing::TestWithParam<cell_case> {};

TEST_P(packed_cell_test, key_lands_in_its_cell)
{
    const cell_case& c = GetParam();
    const packed_position cell = packed_cell(c.a, c.b);
    EXPECT_EQ(cell.row, c.row);
    EXPECT_EQ(cell.column, c.column);

    // The put reaches that cell and no other.
    packed_table table;
    packed_table_fill(table);
    packed_table_put(table, c.a, c.b, -5);
    for (int row = 0; row < PACKED_ROWS; ++row)
        for (int column = 0; column < PACKED_COLUMNS; ++column)
            EXPECT_EQ(table.cells[row][column], row == c.row && column == c.column ? -5 : FILL_VALUE)
                << "row " << row << ", column " << column;
}

INSTANTIATE_TEST_SUITE_P(worked_cells, packed_cell_test,
    testing::Values(
        cell_case{"first_key", 1, 1, 0, 0},
        cell_case{"second_of_row_0", 2, 1, 0, 1},
        cell_case{"end_of_row_0", 127, 1, 0, 126},
        cell_case{"start_of_row_1", 1, 2, 1, 0},
        cell_case{"direct_end_of_row_1", 126, 2, 1, 125},
        cell_case{"folded_end_of_row_1", 1, 127, 1, 126},
        cell_case{"folded_in_row_2", 2, 126, 2, 125},
        cell_case{"folded_end_of_row_2", 1, 126, 2, 126},
        cell_case{"example_record", 3, 5, 4, 2},
        cell_case{"start_of_row_62", 1, 63, 62, 0},
        cell_case{"direct_end_of_row_62", 65, 63, 62, 64},
        cell_case{"folded_start_of_row_62", 62, 66, 62, 65},
        cell_case{"folded_end_of_row_62", 1, 66, 62, 126},
        cell_case{"start_of_row_63", 1, 64, 63, 0},
        cell_case{"middle_of_direct_row_63", 32, 64, 63, 31},
        cell_case{"last_direct_key", 64, 64, 63, 63},
        cell_case{"first_folded_key", 63, 65, 63, 64},
        cell_case{"middle_of_folded_row_63", 32, 65, 63, 95},
        cell_case{"folded_end_of_row_63", 1, 65, 63, 126}),
    [](const testing::TestParamInfo<cell_case>& info) { return info.param.name; });

TEST(packed_table, fill_sets_every_cell)
{
    packed_table table;
    for (auto& row : table.cells)
        row.fill(-1);
    packed_table_fill(table);
    for (const auto& row : table.cells)
        for (std::int32_t value : row)
            EXPECT_EQ(value, FILL_VALUE);
}

// Every key of the triangle, each with its own value: all cells are covered,
// none twice, and each holds the value of the key the layout gives it.
TEST(packed_table, every_key_owns_exactly_one_cell)
{
    packed_table table;
    packed_table_fill(table);
    std::set<std::pair<int, int>> taken;
    int keys = 0;
    for (std::int32_t b = 1; b <= 127; ++b)
        for (std::int32_t a = 1; a + b <= 128; ++a) {
            packed_table_put(table, a, b, 10000 * a + b);
            const packed_position cell = packed_cell(a, b);
            ASSERT_GE(cell.row, 0);
            ASSERT_LT(cell.row, PACKED_ROWS);
            ASSERT_GE(cell.column, 0);
            ASSERT_LT(cell.column, PACKED_COLUMNS);
            EXPECT_TRUE(taken.insert({cell.row, cell.column}).second) << a << ", " << b;
            ++keys;
        }
    EXPECT_EQ(keys, PACKED_ROWS * PACKED_COLUMNS);

    for (int row = 0; row < PACKED_ROWS; ++row)
        for (int column = 0; column < PACKED_COLUMNS; ++column) {
            // The layout read back from the cell: the direct key of the row
            // sits left of the seam at column 127 - row, the folded key right.
            const bool direct = row == 0 || column < 127 - row;
            const int a = direct ? column + 1 : 127 - column;
            const int b = direct ? row + 1 : 128 - row;
            EXPECT_EQ(table.cells[row][column], 10000 * a + b) << "row " << row << ", column " << column;
        }
}

TEST(packed_table, later_put_under_a_key_wins_and_others_stay)
{
    packed_table table;
    packed_table_fill(table);
    packed_table_put(table, 7, 70, 1);
    packed_table_put(table, 8, 70, 2);
    packed_table_put(table, 7, 70, 3);
    const packed_position cell = packed_cell(7, 70);
    const packed_position neighbour = packed_cell(8, 70);
    EXPECT_EQ(table.cells[cell.row][cell.column], 3);
    EXPECT_EQ(table.cells[neighbour.row][neighbour.column], 2);
}

TEST(packed_table, values_are_stored_unchanged)
{
    const std::int32_t values[] = {0, -1, FILL_VALUE, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()};
    for (std::int32_t value : values) {
        packed_table table;
        packed_table_fill(table);
        packed_table_put(table, 64, 64, 12345);
        packed_table_put(table, 64, 64, value);
        EXPECT_EQ(table.cells[63][63], value);
    }
}

// Keys without a cell write nothing, though the formulas would put some of
// them on another key's cell or outside the table.
TEST(packed_table, key_outside_the_triangle_writes_nothing)
{
    constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
    const std::pair<std::int32_t, std::int32_t> keys[] = {
        {0, 1}, {1, 0}, {0, 0}, {-5, 100}, {100, -5}, {0, 128}, {-1, 65}, {128, 0},
        {127, 2}, {64, 65}, {MIN, MIN}, {MIN, 1}, {1, MIN}, {MAX, MAX}, {MAX, MIN}};
    for (const auto& [a, b] : keys) {
        EXPECT_FALSE(in_key_triangle(a, b)) << a << ", " << b;
        packed_table table;
        packed_table_fill(table);
        packed_table_put(table, a, b, 1);
        for (const auto& row : table.cells)
            for (std::int32_t value : row)
                ASSERT_EQ(value, FILL_VALUE) << a << ", " << b;
    }
}

static_assert(packed_cell(64, 64).row == 63 && packed_cell(64, 64).column == 63);
static_assert(packed_cell(63, 65).row == 63 && packed_cell(63, 65).column == 64);

} // namespace
