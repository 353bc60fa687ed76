/*
 * Runs the same record batches through the scalar and the AVX-512 store and checks two results of
 * each run: the cells left in the packed table and the returned mask of lines. A table of worked
 * cases compares each path with an expected table built by hand. A random test then feeds equal
 * batches to both paths and requires equal masks and tables. The tables are static, so each test
 * fills them before its first store.
 */
#include "record_puts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();

// Row and column count from zero, after the fold: key (3, 5) is row 4, column 2.
struct stored_cell {
    int row;
    int column;
    std::int32_t value;
};

// Bit i of lines stands for records[i], so a case holds at most 64 records.
struct put_case {
    std::string name;
    std::vector<record> records;
    std::vector<stored_cell> cells; // every other cell keeps FILL_VALUE
    std::uint64_t lines;
};

void PrintTo(const put_case& c, std::ostream* out)
{
    *out << c.name;
}

const char* path_name(put_path path)
{
    return path == PUT_PATH_AVX512 ? "avx512" : "scalar";
}

// The caller checks put_path_supported first; a path other than AVX-512 runs the scalar code.
std::uint64_t put_on(put_path path, packed_table& table, const std::vector<record>& records)
{
    return path == PUT_PATH_AVX512 ? put_records_avx512(table, records.data(), records.size())
                                   : put_records(table, records.data(), records.size());
}

// n records of a key outside the triangle with x = y = 0: no cell, no line.
std::vector<record> quiet(std::size_t n)
{
    // The key sum of 200 would mark a line if x or y were nonzero, so both zeros matter.
    return std::vector<record>(n, record{100, 100, 0, 0});
}

std::vector<record> joined(std::vector<record> first, const std::vector<record>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class put_records_test : public testing::TestWithParam<std::tuple<put_case, put_path>> {};

TEST_P(put_records_test, stores_cells_and_marks_lines)
{
    const auto& [c, path] = GetParam();
    if (!put_path_supported(path))
        GTEST_SKIP() << "this processor lacks the instructions of the " << path_name(path) << " path";
    // The table outlives one case, so without the fill below, cells stored by an earlier case
    // would show up here.
    static packed_table table;
    packed_table_fill(table);
    EXPECT_EQ(put_on(path, table, c.records), c.lines);
    static packed_table expected;
    packed_table_fill(expected);
    for (const stored_cell& cell : c.cells)
        expected.cells[cell.row][cell.column] = cell.value;
    // Comparing the whole table also catches a store to a cell that the case does not list.
    for (int row = 0; row < PACKED_ROWS; ++row)
        for (int column = 0; column < PACKED_COLUMNS; ++column)
            EXPECT_EQ(table.cells[row][column], expected.cells[row][column]) << "row " << row << ", column " << column;
}

// A key with a and b positive and a + b at most 128 stores y, whatever x is. Up to b = 64 it goes
// to row b - 1, column a - 1; above that to row 128 - b, column 127 - a, so (1, 65) lands in row
// 63, column 126. A line needs a true sum above 128, not one wrapped to 32 bits, and a nonzero x
// or y.
const put_case PUT_CASES[] = {
    {"duplicates_in_one_step_later_wins", {{3, 5, 0, 1}, {1, 1, 0, 7}, {3, 5, 0, 2}, {3, 5, 0, 3}}, {{4, 2, 3}, {0, 0, 7}}, 0},
    {"duplicates_across_steps_later_wins", joined(joined({{3, 5, 0, 1}}, quiet(15)), {{3, 5, 0, 9}, {3, 5, 9, 4}}),
     {{4, 2, 4}}, 0},
    {"duplicates_in_a_full_batch_last_wins",
     [] {
         std::vector<record> r;
         // Six keys take turns, so the last six records win: i = 60 has a = 1 and b = 64 and stays
         // in column 0, while i = 63 has a = 1 and b = 65 and stays in column 126.
         for (int i = 0; i < 64; ++i)
             r.push_back({1 + i % 3, 64 + i % 2, 0, i});
         return r;
     }(),
     {{63, 0, 60}, {63, 1, 58}, {63, 2, 62}, {63, 126, 63}, {63, 125, 61}, {63, 124, 59}}, 0},
    {"fold_keys_b_64_and_65", {{64, 64, 0, 11}, {63, 65, 0, 12}, {1, 65, 0, 13}}, {{63, 63, 11}, {63, 64, 12}, {63, 126, 13}}, 0},
    {"edge_keys", {{127, 1, 0, -1}, {1, 127, 0, -2}}, {{0, 126, -1}, {1, 126, -2}}, 0},
    {"outside_keys_store_nothing", {{0, 5, 0, 1}, {5, 0, 0, 2}, {-1, 65, 0, 3}, {MIN, 1, 0, 4}, {1, MIN, 0, 5}}, {}, 0},
    {"sum_of_128_stores_and_129_is_beyond", {{100, 28, 0, 5}, {100, 29, 0, 6}}, {{27, 99, 5}}, 0b10},
    {"wrapping_32_bit_sums", {{MAX, MAX, 0, 1}, {MIN, MIN, 1, 0}, {MAX, 2, 0, 3}, {2, MAX, 0, 0}, {MIN, MAX, 4, 4}, {MAX, MIN, 0, 7}},
     {}, 0b101},
    {"lines_need_x_or_y", {{200, 1, 0, 5}, {200, 1, 5, 0}, {200, 1, 0, 0}, {1, 200, -1, -1}}, {}, 0b1011},
    {"tail_of_a_batch_past_steps",
     joined(quiet(35), {{2, 2, 0, 8}, {129, 0, 0, 1}}), {{1, 1, 8}}, std::uint64_t{1} << 36},
    {"line_in_the_last_lane_of_a_full_batch", joined(quiet(63), {{64, 65, 1, 0}}), {}, std::uint64_t{1} << 63},
};

std::string case_name(const testing::TestParamInfo<std::tuple<put_case, put_path>>& info)
{
    // The path is part of the name because each case runs once per path and test names must be
    // unique.
    return std::get<0>(info.param).name + "_" + path_name(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(cases, put_records_test,
                         testing::Combine(testing::ValuesIn(PUT_CASES), testing::Values(PUT_PATH_SCALAR, PUT_PATH_AVX512)),
                         case_name);

// Batches of every length, keys mostly near the triangle and its fold with
// many repeats, some anywhere in 32 bits: the same table and lines as the
// scalar reference, batch after batch.
TEST(put_records_avx512, random_batches_match_the_scalar_path)
{
    if (!put_path_supported(PUT_PATH_AVX512))
        GTEST_SKIP() << "this processor lacks the instructions of the avx512 path";
    // The fixed seed repeats the same batches on each run, so a reported batch number can be
    // reproduced.
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::int32_t> near(-3, 131);
    std::uniform_int_distribution<std::int32_t> any(MIN, MAX);
    std::uniform_int_distribution<int> kind(0, 9);
    static packed_table scalar;
    static packed_table vector;
    // Filled once only: both tables carry their cells from batch to batch, so later batches also
    // overwrite older values.
    packed_table_fill(scalar);
    packed_table_fill(vector);
    for (int batch = 0; batch < 2000; ++batch) {
        // Lengths cycle from 1 to SCAN_BATCH_RECORDS, which covers partly filled last steps as
        // well as full batches.
        std::vector<record> records(1 + batch % SCAN_BATCH_RECORDS);
        for (record& r : records) {
            r.a = kind(random) == 0 ? any(random) : near(random);
            r.b = kind(random) == 0 ? any(random) : near(random);
            // x is zero in about half of the records and y in three of ten, so some 15% have both
            // zero and must mark no line even beyond the triangle.
            r.x = kind(random) < 5 ? 0 : any(random);
            r.y = kind(random) < 3 ? 0 : any(random);
        }
        ASSERT_EQ(put_on(PUT_PATH_AVX512, vector, records), put_on(PUT_PATH_SCALAR, scalar, records)) << "batch " << batch;
        for (int row = 0; row < PACKED_ROWS; ++row)
            for (int column = 0; column < PACKED_COLUMNS; ++column)
                ASSERT_EQ(vector.cells[row][column], scalar.cells[row][column])
                    << "batch " << batch << ", row " << row << ", column " << column;
    }
}

} // namespace
