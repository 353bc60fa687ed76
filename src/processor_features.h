#pragma once

// What the processor and the system running it support, for the choice of
// the vector paths: a feature counts when the processor has it and the
// system saves the registers it uses.
enum processor_feature {
    FEATURE_AVX2,
    FEATURE_BMI1,
    FEATURE_POPCNT,
    FEATURE_AVX512F,
    FEATURE_AVX512BW,
    FEATURE_AVX512VL,
    FEATURE_AVX512DQ,
    FEATURE_AVX512CD,
};

bool processor_supports(processor_feature feature);
