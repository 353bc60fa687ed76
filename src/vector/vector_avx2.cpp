// The vector path for x86-64 with AVX2: every kernel over the layer of
// vector_layer_avx2.h, compiled for AVX2 inside the target region, the
// rest of the program staying baseline x86-64.  The records' stores are
// the scalar ones (store_records_kernel.h says why).

#if !defined(__x86_64__)
#error "vector_avx2.cpp is for x86-64 builds only"
#endif

#include "vector/kernel_context.h"
#include "system/processor.h"

#include <immintrin.h>

#define TABLEAU2C_TARGET "avx2,bmi,popcnt"
#include "vector/target_begin.h"
namespace avx2 {
#include "vector/vector_layer_avx2.h"
#include "vector/read_ahead_kernel.h"
#include "vector/line_ends_kernel.h"
#include "vector/diagnostic_fields_kernel.h"
} // namespace avx2
#include "vector/target_end.h"

namespace {

// AVX2 active also means that the system saves the 256-bit registers;
// BMI1 and POPCNT for the kernels' bit scans.
bool processor_runs_avx2()
{
    return x86_feature_active(X86_AVX2) && x86_feature_active(X86_BMI1) && x86_feature_active(X86_POPCNT);
}

} // namespace

extern const vector_path AVX2_PATH = {
    processor_runs_avx2,
    {{avx2::read_ahead, avx2::count_line_ends}, avx2::append_record_fields, store_records},
};
