// The four fields of a diagnostic line, converted at once through the
// vector layer: written once, and compiled once per layer beside the
// scanner's kernel (record_scanner_kernel.h), whose includer includes this
// file too, inside the same namespace and region of target code, after
// conversion/diagnostic_fields.h (the labels) and table/decimal_text.h; so
// it includes nothing and has no include guard.  The scalar formatter in
// message_buffer.cpp is the reference.
//
// The layer's digit_lanes_of_magnitudes gives each field's eight digits,
// leading zeros kept, in a 64-bit lane, the first digit in the lowest byte:
//
//     y = -4711        lane    '0' '0' '0' '0' '4' '7' '1' '1'
//     leading zeros            four, the bytes that are '0' below the first digit
//     shifted down 32 bits     '4' '7' '1' '1' ...
//
// Each field is then its label, a '-' stored always and kept when the
// value is negative, and its lane shifted by its leading zeros and stored
// whole, the next field writing over what lies past its end.  The leading
// zeros are counted in the lane itself: its bytes less '0' are the digits'
// values, whose lowest non-zero byte is the first digit.  A field of nine
// digits or more (|v| >= 10^8, rare) leaves the line to the scalar
// formatter.

// One field: the '-' of a negative value, then its digits, the lane's
// eight without their leading zeros (zero keeps its one).
inline char* append_field_digits(char* out, std::int32_t value, std::uint64_t lane)
{
    *out = '-';
    out += value < 0;
    // '0' is 0x30 in each byte; no byte of a digit is below it, so no
    // subtraction borrows from the next byte.
    const int zeros = std::min(std::countr_zero(lane - 0x30303030'30303030ULL) / 8, 7);
    store_little_endian(out, lane >> (8 * zeros));
    return out + 8 - zeros;
}

// As diagnostic_fields.h says: "   a:%d, b:%d, x:%d, y:%d\n" of r at out,
// or nullptr, with nothing written, when a field has nine digits or more.
char* append_record_fields(char* out, const record& r)
{
    // A copy: the stores into out could alias r, as far as the compiler
    // knows, and would make it read the fields again after each.
    const record fields = r;
    // |v| <= 10^8 - 1 exactly when v + 10^8 - 1, wrapping, is at most
    // 2 (10^8 - 1).
    constexpr std::uint32_t LARGEST = 99999999;
    const auto beyond = [](std::int32_t v) { return static_cast<std::uint32_t>(v) + LARGEST > 2 * LARGEST; };
    if (beyond(fields.a) | beyond(fields.b) | beyond(fields.x) | beyond(fields.y))
        return nullptr;
    static_assert(sizeof(record) == 4 * sizeof(std::int32_t), "the four fields in a row");
    const vector digits = digit_lanes_of_magnitudes(&r.a);
    out = append_field_label<5>(out, A_LABEL);
    out = append_field_digits(out, fields.a, lane_word<0>(digits));
    out = append_field_label<4>(out, B_LABEL);
    out = append_field_digits(out, fields.b, lane_word<1>(digits));
    out = append_field_label<4>(out, X_LABEL);
    out = append_field_digits(out, fields.x, lane_word<2>(digits));
    out = append_field_label<4>(out, Y_LABEL);
    out = append_field_digits(out, fields.y, lane_word<3>(digits));
    *out++ = '\n';
    return out;
}
