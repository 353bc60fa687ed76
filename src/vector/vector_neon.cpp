// The vector path for AArch64 with Advanced SIMD, which every AArch64
// processor has: every kernel over the layer of vector_layer_neon.h, with
// no target region, as the whole program may use it.  The records' stores
// are the scalar ones (store_records_kernel.h says why).

#if !defined(__aarch64__)
#error "vector_neon.cpp is for AArch64 builds only"
#endif

#include "vector/kernel_context.h"

#include <arm_neon.h>

namespace neon {
#include "vector/vector_layer_neon.h"
#include "vector/read_ahead_kernel.h"
#include "vector/line_ends_kernel.h"
#include "vector/diagnostic_fields_kernel.h"
} // namespace neon

namespace {

bool processor_runs_neon()
{
    return true;
}

} // namespace

extern const vector_path NEON_PATH = {
    processor_runs_neon,
    {{neon::read_ahead, neon::count_line_ends}, neon::append_record_fields, store_records},
};
