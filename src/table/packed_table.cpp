#include "table/packed_table.h"

void packed_table_fill(packed_table& table)
{
    for (auto& row : table.cells)
        row.fill(FILL_VALUE);
}

void packed_table_put(packed_table& table, std::int32_t a, std::int32_t b, std::int32_t y)
{
    // The formulas of packed_cell would send such a key onto another key's
    // cell or outside the table.
    if (!in_key_triangle(a, b))
        return;
    const packed_position cell = packed_cell(a, b);
    table.cells[cell.row][cell.column] = y;
}
