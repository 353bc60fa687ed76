#include "system/processor.h"

// The compiler's own test: its runtime asked the processor (cpuid) once, in
// a constructor before main, and for AVX and AVX-512 also asked the system
// (xgetbv) whether it saves those registers at a switch.  Windows has no
// record of the C library's to read instead.
bool x86_feature_active(x86_feature feature)
{
    switch (feature) {
    case X86_AVX2:
        return __builtin_cpu_supports("avx2");
    case X86_AVX512F:
        return __builtin_cpu_supports("avx512f");
    case X86_AVX512BW:
        return __builtin_cpu_supports("avx512bw");
    case X86_BMI1:
        return __builtin_cpu_supports("bmi");
    case X86_POPCNT:
        return __builtin_cpu_supports("popcnt");
    case X86_AVX512_STATE:
        // The runtime's test of AVX-512F asked xgetbv.
        return __builtin_cpu_supports("avx512f");
    }
    return false;
}
