#include "code_path.h"

#if defined(TABLEAU2C_VECTOR_AVX2)

// The C library has asked the processor (the cpuid instruction) once at
// start, and its answers are read here.  Asking again, as the compiler's
// __builtin_cpu_supports does in a constructor of its own, traps to the
// hypervisor on a virtual machine, which a run on a small input would pay
// for before its first byte.  A C library older than glibc 2.33 tells
// nothing: the compiler's own test then.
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

#endif

bool code_path_supported(code_path path)
{
    switch (path) {
    case PATH_SCALAR:
        return true;
    case PATH_AVX2:
#if defined(TABLEAU2C_VECTOR_AVX2)
        // AVX2 active also means that the system saves the 256-bit registers.
        return SUPPORTED(AVX2, "avx2") && SUPPORTED(BMI1, "bmi") && SUPPORTED(POPCNT, "popcnt");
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
    // A build has one vector path at most.
    if (code_path_supported(PATH_AVX2))
        return PATH_AVX2;
    if (code_path_supported(PATH_NEON))
        return PATH_NEON;
    return PATH_SCALAR;
}
