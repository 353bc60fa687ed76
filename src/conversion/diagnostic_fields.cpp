/*
 * Turns a code path into the field formatter built for its instruction set, or nullptr.
 */
#include "conversion/diagnostic_fields.h"

record_fields_function record_fields_on_path(code_path path)
{
    // Without this test, a caller could run instructions the processor lacks.
    if (!code_path_supported(path))
        return nullptr;
    switch (path) {
#if defined(TABLEAU2C_VECTOR_AVX2)
    case PATH_AVX2:
        return avx2::append_record_fields;
    case PATH_AVX512:
        return avx512::append_record_fields;
#endif
#if defined(TABLEAU2C_VECTOR_NEON)
    case PATH_NEON:
        return neon::append_record_fields;
#endif
    // PATH_SCALAR passes the test above and ends here.
    default:
        return nullptr;
    }
}
