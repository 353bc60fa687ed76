#pragma once

#include <cstddef>
#include <cstring>

#include "ground/decimal_text.h"
#include "ground/record.h"

// The diagnostic line of a record beyond the key triangle,
//
//   "INDEX   a:A, b:B, x:X, y:Y\n"
//
// its index, then four fields, each its label and its value as "%d"
// writes it, and the line end.  Its words are the messages'; a vector path
// formats the four fields at once with them (vector/diagnostic_fields_kernel.h),
// and the scalar formatter (message_buffer.cpp) writes any record and is
// the reference.  This header includes nothing but the ground, so that the
// vector paths take the labels from here.

// Each label in the eight bytes stored at once (a store of a word costs
// less than one of five bytes), of which the first length are the label.
struct field_label {
    char text[8];
    std::size_t length; // below 8
};

inline constexpr field_label DIAGNOSTIC_FIELD_LABELS[4] = {{"   a:", 5}, {", b:", 4}, {", x:", 4}, {", y:", 4}};
inline constexpr char DIAGNOSTIC_LINE_END = '\n';

// Field K's label at out; returns where its value goes.
template <std::size_t K>
inline char* append_field_label(char* out)
{
    constexpr field_label LABEL = DIAGNOSTIC_FIELD_LABELS[K];
    static_assert(LABEL.length < 8);
    std::memcpy(out, LABEL.text, 8);
    return out + LABEL.length;
}

// The most bytes the fields take: four values, each after a label stored
// whole, and the line end.  They are written into this much room at least,
// and bytes after their end, inside it, may be overwritten.
inline constexpr std::size_t DIAGNOSTIC_FIELDS_ROOM = 4 * (8 + DECIMAL_INT32_BYTES) + 1;

// A vector path's fields of r at out, which has DIAGNOSTIC_FIELDS_ROOM
// bytes, and their end; or nullptr, with nothing written, when a field has
// nine digits or more: the scalar formatter writes that line.
using record_fields_function = char* (*)(char* out, const record& r);
