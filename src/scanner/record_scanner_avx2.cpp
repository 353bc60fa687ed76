// The vector method of the record scanner (record_scanner_kernel.h), and
// the diagnostic lines' fields (conversion/diagnostic_fields_kernel.h), built
// for x86-64 with AVX2.  Only the code between the two pragmas below is
// compiled for AVX2, so that nothing the scalar path shares can fault on a
// processor without it; the rest of the program stays baseline x86-64.

#if !defined(__x86_64__)
#error "record_scanner_avx2.cpp is for x86-64 builds only"
#endif

#include "scanner/record_scanner_vector.h"
#include "conversion/diagnostic_fields.h"
#include "table/byte_order.h"
#include "table/decimal_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,popcnt")
#endif

namespace avx2 {
#include "scanner/vector_layer_avx2.h"
#include "scanner/record_scanner_kernel.h"
#include "conversion/diagnostic_fields_kernel.h"
} // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
