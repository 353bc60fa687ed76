#include "table/packed_table.h"

#include <cstdint>

void packed_table_fill(packed_table& table)
{
    for (auto& row : table.cells)
        row.fill(FILL_VALUE);
}

std::uint64_t store_records(packed_table& table, const record* records, std::size_t count)
{
    // Where the y of a key without a cell goes: written, never read.
    std::int32_t spare = 0;
    const auto spare_address = reinterpret_cast<std::uintptr_t>(&spare);
    const auto cells = reinterpret_cast<std::uintptr_t>(table.cells.data()->data());
    static_assert(sizeof(table.cells) == sizeof(std::int32_t) * PACKED_ROWS * PACKED_COLUMNS, "rows one after another");
    std::uint64_t lines = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // A copy: the store below could alias the record, as far as the
        // compiler knows, and would make it read the fields again.
        const record current = records[i];
        // All ones for a key with a cell: its place's address is kept, the
        // spare's taken for any other key.
        const std::uintptr_t keep = std::uintptr_t{0} - static_cast<std::uintptr_t>(tableau2c_in_triangle(current.a, current.b));
        const std::uintptr_t cell =
            cells + sizeof(std::int32_t) * static_cast<std::uint32_t>(tableau2c_place(current.a, current.b));
        *reinterpret_cast<std::int32_t*>((cell & keep) | (spare_address & ~keep)) = current.y;
        // Beyond the triangle when the exact sum is above 128 (a 32-bit sum
        // would wrap for keys far outside); a line when x or y is not zero.
        const bool beyond = std::int64_t{current.a} + current.b > 128;
        lines |= static_cast<std::uint64_t>(beyond & ((current.x | current.y) != 0)) << i;
    }
    return lines;
}
