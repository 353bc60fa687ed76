#include "record_puts.h"

std::uint64_t put_records(packed_table& table, const record* records, std::size_t count)
{
    std::uint64_t diagnostics = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const record& current = records[i];
        // The exact sum: a 32-bit one would wrap for keys far outside.
        if (std::int64_t{current.a} + current.b > 128) {
            if (current.x != 0 || current.y != 0)
                diagnostics |= std::uint64_t{1} << i;
        } else {
            packed_table_put(table, current.a, current.b, current.y);
        }
    }
    return diagnostics;
}
