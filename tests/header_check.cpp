// The public header in C++ constant expressions (compiled only, with
// -pedantic -Werror): it is all constexpr.
#include <tableau2c/packed_table.h>

#include <climits>

static_assert(tableau2c_row(3, 5) == 4);
static_assert(tableau2c_column(3, 5) == 2);
static_assert(tableau2c_row(1, 127) == 1 && tableau2c_column(1, 127) == 126);
static_assert(tableau2c_in_triangle(64, 64) && !tableau2c_in_triangle(65, 64));
static_assert(!tableau2c_in_triangle(INT_MAX, INT_MAX) && !tableau2c_in_triangle(INT_MIN, 1));

constexpr int table[TABLEAU2C_ROWS][TABLEAU2C_COLUMNS] = {};
static_assert(sizeof table == sizeof(int) * 64 * 127);

#if TABLEAU2C_FILL_VALUE != 999
#error "cells without a record hold 999"
#endif

int main()
{
    return table[tableau2c_row(64, 64)][tableau2c_column(64, 64)];
}
