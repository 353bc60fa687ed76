#include "system/processor.h"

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

namespace {

// The opmask registers and both halves of the 32 ZMM registers, with the
// SSE and AVX state below them (bits 1, 2, 5, 6 and 7 of XCR0).  xgetbv
// needs OSXSAVE, which an active AVX-512 implies; unlike cpuid it does not
// trap to a hypervisor.
bool system_saves_avx512_state()
{
#if defined(__APPLE__)
    // macOS saves the AVX-512 state lazily: XCR0 shows it only once the
    // thread has used an AVX-512 instruction, and the system then saves it
    // for that thread.  The processor's AVX-512 is enough.
    return true;
#else
    unsigned low = 0;
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned SAVED = 0xE6;
    return (low & SAVED) == SAVED;
#endif
}

} // namespace

bool x86_feature_active(x86_feature feature)
{
    switch (feature) {
    case X86_AVX2:
        return SUPPORTED(AVX2, "avx2");
    case X86_AVX512F:
        return SUPPORTED(AVX512F, "avx512f");
    case X86_AVX512BW:
        return SUPPORTED(AVX512BW, "avx512bw");
    case X86_BMI1:
        return SUPPORTED(BMI1, "bmi");
    case X86_POPCNT:
        return SUPPORTED(POPCNT, "popcnt");
    case X86_AVX512_STATE:
        return SUPPORTED(AVX512F, "avx512f") && system_saves_avx512_state();
    }
    return false;
}
