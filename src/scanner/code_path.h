#pragma once

#include <array>

// Which code the run takes where there is a choice: the scalar path, which
// every processor runs and which is the reference, or a vector path of the
// processor's instruction set, which gives the same result on every input
// (record_scanner_kernel.h).  An x86-64 build has the AVX2 and AVX-512
// paths, an AArch64 build the Advanced SIMD (NEON) one, any other build
// (or one configured with -DTABLEAU2C_VECTOR=OFF) the scalar path alone.
enum code_path {
    PATH_SCALAR,
    PATH_AVX2,
    PATH_AVX512,
    PATH_NEON,
};

// The paths this build has, the scalar one first: the one list that the
// tests, the fuzz targets and the benchmark go through.
inline constexpr std::array BUILD_CODE_PATHS = {
    PATH_SCALAR,
#if defined(TABLEAU2C_VECTOR_AVX2)
    PATH_AVX2,
    PATH_AVX512,
#endif
#if defined(TABLEAU2C_VECTOR_NEON)
    PATH_NEON,
#endif
};

// The path's name in lower case, as tests and benchmarks print it.
constexpr const char* code_path_name(code_path path)
{
    switch (path) {
    case PATH_SCALAR:
        return "scalar";
    case PATH_AVX2:
        return "avx2";
    case PATH_AVX512:
        return "avx512";
    case PATH_NEON:
        return "neon";
    }
    return "unknown";
}

// Whether this build has the path and this processor runs it (and the
// system saves the registers it uses).
bool code_path_supported(code_path path);

// The fastest path this processor runs: asked once, at the start of a run,
// which then passes it down.
code_path fastest_code_path();
