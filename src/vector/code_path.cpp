#include "vector/code_path.h"

namespace {

// The scalar path reads, formats and stores through the rooms' own code.
constexpr path_operations SCALAR_OPERATIONS = {{nullptr, nullptr}, nullptr, store_records};

// The dispatch: the vector path of each code this build has.
const vector_path* vector_path_of(code_path path)
{
    switch (path) {
#if defined(TABLEAU2C_VECTOR_AVX2)
    case PATH_AVX2:
        return &AVX2_PATH;
#endif
#if defined(TABLEAU2C_VECTOR_AVX512)
    case PATH_AVX512:
        return &AVX512_PATH;
#endif
#if defined(TABLEAU2C_VECTOR_NEON)
    case PATH_NEON:
        return &NEON_PATH;
#endif
    default:
        return nullptr;
    }
}

} // namespace

bool code_path_supported(code_path path)
{
    if (path == PATH_SCALAR)
        return true;
    const vector_path* const vector = vector_path_of(path);
    return vector != nullptr && vector->processor_runs();
}

code_path fastest_code_path()
{
    // The widest is listed last.
    for (std::size_t i = BUILD_CODE_PATHS.size(); i-- > 1;)
        if (code_path_supported(BUILD_CODE_PATHS[i]))
            return BUILD_CODE_PATHS[i];
    return PATH_SCALAR;
}

path_operations operations_of_path(code_path path)
{
    const vector_path* const vector = vector_path_of(path);
    return vector != nullptr && vector->processor_runs() ? vector->operations : SCALAR_OPERATIONS;
}
