// The vector method of the record scanner (record_scanner_kernel.h) built
// for x86-64 with AVX2.  Only the code between the two pragmas below is
// compiled for AVX2, so that nothing the scalar path shares can fault on a
// processor without it; the rest of the program stays baseline x86-64.

#if !defined(__x86_64__)
#error "record_scanner_avx2.cpp is for x86-64 builds only"
#endif

#include "record_scanner_vector.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "vector_intrinsics.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,popcnt")
#endif

namespace {
namespace avx2 {
#include "vector_layer_avx2.h"
#include "record_scanner_kernel.h"
} // namespace avx2
} // namespace

std::int64_t count_line_ends_avx2(const unsigned char* bytes, std::size_t count, bool after_cr)
{
    return avx2::count_line_ends(bytes, count, after_cr);
}

std::size_t read_records_avx2(record_scanner& scanner, std::array<record, SCAN_BATCH_RECORDS>& records)
{
    return avx2::read_records(scanner, records);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
