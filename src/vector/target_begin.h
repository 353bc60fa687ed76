// The start of a region of code compiled for one instruction set, which
// TABLEAU2C_TARGET names as GCC's and clang's target attribute takes it
// ("avx2,bmi,popcnt"); target_end.h ends it.  Only the functions inside
// the region may use the instruction set, so that nothing the scalar path
// shares can fault on a processor without it.  Included once per region:
// no include guard.  A header of the library included first inside the
// region would be compiled for the instruction set too: include them
// before.

#if !defined(TABLEAU2C_TARGET)
#error "target_begin.h: define TABLEAU2C_TARGET, the instruction set's target, first"
#endif

// _Pragma takes a string, and a macro's argument is expanded before it is
// put in one.
#define TABLEAU2C_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define TABLEAU2C_TARGET_PUSH(isa) TABLEAU2C_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#else
#define TABLEAU2C_TARGET_PUSH(isa) TABLEAU2C_PRAGMA(GCC push_options) TABLEAU2C_PRAGMA(GCC target(isa))
#endif
TABLEAU2C_TARGET_PUSH(TABLEAU2C_TARGET)

// The region's own warnings: target_end.h restores them.  A file whose
// instruction set's header is GCC 12's AVX-512 one defines
// TABLEAU2C_TARGET_UNDEFINED_OPERANDS too: that header fills the unused
// operand of many intrinsics with _mm512_undefined_epi32(), a variable
// initialized from itself, which GCC's uninitialized-value warnings take
// for a read of one.
#if !defined(__clang__)
#pragma GCC diagnostic push
#if defined(TABLEAU2C_TARGET_UNDEFINED_OPERANDS)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#endif
