#pragma once

#include <cstddef>
#include <cstdint>

#include "scanner/code_path.h"
#include "table/packed_table.h"

// The records' stores of the AVX-512 path: store_records (packed_table.h)
// by the method of store_records_kernel.h, built beside the scanner's
// kernel (record_scanner_avx512.cpp), with the same table and the same
// mask.  Only AVX-512 has a scatter, which stores a step's records in one
// instruction; AVX2 and Advanced SIMD would store them one at a time,
// which did not earn its place against the scalar stores, so their paths
// take those.
using record_stores_function = std::uint64_t (*)(packed_table& table, const record* records, std::size_t count);

namespace avx512 {
std::uint64_t store_records(packed_table& table, const record* records, std::size_t count);
} // namespace avx512

// The path's stores, chosen with the path: the AVX-512 path's own, the
// scalar store_records for every other path and for a path that the build
// or the processor lacks.
record_stores_function record_stores_on_path(code_path path);
