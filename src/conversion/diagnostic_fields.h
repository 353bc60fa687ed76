#pragma once

#include <cstddef>
#include <cstring>

#include "scanner/code_path.h"
#include "table/decimal_text.h"
#include "table/record.h"

// The fields of a diagnostic line, "   a:%d, b:%d, x:%d, y:%d\n", written
// after its index.  The scalar formatter (message_buffer.cpp) writes any
// record and is the reference; a vector path converts the four fields at
// once, by the method of diagnostic_fields_kernel.h, built beside the
// scanner's kernel for each instruction set (record_scanner_ISA.cpp).

// The most bytes the fields take: four values and the 18 bytes between and
// after them.  They are written into this much room at least, and bytes
// after their end, inside it, may be overwritten.
inline constexpr std::size_t DIAGNOSTIC_FIELDS_ROOM = 4 * DECIMAL_INT32_BYTES + 18;

// The labels of the four fields, each in the eight bytes that
// append_field_label stores at once (a store of a word costs less than one
// of five bytes), of which the first LENGTH are the label.
inline constexpr char A_LABEL[8] = "   a:";
inline constexpr char B_LABEL[8] = ", b:";
inline constexpr char X_LABEL[8] = ", x:";
inline constexpr char Y_LABEL[8] = ", y:";

template <std::size_t LENGTH>
inline char* append_field_label(char* out, const char (&label)[8])
{
    static_assert(LENGTH < 8);
    std::memcpy(out, label, 8);
    return out + LENGTH;
}

// A vector path's fields of r at out, which has DIAGNOSTIC_FIELDS_ROOM
// bytes, and their end; or nullptr, with nothing written, when a field has
// nine digits or more: the scalar formatter writes that line.
using record_fields_function = char* (*)(char* out, const record& r);

namespace avx2 {
char* append_record_fields(char* out, const record& r);
} // namespace avx2

namespace avx512 {
char* append_record_fields(char* out, const record& r);
} // namespace avx512

namespace neon {
char* append_record_fields(char* out, const record& r);
} // namespace neon

// The path's own formatter, chosen with the path; nullptr, the scalar
// formatter, for the scalar path and for a path that the build or the
// processor lacks.
record_fields_function record_fields_on_path(code_path path);
