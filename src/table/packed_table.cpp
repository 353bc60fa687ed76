#include "table/packed_table.h"

#include <cstdint>

void packed_table_fill(packed_table& table)
{
    for (auto& row : table.cells)
        row.fill(FILL_VALUE);
}

std::uint64_t store_records(packed_table& table, const record* records, std::size_t count)
{
    std::uint64_t lines = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // A copy: the store below could alias the record, as far as the
        // compiler knows, and would make it read the fields again.
        const record current = records[i];
        packed_table_put(table, current.a, current.b, current.y);
        // Beyond the triangle when the exact sum is above 128 (a 32-bit sum
        // would wrap for keys far outside); a line when x or y is not zero.
        const bool beyond = std::int64_t{current.a} + current.b > 128;
        lines |= static_cast<std::uint64_t>(beyond & ((current.x | current.y) != 0)) << i;
    }
    return lines;
}
