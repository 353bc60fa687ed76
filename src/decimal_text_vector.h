#pragma once

#include <cstddef>
#include <cstdint>

#include "record_scanner.h"

// Which code writes the decimal text of the table and the diagnostic lines.
// The scalar formatter (decimal_text.h) runs on every processor and is the
// reference; the AVX-512 one (decimal_text_avx512.cpp) converts four values
// at a time and gives the same bytes.
enum decimal_path {
    DECIMAL_PATH_SCALAR,
    DECIMAL_PATH_AVX512,
};

// Whether this processor can run the path.
bool decimal_path_supported(decimal_path path);

// The fastest path this processor can run.
decimal_path fastest_decimal_path();

// Bytes past the end of their text that the AVX-512 functions may
// overwrite: each value is stored as a whole 16-byte lane.
inline constexpr std::size_t DECIMAL_AVX512_SLACK = 16;

// Only where decimal_path_supported(DECIMAL_PATH_AVX512): writes count
// values (at least one) as "%d" does, each followed by a ',', and returns the
// end of the text.
char* append_values_avx512(char* out, const std::int32_t* values, std::size_t count);

// Only there too: writes "   a:%d, b:%d, x:%d, y:%d\n" of r and returns the
// end of the text, or returns nullptr, having written nothing, when a value
// has more than eight digits (the scalar path writes that line).
char* append_diagnostic_fields_avx512(char* out, const record& r);
