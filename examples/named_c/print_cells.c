/* Prints a few cells of the table converted from tableau.txt, and checks
 * one through the header directly. */
#include <stdio.h>

#include "cell.h"
#include "cells.h"

int main(void)
{
    static const int keys[][2] = {{1, 1}, {3, 5}, {64, 64}, {1, 65}, {1, 127}, {2, 2}, {100, 50}};
    size_t i;
    for (i = 0; i < sizeof keys / sizeof keys[0]; ++i)
        printf("(%d, %d): %d\n", keys[i][0], keys[i][1], cell(keys[i][0], keys[i][1]));
    return cells[tableau2c_row(1, 1)][tableau2c_column(1, 1)] == cell(1, 1) ? 0 : 1;
}
