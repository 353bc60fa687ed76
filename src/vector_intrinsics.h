#pragma once

// The processor's vector intrinsics, for the files of the vector paths
// alone.
//
// GCC 12's header starts some intrinsics (the unmasked AVX-512 ones among
// them) from a register it leaves undefined on purpose, which its
// -Wmaybe-uninitialized and -Wuninitialized flag wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
