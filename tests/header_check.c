/* The public header as C99 (built with -pedantic -Werror): constants as
 * array bounds and in #if, the key triangle on its edges and at the limits
 * of int, and the cells of a few keys.  Exits 1 on a wrong answer. */
#include <tableau2c/packed_table.h>

#include <limits.h>
#include <stdio.h>

#if TABLEAU2C_ROWS * TABLEAU2C_COLUMNS != 127 * 128 / 2 || TABLEAU2C_FILL_VALUE != 999
#error "the table holds one cell for each key of the triangle, filled with 999"
#endif

/* Runs every check in one pass: main hands each answer of the header to expect, which counts the
   wrong ones, and the count decides the exit status. The table is sized by the header's constants
   and written once near the end, through a computed row and column. */
static int table[TABLEAU2C_ROWS][TABLEAU2C_COLUMNS];
static int failures;

/* Goes on after a wrong answer, so one run reports them all. The label covers a whole group of
   conditions, not the single one that failed. */
static void expect(int condition, const char* what)
{
    if (!condition) {
        printf("wrong: %s\n", what);
        ++failures;
    }
}

int main(void)
{
    expect(sizeof table / sizeof table[0] == 64 && sizeof table[0] / sizeof table[0][0] == 127, "bounds");
    expect(tableau2c_in_triangle(1, 1) && tableau2c_in_triangle(127, 1) && tableau2c_in_triangle(1, 127),
           "corners of the triangle");
    expect(tableau2c_in_triangle(64, 64) && !tableau2c_in_triangle(65, 64) && !tableau2c_in_triangle(64, 65),
           "long edge");
    expect(!tableau2c_in_triangle(0, 1) && !tableau2c_in_triangle(1, 0) && !tableau2c_in_triangle(-5, 100),
           "keys below 1");
    /* A sum wrapped to 32 bits would let some of these in: INT_MAX + INT_MAX would become -2,
       which is below 128. */
    expect(!tableau2c_in_triangle(INT_MAX, INT_MAX) && !tableau2c_in_triangle(INT_MAX, 1) &&
               !tableau2c_in_triangle(1, INT_MAX) && !tableau2c_in_triangle(INT_MIN, INT_MIN) &&
               !tableau2c_in_triangle(INT_MIN, 1) && !tableau2c_in_triangle(1, INT_MIN),
           "exact sum at the limits of int");
    expect(tableau2c_row(1, 1) == 0 && tableau2c_column(1, 1) == 0, "(1, 1)");
    expect(tableau2c_row(3, 5) == 4 && tableau2c_column(3, 5) == 2, "(3, 5)");
    expect(tableau2c_row(64, 64) == 63 && tableau2c_column(64, 64) == 63, "(64, 64)");
    /* The first key past the seam: row 128 - 65 = 63, column 127 - 63 = 64, right beside (64, 64)
       in column 63. */
    expect(tableau2c_row(63, 65) == 63 && tableau2c_column(63, 65) == 64, "(63, 65)");
    expect(tableau2c_row(1, 127) == 1 && tableau2c_column(1, 127) == 126, "(1, 127)");
    /* A place is row * 127 + column, so (1, 65) gives 63 * 127 + 126 = 8127, the last of the 8128
       cells. */
    expect(tableau2c_place(1, 1) == 0 && tableau2c_place(127, 1) == 126 && tableau2c_place(3, 5) == 4 * 127 + 2 &&
               tableau2c_place(64, 64) == 63 * 127 + 63 && tableau2c_place(63, 65) == 63 * 127 + 64 &&
               tableau2c_place(1, 127) == 127 + 126 && tableau2c_place(1, 65) == 64 * 127 - 1,
           "places on either side of the seam");
    table[tableau2c_row(1, 65)][tableau2c_column(1, 65)] = 7;
    expect(table[63][126] == 7, "(1, 65)");
    return failures == 0 ? 0 : 1;
}
