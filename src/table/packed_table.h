#pragma once

#include <tableau2c/packed_table.h>

#include <array>
#include <cstdint>

// The packed triangle table.  Its layout (drawn in the public header) is
// defined there once, for the program and for code that reads out_x.txt.

static_assert(sizeof(int) == sizeof(std::int32_t), "the layout functions take int keys");

inline constexpr int PACKED_ROWS = TABLEAU2C_ROWS;
inline constexpr int PACKED_COLUMNS = TABLEAU2C_COLUMNS;

// Content of every cell that no record has set.  A stored y of 999 cannot be
// told from it.
inline constexpr std::int32_t FILL_VALUE = TABLEAU2C_FILL_VALUE;

struct packed_table {
    std::array<std::array<std::int32_t, PACKED_COLUMNS>, PACKED_ROWS> cells;
};

struct packed_position {
    int row;
    int column;
};

// Whether (a, b) owns a cell; the exact sum decides, never a wrapped one.
constexpr bool in_key_triangle(std::int32_t a, std::int32_t b)
{
    return tableau2c_in_triangle(a, b) != 0;
}

// The cell of a key of the key triangle; defined for those keys only.
constexpr packed_position packed_cell(std::int32_t a, std::int32_t b)
{
    return {tableau2c_row(a, b), tableau2c_column(a, b)};
}

void packed_table_fill(packed_table& table);

// Stores y in the cell of (a, b).  A key outside the key triangle has no
// cell, and nothing is written for it.
void packed_table_put(packed_table& table, std::int32_t a, std::int32_t b, std::int32_t y);
