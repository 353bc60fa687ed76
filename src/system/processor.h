#pragma once

// What an x86-64 processor offers the run, as the C library or the system
// found it at the program's start: the processor has the feature and the
// system lets programs use it.  Asked without a cpuid of its own, which
// traps to the hypervisor on a virtual machine.  Built for x86-64 only.

enum x86_feature {
    X86_AVX2,
    X86_AVX512F,
    X86_AVX512BW,
    X86_BMI1,
    X86_POPCNT,
    // The system saves the state of the AVX-512 registers at a switch.
    // "Active" AVX-512 may say so already; asked apart all the same, so
    // that a test of the processor alone cannot let the path run without
    // it.
    X86_AVX512_STATE,
};

bool x86_feature_active(x86_feature feature);
