// The vector method of the record scanner (record_scanner_kernel.h) built
// for AArch64 with Advanced SIMD, which every AArch64 processor has: no
// target flags are needed.

#if !defined(__aarch64__)
#error "record_scanner_neon.cpp is for AArch64 builds only"
#endif

#include "record_scanner_vector.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include <arm_neon.h>

namespace {
namespace neon {
#include "vector_layer_neon.h"
#include "record_scanner_kernel.h"
} // namespace neon
} // namespace

std::int64_t count_line_ends_neon(const unsigned char* bytes, std::size_t count, bool after_cr)
{
    return neon::count_line_ends(bytes, count, after_cr);
}

std::size_t read_records_neon(record_scanner& scanner, std::array<record, SCAN_BATCH_RECORDS>& records)
{
    return neon::read_records(scanner, records);
}
