#pragma once

#include <cstddef>
#include <cstdint>

#include "table/packed_table.h"
#include "scanner/record_scanner.h"

// The records of one batch into the table.  Every record whose key lies
// beyond the key triangle (beyond_key_triangle) and whose x or y is not
// zero needs a diagnostic line; every other record stores y in its key's
// cell (keys on the near side of the triangle, such as a < 1, have none).
// The stores print nothing, so a batch's stores may all come before its
// lines without changing a byte of the run.

// Whether the key lies beyond the key triangle: its exact sum a + b is
// above 128.  A 32-bit sum would wrap for keys far outside.
constexpr bool beyond_key_triangle(std::int32_t a, std::int32_t b)
{
    return std::int64_t{a} + b > 128;
}

// Whether the record gets a diagnostic line.
constexpr bool needs_diagnostic_line(const record& r)
{
    return beyond_key_triangle(r.a, r.b) && (r.x != 0 || r.y != 0);
}

// Stores records[0, count) (count at most SCAN_BATCH_RECORDS), in order, so
// that of two records with one key the later one's y stays.  Returns the
// records that need a diagnostic line: bit i for records[i].
std::uint64_t store_records(packed_table& table, const record* records, std::size_t count);

static_assert(SCAN_BATCH_RECORDS <= 64, "one bit a record in a 64-bit mask");
