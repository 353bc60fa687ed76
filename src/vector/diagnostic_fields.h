#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ground/decimal_text.h"
#include "ground/record.h"

// The four fields of a diagnostic line, written after its index: each
// field's label, then its value as "%d" writes it, and a last byte.  The
// words are the messages' (messages/messages.h), handed to the formatter
// as data.  The scalar formatter (messages/message_buffer.cpp) writes any
// record and is the reference; a vector path converts the four fields at
// once, by the method of diagnostic_fields_kernel.h.

// Each label in the eight bytes stored at once (a store of a word costs
// less than one of five bytes), of which the first length[k] are the
// label; and the byte after the last field.
struct field_labels {
    std::array<std::array<char, 8>, 4> text;
    std::array<std::uint8_t, 4> length; // each below 8
    char end;
};

// The most bytes the fields take: four values, each after a label stored
// whole, and the last byte.  They are written into this much room at
// least, and bytes after their end, inside it, may be overwritten.
inline constexpr std::size_t DIAGNOSTIC_FIELDS_ROOM = 4 * (8 + DECIMAL_INT32_BYTES) + 1;

// Field k's label at out; returns where its value goes.
inline char* append_field_label(char* out, const field_labels& labels, std::size_t k)
{
    std::memcpy(out, labels.text[k].data(), 8);
    return out + labels.length[k];
}

// A vector path's fields of r at out, which has DIAGNOSTIC_FIELDS_ROOM
// bytes, and their end; or nullptr, with nothing written, when a field has
// nine digits or more: the scalar formatter writes that line.
using record_fields_function = char* (*)(char* out, const record& r, const field_labels& labels);
