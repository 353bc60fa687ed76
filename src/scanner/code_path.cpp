#include "scanner/code_path.h"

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

// Whether the system saves the state of the AVX-512 registers at a switch:
// the opmask registers and both halves of the 32 ZMM registers, with the
// SSE and AVX state below them (bits 1, 2, 5, 6 and 7 of XCR0).  The C
// library's "active" says so too; read here all the same, so that the
// compiler's test, where it stands in, cannot let the path run without it.
// xgetbv needs OSXSAVE, which an active AVX-512 implies; unlike cpuid it
// does not trap to a hypervisor.
namespace {

bool system_saves_avx512_state()
{
    unsigned low = 0;
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned SAVED = 0xE6;
    return (low & SAVED) == SAVED;
}

} // namespace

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
    case PATH_AVX512:
#if defined(TABLEAU2C_VECTOR_AVX2)
        // BMI1 and POPCNT for the kernel's bit scans, as on the AVX2 path.
        return SUPPORTED(AVX512F, "avx512f") && SUPPORTED(AVX512BW, "avx512bw") && SUPPORTED(BMI1, "bmi") &&
               SUPPORTED(POPCNT, "popcnt") && system_saves_avx512_state();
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
