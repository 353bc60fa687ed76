#include "table/vector_stores.h"

record_stores_function record_stores_on_path(code_path path)
{
    if (!code_path_supported(path))
        return store_records;
    switch (path) {
#if defined(TABLEAU2C_VECTOR_AVX2)
    case PATH_AVX2:
        return avx2::store_records;
    case PATH_AVX512:
        return avx512::store_records;
#endif
#if defined(TABLEAU2C_VECTOR_NEON)
    case PATH_NEON:
        return neon::store_records;
#endif
    default:
        return store_records;
    }
}
