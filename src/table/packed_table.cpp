#include "table/packed_table.h"

void packed_table_fill(packed_table& table)
{
    for (auto& row : table.cells)
        row.fill(FILL_VALUE);
}

std::uint64_t store_records(packed_table& table, const record* records, std::size_t count)
{
    std::uint64_t lines = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const record& current = records[i];
        // The test comes first: packed_cell would send a key outside the
        // triangle onto another key's cell or outside the table.
        if (tableau2c_in_triangle(current.a, current.b)) {
            const packed_position cell = packed_cell(current.a, current.b);
            table.cells[cell.row][cell.column] = current.y;
        } else if (std::int64_t{current.a} + current.b > 128) {
            // Beyond the triangle, not on its near side.
            lines |= std::uint64_t{current.x != 0 || current.y != 0} << i;
        }
    }
    return lines;
}
