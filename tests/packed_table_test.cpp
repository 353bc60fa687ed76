#include "table/packed_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "emulated_layers.h"

namespace {

constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();

struct stored_cell {
    int row;
    int column;
    std::int32_t value;
};

// The table holds the given cells, and FILL_VALUE in every other.
void expect_only_cells(const packed_table& table, const std::vector<stored_cell>& cells)
{
    static packed_table expected;
    packed_table_fill(expected);
    for (const stored_cell& cell : cells)
        expected.cells[cell.row][cell.column] = cell.value;
    for (int row = 0; row < PACKED_ROWS; ++row)
        for (int column = 0; column < PACKED_COLUMNS; ++column)
            EXPECT_EQ(table.cells[row][column], expected.cells[row][column]) << "row " << row << ", column " << column;
}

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

    // A record of the key reaches that cell and no other.
    packed_table table;
    packed_table_fill(table);
    const record stored = {c.a, c.b, 1, -5};
    EXPECT_EQ(store_records(table, &stored, 1), 0U);
    expect_only_cells(table, {{c.row, c.column, -5}});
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
            const record stored = {a, b, 0, 10000 * a + b};
            ASSERT_EQ(store_records(table, &stored, 1), 0U);
            const packed_position cell = packed_cell(a, b);
            ASSERT_GE(cell.row, 0);
            ASSERT_LT(cell.row, PACKED_ROWS);
            ASSERT_GE(cell.column, 0);
            ASSERT_LT(cell.column, PACKED_COLUMNS);
            EXPECT_TRUE(taken.insert({cell.row, cell.column}).second) << a << ", " << b;
            EXPECT_EQ(tableau2c_place(a, b), cell.row * PACKED_COLUMNS + cell.column) << a << ", " << b;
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

// The table keeps what earlier batches stored: a later batch's record of a
// key wins, and the other keys' cells stay.
TEST(packed_table, later_batch_under_a_key_wins_and_others_stay)
{
    packed_table table;
    packed_table_fill(table);
    for (const record stored : {record{7, 70, 0, 1}, record{8, 70, 0, 2}, record{7, 70, 0, 3}})
        ASSERT_EQ(store_records(table, &stored, 1), 0U);
    const packed_position cell = packed_cell(7, 70);
    const packed_position neighbour = packed_cell(8, 70);
    expect_only_cells(table, {{cell.row, cell.column, 3}, {neighbour.row, neighbour.column, 2}});
}

struct store_case {
    std::string name;
    std::vector<record> records;
    std::vector<stored_cell> cells; // every other cell keeps FILL_VALUE
    std::uint64_t lines;
};

void PrintTo(const store_case& c, std::ostream* out)
{
    *out << c.name;
}

// n records of a key outside the triangle with x = y = 0: no cell, no line.
std::vector<record> quiet(std::size_t n)
{
    return std::vector<record>(n, record{100, 100, 0, 0});
}

std::vector<record> joined(std::vector<record> first, const std::vector<record>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class store_records_test : public testing::TestWithParam<store_case> {};

TEST_P(store_records_test, stores_cells_and_marks_lines)
{
    const store_case& c = GetParam();
    static packed_table table;
    packed_table_fill(table);
    EXPECT_EQ(store_records(table, c.records.data(), c.records.size()), c.lines);
    expect_only_cells(table, c.cells);
}

const store_case STORE_CASES[] = {
    {"duplicates_later_wins", {{3, 5, 0, 1}, {1, 1, 0, 7}, {3, 5, 0, 2}, {3, 5, 0, 3}}, {{4, 2, 3}, {0, 0, 7}}, 0},
    {"duplicates_apart_later_wins", joined(joined({{3, 5, 0, 1}}, quiet(15)), {{3, 5, 0, 9}, {3, 5, 9, 4}}),
     {{4, 2, 4}}, 0},
    {"duplicates_in_a_full_batch_last_wins",
     [] {
         std::vector<record> r;
         for (int i = 0; i < 64; ++i)
             r.push_back({1 + i % 3, 64 + i % 2, 0, i});
         return r;
     }(),
     {{63, 0, 60}, {63, 1, 58}, {63, 2, 62}, {63, 126, 63}, {63, 125, 61}, {63, 124, 59}}, 0},
    {"values_are_stored_unchanged", {{1, 1, 0, 0}, {2, 1, 0, -1}, {3, 1, 0, FILL_VALUE}, {4, 1, 0, MIN}, {5, 1, 0, MAX}},
     {{0, 0, 0}, {0, 1, -1}, {0, 2, FILL_VALUE}, {0, 3, MIN}, {0, 4, MAX}}, 0},
    {"fold_keys_b_64_and_65", {{64, 64, 0, 11}, {63, 65, 0, 12}, {1, 65, 0, 13}}, {{63, 63, 11}, {63, 64, 12}, {63, 126, 13}}, 0},
    {"edge_keys", {{127, 1, 0, -1}, {1, 127, 0, -2}}, {{0, 126, -1}, {1, 126, -2}}, 0},
    {"outside_keys_store_nothing", {{0, 5, 0, 1}, {5, 0, 0, 2}, {-1, 65, 0, 3}, {MIN, 1, 0, 4}, {1, MIN, 0, 5}}, {}, 0},
    {"sum_of_128_stores_and_129_is_beyond", {{100, 28, 0, 5}, {100, 29, 0, 6}}, {{27, 99, 5}}, 0b10},
    {"wrapping_32_bit_sums", {{MAX, MAX, 0, 1}, {MIN, MIN, 1, 0}, {MAX, 2, 0, 3}, {2, MAX, 0, 0}, {MIN, MAX, 4, 4}, {MAX, MIN, 0, 7}},
     {}, 0b101},
    {"lines_need_x_or_y", {{200, 1, 0, 5}, {200, 1, 5, 0}, {200, 1, 0, 0}, {1, 200, -1, -1}}, {}, 0b1011},
    {"line_late_in_a_batch",
     joined(quiet(35), {{2, 2, 0, 8}, {129, 0, 0, 1}}), {{1, 1, 8}}, std::uint64_t{1} << 36},
    {"line_in_the_last_lane_of_a_full_batch", joined(quiet(63), {{64, 65, 1, 0}}), {}, std::uint64_t{1} << 63},
};

INSTANTIATE_TEST_SUITE_P(cases, store_records_test, testing::ValuesIn(STORE_CASES),
                         [](const testing::TestParamInfo<store_case>& info) { return info.param.name; });

// The keys of the test below: a generous square around the triangle, and
// the extreme values of int on either axis.
std::vector<std::int32_t> tested_coordinates()
{
    std::vector<std::int32_t> values;
    for (std::int32_t v = -300; v <= 300; ++v)
        values.push_back(v);
    for (const std::int32_t v : {MIN, MIN + 1, MIN + 127, MIN + 128, MAX - 128, MAX - 127, MAX - 1, MAX})
        values.push_back(v);
    return values;
}

// A way of storing records: a code path of the build (its stores, the
// scalar store_records but on AVX-512), or the stores' kernel over the
// emulated 512-bit layer.
using store_way = code_way;

// Each case runs on every way; a path this processor cannot run is skipped.
class store_ways : public testing::TestWithParam<store_way> {
protected:
    void SetUp() override
    {
        if (!code_way_supported(GetParam()))
            GTEST_SKIP() << "this processor does not run the " << GetParam().name << " path";
        stores = GetParam().operations.store_records;
    }

    record_stores_function stores = nullptr;
};

INSTANTIATE_TEST_SUITE_P(ways, store_ways,
                         testing::ValuesIn(every_code_way()),
                         [](const testing::TestParamInfo<store_way>& info) { return std::string(info.param.name); });

// On every key, the stores hold to the header: a key of its triangle
// (a >= 1, b >= 1, exact a + b <= 128) stores y in the header's cell and
// never gets a line; a key beyond it (exact a + b > 128) gets a line when
// x or y is not zero and stores nothing; any other key does nothing.
TEST_P(store_ways, every_key_is_stored_or_marked_as_the_header_says)
{
    const std::vector<std::int32_t> values = tested_coordinates();
    static packed_table table;
    packed_table_fill(table);
    // Keys outside the triangle first: they must leave every cell filled.
    for (const std::int32_t a : values) {
        for (const std::int32_t b : values) {
            const bool inside = tableau2c_in_triangle(a, b) != 0;
            ASSERT_EQ(inside, a >= 1 && b >= 1 && std::int64_t{a} + b <= 128) << a << ", " << b;
            if (inside)
                continue;
            const record records[] = {{a, b, 0, 0}, {a, b, 0, 1}, {a, b, -1, 0}, {a, b, MIN, MAX}};
            const std::uint64_t expected = std::int64_t{a} + b > 128 ? 0b1110 : 0;
            ASSERT_EQ(stores(table, records, 4), expected) << a << ", " << b;
        }
    }
    for (const auto& row : table.cells)
        for (const std::int32_t value : row)
            ASSERT_EQ(value, FILL_VALUE);
    // Then the keys of the triangle, each with a value of its own.
    static packed_table expected;
    packed_table_fill(expected);
    std::int32_t next_value = 0;
    for (const std::int32_t a : values) {
        for (const std::int32_t b : values) {
            if (tableau2c_in_triangle(a, b) == 0)
                continue;
            const record records[] = {{a, b, 1, -1}, {a, b, 1, ++next_value}};
            ASSERT_EQ(stores(table, records, 2), 0U) << a << ", " << b;
            expected.cells[tableau2c_row(a, b)][tableau2c_column(a, b)] = next_value;
        }
    }
    EXPECT_EQ(next_value, PACKED_ROWS * PACKED_COLUMNS);
    for (int row = 0; row < PACKED_ROWS; ++row)
        for (int column = 0; column < PACKED_COLUMNS; ++column)
            ASSERT_EQ(table.cells[row][column], expected.cells[row][column]) << "row " << row << ", column " << column;
}

// Batches of every length up to 64, of keys inside the triangle (some
// repeated within the batch), beyond it, on its near side and far outside:
// each way leaves the table and the mask of the scalar stores.
TEST_P(store_ways, random_batches_as_the_scalar_stores)
{
    std::mt19937 random(30);
    const auto coordinate = [&]() -> std::int32_t {
        switch (random() % 5) {
        case 0:
            return static_cast<std::int32_t>(random() % 3) - 1; // -1 to 1
        case 1:
            return static_cast<std::int32_t>(random());         // any
        default:
            return 1 + static_cast<std::int32_t>(random() % 140); // near the long edge
        }
    };
    static packed_table expected;
    static packed_table table;
    packed_table_fill(expected);
    packed_table_fill(table);
    for (std::size_t count = 1; count <= RECORD_BATCH_LIMIT; ++count) {
        for (int round = 0; round < 20; ++round) {
            std::vector<record> records(count);
            for (std::size_t i = 0; i < count; ++i) {
                record& r = records[i];
                r = {coordinate(), coordinate(), static_cast<std::int32_t>(random() % 3) - 1,
                     static_cast<std::int32_t>(random())};
                if (i > 0 && random() % 4 == 0) {
                    // The key of an earlier record of the batch.
                    const record& earlier = records[random() % i];
                    r.a = earlier.a;
                    r.b = earlier.b;
                }
            }
            ASSERT_EQ(stores(table, records.data(), count), store_records(expected, records.data(), count))
                << count << " records";
            ASSERT_EQ(std::memcmp(&table.cells, &expected.cells, sizeof table.cells), 0) << count << " records";
        }
    }
}

// The put on its own, as a caller of the header's layout may call it: a key
// without a cell, on either side of the triangle or at the extremes, writes
// nothing anywhere.
TEST(packed_table, put_of_a_key_without_a_cell_writes_nothing)
{
    const std::pair<std::int32_t, std::int32_t> keys[] = {
        {0, 1}, {1, 0}, {0, 0}, {-5, 100}, {100, -5}, {0, 128}, {-1, 65}, {128, 0},
        {127, 2}, {64, 65}, {MIN, MIN}, {MIN, 1}, {1, MIN}, {MAX, MAX}, {MAX, MIN}};
    for (const auto& [a, b] : keys) {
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
