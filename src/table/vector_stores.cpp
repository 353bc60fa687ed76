/*
 * Maps a code path to its store function.
 */
#include "table/vector_stores.h"

record_stores_function record_stores_on_path(code_path path)
{
#if defined(TABLEAU2C_VECTOR_AVX2)
    if (path == PATH_AVX512 && code_path_supported(path))
        return avx512::store_records;
#else
    (void)path;
#endif
    // The unqualified name is the scalar version.
    return store_records;
}
