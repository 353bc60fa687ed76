// The end of the region target_begin.h began: the instruction set and the
// warnings of the code before it.  No include guard.

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

#undef TABLEAU2C_TARGET_PUSH
#undef TABLEAU2C_PRAGMA
#undef TABLEAU2C_TARGET
#undef TABLEAU2C_TARGET_UNDEFINED_OPERANDS
