/* Prints a few cells of the table converted from tableau.txt by the Makefile. */
#include <stdio.h>
#include <tableau2c/packed_table.h>

static const int table[TABLEAU2C_ROWS][TABLEAU2C_COLUMNS] =
#include "table.inc"

/* The y stored under (a, b), or TABLEAU2C_FILL_VALUE for a key without one. */
static int cell(int a, int b)
{
    if (!tableau2c_in_triangle(a, b))
        return TABLEAU2C_FILL_VALUE;
    return table[tableau2c_row(a, b)][tableau2c_column(a, b)];
}

int main(void)
{
    static const int keys[][2] = {{1, 1}, {3, 5}, {64, 64}, {1, 65}, {1, 127}, {2, 2}, {100, 50}};
    size_t i;
    for (i = 0; i < sizeof keys / sizeof keys[0]; ++i)
        printf("(%d, %d): %d\n", keys[i][0], keys[i][1], cell(keys[i][0], keys[i][1]));
    return 0;
}
