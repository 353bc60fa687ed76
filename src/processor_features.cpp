#include "processor_features.h"

// The C library has asked the processor (the cpuid instruction) once at
// start, and its answers are read here.  Asking again, as the compiler's
// __builtin_cpu_supports does in a constructor of its own, traps to the
// hypervisor on a virtual machine: about 5,000 cycles a question, which a
// run on a small input would pay before its first byte.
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

bool processor_supports(processor_feature feature)
{
    switch (feature) {
    case FEATURE_AVX2:
        return CPU_FEATURE_ACTIVE(AVX2);
    case FEATURE_BMI1:
        return CPU_FEATURE_ACTIVE(BMI1);
    case FEATURE_POPCNT:
        return CPU_FEATURE_ACTIVE(POPCNT);
    case FEATURE_AVX512F:
        return CPU_FEATURE_ACTIVE(AVX512F);
    case FEATURE_AVX512BW:
        return CPU_FEATURE_ACTIVE(AVX512BW);
    case FEATURE_AVX512VL:
        return CPU_FEATURE_ACTIVE(AVX512VL);
    case FEATURE_AVX512DQ:
        return CPU_FEATURE_ACTIVE(AVX512DQ);
    case FEATURE_AVX512CD:
        return CPU_FEATURE_ACTIVE(AVX512CD);
    }
    return false;
}

#else

// A C library older than glibc 2.33 tells nothing: the compiler's own test.
bool processor_supports(processor_feature feature)
{
    switch (feature) {
    case FEATURE_AVX2:
        return __builtin_cpu_supports("avx2");
    case FEATURE_BMI1:
        return __builtin_cpu_supports("bmi");
    case FEATURE_POPCNT:
        return __builtin_cpu_supports("popcnt");
    case FEATURE_AVX512F:
        return __builtin_cpu_supports("avx512f");
    case FEATURE_AVX512BW:
        return __builtin_cpu_supports("avx512bw");
    case FEATURE_AVX512VL:
        return __builtin_cpu_supports("avx512vl");
    case FEATURE_AVX512DQ:
        return __builtin_cpu_supports("avx512dq");
    case FEATURE_AVX512CD:
        return __builtin_cpu_supports("avx512cd");
    }
    return false;
}

#endif
