#include "scanner/code_path.h"

#if defined(TABLEAU2C_VECTOR_AVX2)
#include "system/processor.h"
#endif

bool code_path_supported(code_path path)
{
    switch (path) {
    case PATH_SCALAR:
        return true;
    case PATH_AVX2:
#if defined(TABLEAU2C_VECTOR_AVX2)
        // AVX2 active also means that the system saves the 256-bit registers.
        return x86_feature_active(X86_AVX2) && x86_feature_active(X86_BMI1) && x86_feature_active(X86_POPCNT);
#else
        return false;
#endif
    case PATH_AVX512:
#if defined(TABLEAU2C_VECTOR_AVX2)
        // BMI1 and POPCNT for the kernel's bit scans, as on the AVX2 path.
        return x86_feature_active(X86_AVX512F) && x86_feature_active(X86_AVX512BW) && x86_feature_active(X86_BMI1) &&
               x86_feature_active(X86_POPCNT) && x86_feature_active(X86_AVX512_STATE);
#else
        return false;
#endif
    case PATH_NEON:
#if defined(TABLEAU2C_VECTOR_NEON)
        // Every AArch64 processor has Advanced SIMD.
        return true;
#else
        return false;
#endif
    }
    return false;
}

code_path fastest_code_path()
{
    // The widest first: an x86-64 build has two vector paths.
    if (code_path_supported(PATH_AVX512))
        return PATH_AVX512;
    if (code_path_supported(PATH_AVX2))
        return PATH_AVX2;
    if (code_path_supported(PATH_NEON))
        return PATH_NEON;
    return PATH_SCALAR;
}
