#pragma once

#include <array>

#include "scanner/record_scanner.h"
#include "table/packed_table.h"
#include "messages/diagnostic_line.h"

// Which code the run takes where there is a choice: the scalar path, which
// every processor runs and which is the reference, or a vector path of the
// processor's instruction set, which gives the same result on every input.
// An x86-64 build has the AVX2 and AVX-512 paths, an AArch64 build the
// Advanced SIMD (NEON) one, any other build (or one configured with
// -DTABLEAU2C_VECTOR=OFF) the scalar path alone.  Each vector path is one
// file, vector_ISA.cpp, which the build compiles with
// TABLEAU2C_VECTOR_ISA defined.
enum code_path {
    PATH_SCALAR,
    PATH_AVX2,
    PATH_AVX512,
    PATH_NEON,
};

// The paths this build has, the scalar one first and the widest last: the
// one list that the choice, the tests, the fuzz targets and the benchmark
// go through.
inline constexpr std::array BUILD_CODE_PATHS = {
    PATH_SCALAR,
#if defined(TABLEAU2C_VECTOR_AVX2)
    PATH_AVX2,
#endif
#if defined(TABLEAU2C_VECTOR_AVX512)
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

// What a path provides, the one description of it, chosen once at the
// start of a run: each room is handed its part, through the function types
// of its own header.
struct path_operations {
    scanner_path scanner;                 // read ahead, count line ends; none: the scalar scanner
    record_fields_function record_fields; // a diagnostic line's fields; none: the scalar formatter
    record_stores_function store_records; // the records' stores, the scalar ones where the path has none
};

// A vector path as its file (vector_ISA.cpp) defines it: whether this
// processor runs it (and the system saves the registers it uses), and its
// operations.
struct vector_path {
    bool (*processor_runs)();
    path_operations operations;
};

extern const vector_path AVX2_PATH;
extern const vector_path AVX512_PATH;
extern const vector_path NEON_PATH;

// Whether this build has the path and this processor runs it.
bool code_path_supported(code_path path);

// The fastest path this processor runs: asked once, at the start of a run.
code_path fastest_code_path();

// The path's operations; the scalar path's where code_path_supported says
// the build or the processor lacks it.
path_operations operations_of_path(code_path path);
