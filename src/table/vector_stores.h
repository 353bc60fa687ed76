#pragma once

#include <cstddef>
#include <cstdint>

#include "scanner/code_path.h"
#include "table/packed_table.h"

// The records' stores of each vector path: store_records (packed_table.h)
// by the method of store_records_kernel.h, built beside the scanner's
// kernel for each instruction set (record_scanner_ISA.cpp), with the same
// table and the same mask.
using record_stores_function = std::uint64_t (*)(packed_table& table, const record* records, std::size_t count);

namespace avx2 {
std::uint64_t store_records(packed_table& table, const record* records, std::size_t count);
} // namespace avx2

namespace avx512 {
std::uint64_t store_records(packed_table& table, const record* records, std::size_t count);
} // namespace avx512

namespace neon {
std::uint64_t store_records(packed_table& table, const record* records, std::size_t count);
} // namespace neon

// The path's own stores, chosen with the path; the scalar store_records
// for the scalar path and for a path that the build or the processor lacks.
record_stores_function record_stores_on_path(code_path path);
