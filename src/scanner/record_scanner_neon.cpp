// The vector method of the record scanner (record_scanner_kernel.h), and
// the diagnostic lines' fields (conversion/diagnostic_fields_kernel.h), built
// for AArch64 with Advanced SIMD, which every AArch64 processor has: no
// target flags are needed.

#if !defined(__aarch64__)
#error "record_scanner_neon.cpp is for AArch64 builds only"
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

#include <arm_neon.h>

namespace neon {
#include "scanner/vector_layer_neon.h"
#include "scanner/record_scanner_kernel.h"
#include "conversion/diagnostic_fields_kernel.h"
} // namespace neon
