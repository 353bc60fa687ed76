/* Reads the table that the generator defined in cells.c. */
#include "cell.h"
#include "cells.h"

int cell(int a, int b)
{
    if (!tableau2c_in_triangle(a, b))
        return TABLEAU2C_FILL_VALUE;
    return cells[tableau2c_row(a, b)][tableau2c_column(a, b)];
}
