// The build without the x86-64 vector paths (another processor, or
// TABLEAU2C_VECTOR off): every path but the scalar one reports itself
// unsupported, so the run and the tests never call the vector functions
// below, which exist only for the link.

#include <cstdlib>

#include "decimal_text_vector.h"
#include "record_puts.h"
#include "record_scanner_vector.h"

bool avx512_scanner_supported()
{
    return false;
}

bool avx2_scanner_supported()
{
    return false;
}

std::int64_t count_line_ends_avx512(const unsigned char*, std::size_t, bool)
{
    std::abort();
}

std::int64_t count_line_ends_avx2(const unsigned char*, std::size_t, bool)
{
    std::abort();
}

std::size_t read_records_avx512(record_scanner&, std::array<record, SCAN_BATCH_RECORDS>&)
{
    std::abort();
}

std::size_t read_records_avx2(record_scanner&, std::array<record, SCAN_BATCH_RECORDS>&)
{
    std::abort();
}

bool decimal_path_supported(decimal_path path)
{
    return path == DECIMAL_PATH_SCALAR;
}

decimal_path fastest_decimal_path()
{
    return DECIMAL_PATH_SCALAR;
}

char* append_values_avx512(char*, const std::int32_t*, std::size_t)
{
    std::abort();
}

char* append_diagnostic_fields_avx512(char*, const record&)
{
    std::abort();
}

bool put_path_supported(put_path path)
{
    return path == PUT_PATH_SCALAR;
}

put_path fastest_put_path()
{
    return PUT_PATH_SCALAR;
}

std::uint64_t put_records_avx512(packed_table&, const record*, std::size_t)
{
    std::abort();
}
