// Prints a few cells of the table converted from tableau.txt; the table is
// a constant expression.
#include <cstdio>

#include "cells.hpp"

namespace {

// The y stored under (a, b), or TABLEAU2C_FILL_VALUE for a key without one.
constexpr int cell(int a, int b)
{
    if (!tableau2c_in_triangle(a, b))
        return TABLEAU2C_FILL_VALUE;
    return example::tables::cells[tableau2c_row(a, b)][tableau2c_column(a, b)];
}

static_assert(cell(1, 1) == 10, "the table is read at compile time");

} // namespace

int main()
{
    constexpr int keys[][2] = {{1, 1}, {3, 5}, {64, 64}, {1, 65}, {1, 127}, {2, 2}, {100, 50}};
    for (const auto& key : keys)
        std::printf("(%d, %d): %d\n", key[0], key[1], cell(key[0], key[1]));
    return 0;
}
