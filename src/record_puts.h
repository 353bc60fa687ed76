#pragma once

#include <cstddef>
#include <cstdint>

#include "packed_table.h"
#include "record_scanner.h"

// The records of one batch into the table.  Every record whose exact sum
// a + b is at most 128 stores y in its cell (keys outside the key triangle
// have none); the others need a diagnostic line when x or y is not zero.
// The stores print nothing, so a batch's stores may all come before its
// lines without changing a byte of the run.
//
// The scalar function runs on every processor and is the reference; the
// AVX-512 one (record_puts_avx512.cpp) handles 16 records a step and gives
// the same table and the same mask.
enum put_path {
    PUT_PATH_SCALAR,
    PUT_PATH_AVX512,
};

// Whether this processor can run the path.
bool put_path_supported(put_path path);

// The fastest path this processor can run.
put_path fastest_put_path();

// Stores records[0, count) (count at most SCAN_BATCH_RECORDS), in order, so
// that of two records with one key the later one's y stays.  Returns the
// records that need a diagnostic line: bit i for records[i].
std::uint64_t put_records(packed_table& table, const record* records, std::size_t count);

// The same, only where put_path_supported(PUT_PATH_AVX512).
std::uint64_t put_records_avx512(packed_table& table, const record* records, std::size_t count);

static_assert(SCAN_BATCH_RECORDS <= 64, "one bit a record in a 64-bit mask");
