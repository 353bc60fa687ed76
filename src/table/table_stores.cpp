/*
 * Records beyond the triangle only reach the mask; the others go to packed_table_put in order.
 */
#include "table/table_stores.h"

std::uint64_t store_records(packed_table& table, const record* records, std::size_t count)
{
    std::uint64_t diagnostics = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const record& current = records[i];
        if (beyond_key_triangle(current.a, current.b)) {
            // Widened before the shift, since i can reach 63.
            diagnostics |= std::uint64_t{needs_diagnostic_line(current)} << i;
        } else {
            packed_table_put(table, current.a, current.b, current.y);
        }
    }
    return diagnostics;
}
