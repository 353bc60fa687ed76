/*
 * The layout of the table that tableau2c writes to out_x.txt, for C99 and
 * C++17 code that reads it.
 *
 * The key triangle is the set of keys (a, b) with a >= 1, b >= 1 and
 * a + b <= 128: 127 keys with b = 1, 126 with b = 2, ..., 1 with b = 127,
 * 127 * 128 / 2 = 64 * 127 keys in all.  They are packed one to one into a
 * rectangle of TABLEAU2C_ROWS x TABLEAU2C_COLUMNS cells, stored row-major:
 *
 *   b <= 64 (direct side):  row = b - 1,    column = a - 1
 *   b >= 65 (folded side):  row = 128 - b,  column = 127 - a
 *
 * Row r (1 <= r <= 63) holds the 127 - r keys of b = r + 1 from the left
 * and, turned back with a falling, the r keys of b = 128 - r in the columns
 * that remain on the right; row 0 holds b = 1 alone.  Drawn for the same
 * packing of the smaller triangle a + b <= 8 (4 rows by 7 columns, key
 * (a, b) shown as "ab"), with the seam between the two sides marked:
 *
 *            column 0   1   2   3   4   5   6
 *   row 0          11  21  31  41  51  61  71
 *   row 1          12  22  32  42  52  62 |17
 *   row 2          13  23  33  43  53 |26  16
 *   row 3          14  24  34  44 |35  25  15
 *
 * The full table reads the same way with 8 replaced by 128: row 0 holds
 * (1,1) ... (127,1); row 1 holds (1,2) ... (126,2) and then (1,127); row 63
 * holds (1,64) ... (64,64) and then (63,65) down to (1,65).  The two keys on
 * either side of a seam both lie on the long edge a + b = 128.
 *
 * Use:
 *
 *   static const int table[TABLEAU2C_ROWS][TABLEAU2C_COLUMNS] =
 *   #include "table.inc"
 *
 *   int y = table[tableau2c_row(a, b)][tableau2c_column(a, b)];
 *
 * This header includes nothing, so that it builds wherever the language
 * does; in C++ its functions are constexpr.
 */
#ifndef TABLEAU2C_PACKED_TABLE_H
#define TABLEAU2C_PACKED_TABLE_H

#define TABLEAU2C_ROWS 64
#define TABLEAU2C_COLUMNS 127

/* Content of every cell that no record has set.  A stored y of 999 cannot
 * be told from it. */
#define TABLEAU2C_FILL_VALUE 999

#ifdef __cplusplus
#define TABLEAU2C_FUNCTION constexpr
#else
#define TABLEAU2C_FUNCTION static inline
#endif

/* Non-zero exactly when (a, b) owns a cell.  With a - 1 and b - 1 taken
 * as unsigned, a key below 1 wraps far above 126, so that one comparison
 * bounds each side, and (a - 1) + (b - 1) <= 126, the long edge, is
 * b - 1 < 127 - (a - 1) without a sum that could overflow.  The tests are
 * joined with & rather than &&: no compiler need branch on each. */
TABLEAU2C_FUNCTION int tableau2c_in_triangle(int a, int b)
{
    const unsigned a_1 = (unsigned)a - 1u;
    const unsigned b_1 = (unsigned)b - 1u;
    return (a_1 < 127u) & (b_1 < 127u - a_1);
}

/* The row and the column of a key of the key triangle; defined for those
 * keys only (other keys land on another key's cell or outside the table). */
TABLEAU2C_FUNCTION int tableau2c_row(int a, int b)
{
    (void)a; /* the row depends on b alone */
    return b <= 64 ? b - 1 : 128 - b;
}

TABLEAU2C_FUNCTION int tableau2c_column(int a, int b)
{
    return b <= 64 ? a - 1 : 127 - a;
}

/* The same cell as one place in the rows one after another,
 * row * TABLEAU2C_COLUMNS + column, for code that stores many keys.  On
 * the direct side it is d = (b - 1) * 127 + (a - 1); on the folded side
 * (128 - b) * 127 + (127 - a), which is 16255 - d, the direct place counted
 * back from the end of twice the table:
 *
 *   b <= 64:  place = d
 *   b >= 65:  place = 2 * 64 * 127 - 1 - d = ~d + 16256   (in unsigned)
 *
 * Taken in unsigned arithmetic without a branch, so that it may be worked
 * out for any key (a key outside the triangle gets a place of no meaning,
 * never an overflow) and a table's keys, which fall on either side at
 * random, cost no guess. */
TABLEAU2C_FUNCTION int tableau2c_place(int a, int b)
{
    const unsigned direct = ((unsigned)b - 1u) * TABLEAU2C_COLUMNS + ((unsigned)a - 1u);
    const unsigned folded = 0u - (unsigned)((unsigned)b - 1u >= 64u); /* all ones on the folded side */
    return (int)((direct ^ folded) + (folded & (2u * TABLEAU2C_ROWS * TABLEAU2C_COLUMNS)));
}

#undef TABLEAU2C_FUNCTION

#endif
