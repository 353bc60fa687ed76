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
        // Beyond the triangle when the exact sum is above 128 (a 32-bit sum
        // would wrap for keys far outside); every other key goes to the put,
        // which skips those of the near side.
        if (std::int64_t{current.a} + current.b > 128)
            lines |= std::uint64_t{current.x != 0 || current.y != 0} << i;
        else
            packed_table_put(table, current.a, current.b, current.y);
    }
    return lines;
}
