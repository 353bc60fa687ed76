#pragma once

// Which code the run takes where there is a choice: the scalar path, which
// every processor runs and which is the reference, or the vector path of the
// processor's instruction set, which gives the same result on every input
// (record_scanner_kernel.h).  The targets are little-endian Linux with
// glibc; an x86-64 build has the AVX2 path, an AArch64 build the Advanced
// SIMD (NEON) one, any other build (or one configured with
// -DTABLEAU2C_VECTOR=OFF) the scalar path alone.
enum code_path {
    PATH_SCALAR,
    PATH_AVX2,
    PATH_NEON,
};

// Whether this build has the path and this processor runs it (and the
// system saves the registers it uses).
bool code_path_supported(code_path path);

// The fastest path this processor runs: asked once, at the start of a run,
// which then passes it down.
code_path fastest_code_path();
