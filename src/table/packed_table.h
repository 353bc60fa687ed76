#pragma once

#include <tableau2c/packed_table.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "ground/record.h"

// The packed triangle table and the records' stores into it.  Its layout
// and its key triangle (drawn in the public header) are defined there once,
// for the program and for code that reads out_x.txt.

static_assert(sizeof(int) == sizeof(std::int32_t), "the layout functions take int keys");

inline constexpr int PACKED_ROWS = TABLEAU2C_ROWS;
inline constexpr int PACKED_COLUMNS = TABLEAU2C_COLUMNS;

// Content of every cell that no record has set.  A stored y of 999 cannot be
// told from it.
inline constexpr std::int32_t FILL_VALUE = TABLEAU2C_FILL_VALUE;

struct packed_table {
    std::array<std::array<std::int32_t, PACKED_COLUMNS>, PACKED_ROWS> cells;
    // Where packed_table_put writes the y of a key without a cell: written,
    // never read.
    std::int32_t spare;
};

struct packed_position {
    int row;
    int column;
};

// The cell of a key of the key triangle; defined for those keys only.
constexpr packed_position packed_cell(std::int32_t a, std::int32_t b)
{
    return {tableau2c_row(a, b), tableau2c_column(a, b)};
}

// Sets every cell to FILL_VALUE.
void packed_table_fill(packed_table& table);

// Writes y into the cell of (a, b), replacing what it held.  A key without
// a cell (outside the key triangle) writes the spare instead, nothing in
// the table nor beside it: packed_cell would send such a key onto another
// key's cell or outside the table.  The cell is chosen by a mask, not a
// branch: the keys of bulk input fall inside and outside at random, and a
// branch on the side would be a guess that fails often.
inline void packed_table_put(packed_table& table, std::int32_t a, std::int32_t b, std::int32_t y)
{
    static_assert(sizeof(table.cells) == sizeof(std::int32_t) * PACKED_ROWS * PACKED_COLUMNS, "rows one after another");
    // All ones for a key with a cell: its place's address is kept, the
    // spare's taken for any other key.  In integers, as the place of a key
    // without a cell may lie anywhere.
    const std::uintptr_t keep = std::uintptr_t{0} - static_cast<std::uintptr_t>(tableau2c_in_triangle(a, b));
    const std::uintptr_t cell = reinterpret_cast<std::uintptr_t>(table.cells.data()->data()) +
                                sizeof(std::int32_t) * static_cast<std::uint32_t>(tableau2c_place(a, b));
    *reinterpret_cast<std::int32_t*>((cell & keep) | (reinterpret_cast<std::uintptr_t>(&table.spare) & ~keep)) = y;
}

// Stores records[0, count) (count at most RECORD_BATCH_LIMIT) in order, so
// that of two records with one key the later one's y stays.  Every record
// falls on one of three sides of the key triangle (tableau2c_in_triangle):
//
//   in it:      y goes into the key's cell; nothing else, whatever x is;
//   beyond it:  the exact a + b is above 128 (a 32-bit sum would wrap for
//               keys far outside): no cell, and a diagnostic line when x or
//               y is not zero;
//   near side:  a + b <= 128 but a or b below 1: no cell, nothing at all.
//
// Every record is put (packed_table_put), in order, and its bit of the
// mask comes from the same pass, without a branch on its side.  This is
// the scalar path's, and the reference of a vector path's
// (vector/store_records_kernel.h).
//
// Returns the records that need a diagnostic line: bit i for records[i].
// The stores print nothing, so a batch's stores may all come before its
// lines without changing a byte of the run.
std::uint64_t store_records(packed_table& table, const record* records, std::size_t count);

// A path's store_records: the scalar one above, or a vector path's
// (vector/code_path.h).
using record_stores_function = std::uint64_t (*)(packed_table& table, const record* records, std::size_t count);
