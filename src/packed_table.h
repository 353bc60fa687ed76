#pragma once

#include <array>
#include <cstdint>

// The packed triangle table.
//
// The key triangle is the set of keys (a, b) with a >= 1, b >= 1 and
// a + b <= 128: 127 keys with b = 1, 126 with b = 2, ..., 1 with b = 127,
// 127 * 128 / 2 = 64 * 127 keys in all.  They are packed one to one into a
// rectangle of PACKED_ROWS x PACKED_COLUMNS cells, stored row-major:
//
//   b <= 64 (direct side):  row = b - 1,    column = a - 1
//   b >= 65 (folded side):  row = 128 - b,  column = 127 - a
//
// Row r (1 <= r <= 63) holds the 127 - r keys of b = r + 1 from the left and,
// turned back with a falling, the r keys of b = 128 - r in the columns that
// remain on the right; row 0 holds b = 1 alone.  Drawn for the same packing
// of the smaller triangle a + b <= 8 (4 rows by 7 columns, key (a, b) shown
// as "ab"), with the seam between the two sides marked:
//
//            column 0   1   2   3   4   5   6
//   row 0          11  21  31  41  51  61  71
//   row 1          12  22  32  42  52  62 |17
//   row 2          13  23  33  43  53 |26  16
//   row 3          14  24  34  44 |35  25  15
//
// The full table reads the same way with 8 replaced by 128: row 0 holds
// (1,1) ... (127,1); row 1 holds (1,2) ... (126,2) and then (1,127); row 63
// holds (1,64) ... (64,64) and then (63,65) down to (1,65).  The two keys on
// either side of a seam both lie on the long edge a + b = 128.

inline constexpr int PACKED_ROWS = 64;
inline constexpr int PACKED_COLUMNS = 127;

// Content of every cell that no record has set.  A stored y of 999 cannot be
// told from it.
inline constexpr std::int32_t FILL_VALUE = 999;

struct packed_table {
    std::array<std::array<std::int32_t, PACKED_COLUMNS>, PACKED_ROWS> cells;
};

struct packed_position {
    int row;
    int column;
};

// Whether (a, b) owns a cell.  The sum is taken in 64 bits so that keys far
// outside the triangle cannot wrap back into it.
constexpr bool in_key_triangle(std::int32_t a, std::int32_t b)
{
    return a >= 1 && b >= 1 && std::int64_t{a} + b <= 128;
}

// The cell of a key of the key triangle; defined for those keys only.
constexpr packed_position packed_cell(std::int32_t a, std::int32_t b)
{
    if (b <= 64)
        return {b - 1, a - 1};
    return {128 - b, 127 - a};
}

void packed_table_fill(packed_table& table);

// Stores y in the cell of (a, b).  A key outside the key triangle has no
// cell, and nothing is written for it.
void packed_table_put(packed_table& table, std::int32_t a, std::int32_t b, std::int32_t y);
