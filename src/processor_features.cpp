#include "processor_features.h"

// The C library has asked the processor (the cpuid instruction) once at
// start, and its answers are read here.  Asking again, as the compiler's
// __builtin_cpu_supports does in a constructor of its own, traps to the
// hypervisor on a virtual machine: about 5,000 cycles a question, which a
// run on a small input would pay before its first byte.  A C library older
// than glibc 2.33 tells nothing: the compiler's own test then.
#if __has_include(<sys/platform/x86.h>)

// The header, written for C, returns _Bool, which clang does not take in
// C++.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif

#define SUPPORTED(library_name, compiler_name) CPU_FEATURE_ACTIVE(library_name)

#else

#define SUPPORTED(library_name, compiler_name) __builtin_cpu_supports(compiler_name)

#endif

bool processor_supports(processor_feature feature)
{
    switch (feature) {
    case FEATURE_AVX2:
        return SUPPORTED(AVX2, "avx2");
    case FEATURE_BMI1:
        return SUPPORTED(BMI1, "bmi");
    case FEATURE_POPCNT:
        return SUPPORTED(POPCNT, "popcnt");
    case FEATURE_AVX512F:
        return SUPPORTED(AVX512F, "avx512f");
    case FEATURE_AVX512BW:
        return SUPPORTED(AVX512BW, "avx512bw");
    case FEATURE_AVX512VL:
        return SUPPORTED(AVX512VL, "avx512vl");
    case FEATURE_AVX512DQ:
        return SUPPORTED(AVX512DQ, "avx512dq");
    case FEATURE_AVX512CD:
        return SUPPORTED(AVX512CD, "avx512cd");
    }
    return false;
}
