// The vector path for x86-64 with AVX-512 F and BW: every kernel, the
// records' stores among them, over the layer of vector_layer_avx512.h,
// compiled for AVX-512 inside the target region, the rest of the program
// staying baseline x86-64.

#if !defined(__x86_64__)
#error "vector_avx512.cpp is for x86-64 builds only"
#endif

#include "vector/kernel_context.h"
#include "system/processor.h"

#include <immintrin.h>

#define TABLEAU2C_TARGET "avx512f,avx512bw,bmi,popcnt"
#define TABLEAU2C_TARGET_UNDEFINED_OPERANDS
#include "vector/target_begin.h"
namespace avx512 {
#include "vector/vector_layer_avx512.h"
#include "vector/read_ahead_kernel.h"
#include "vector/line_ends_kernel.h"
#include "vector/diagnostic_fields_kernel.h"
#include "vector/store_records_kernel.h"
} // namespace avx512
#include "vector/target_end.h"

namespace {

// BMI1 and POPCNT for the kernels' bit scans, as on the AVX2 path.
bool processor_runs_avx512()
{
    return x86_feature_active(X86_AVX512F) && x86_feature_active(X86_AVX512BW) && x86_feature_active(X86_BMI1) &&
           x86_feature_active(X86_POPCNT) && x86_feature_active(X86_AVX512_STATE);
}

} // namespace

extern const vector_path AVX512_PATH = {
    processor_runs_avx512,
    {{avx512::read_ahead, avx512::count_line_ends}, avx512::append_record_fields, avx512::store_records},
};
