// The four fields of a diagnostic line, converted at once through the
// vector layer: written once, and compiled once per layer beside the
// reading ahead (read_ahead_kernel.h), inside the namespace and target
// region of an instruction set's file, after kernel_context.h; so it
// includes nothing and has no include guard.  The labels and the line end
// are the messages' (messages/diagnostic_line.h); the scalar formatter in
// messages/message_buffer.cpp is the reference.
//
// The layer's digit_texts_of_magnitudes gives each field's text, its
// digits without leading zeros, in a 64-bit lane, the first digit in the
// lowest byte, and the four lengths in the bytes of a word:
//
//     r = {130, -4711, 0, 90210}
//     lanes      '1' '3' '0' | '4' '7' '1' '1' | '0' | '9' '0' '2' '1' '0'
//     lengths    3 4 1 5
//
// Each field is then its label (diagnostic_line.h), a '-' stored
// always and kept when the value is negative, and its lane stored whole,
// the next field writing over what lies past its end.  A field of nine digits or more
// (|v| >= 10^8, rare) leaves the line to the scalar formatter.

// One field: the '-' of a negative value, then its text.
inline char* append_field_text(char* out, std::int32_t value, std::uint64_t text, std::uint32_t length)
{
    *out = '-';
    out += value < 0;
    store_little_endian(out, text);
    return out + length;
}

// As diagnostic_line.h says of record_fields_function.
char* append_record_fields(char* out, const record& r)
{
    // A copy: the stores into out could alias r, as far as the compiler
    // knows, and would make it read the fields again after each.
    const record fields = r;
    // |v| <= 10^8 - 1 exactly when v + 10^8 - 1, wrapping, is at most
    // 2 (10^8 - 1).
    constexpr std::uint32_t LARGEST = 99999999;
    // As 0 or 1, joined with | rather than ||: no branch on each field.
    const auto beyond = [](std::int32_t v) { return unsigned{static_cast<std::uint32_t>(v) + LARGEST > 2 * LARGEST}; };
    if (beyond(fields.a) | beyond(fields.b) | beyond(fields.x) | beyond(fields.y))
        return nullptr;
    static_assert(sizeof(record) == 4 * sizeof(std::int32_t), "the four fields in a row");
    std::uint32_t lengths;
    const vector texts = digit_texts_of_magnitudes(&r.a, lengths);
    out = append_field_label<0>(out);
    out = append_field_text(out, fields.a, lane_word<0>(texts), lengths & 0xFF);
    out = append_field_label<1>(out);
    out = append_field_text(out, fields.b, lane_word<1>(texts), (lengths >> 8) & 0xFF);
    out = append_field_label<2>(out);
    out = append_field_text(out, fields.x, lane_word<2>(texts), (lengths >> 16) & 0xFF);
    out = append_field_label<3>(out);
    out = append_field_text(out, fields.y, lane_word<3>(texts), lengths >> 24);
    *out++ = DIAGNOSTIC_LINE_END;
    return out;
}
