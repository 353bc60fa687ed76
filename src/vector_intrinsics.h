#pragma once

// The x86 vector intrinsics, for record_scanner_avx2.cpp alone.
//
// GCC 12's header starts some intrinsics from a register it leaves
// undefined on purpose, which its -Wmaybe-uninitialized and
// -Wuninitialized flag wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
