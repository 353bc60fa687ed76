#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "ground/byte_order.h"

// Integers in the text "%d" (and "%lld") gives them: a '-' for negative
// values, then the digits without leading zeros; "0" for zero.
//
// The number of digits is known before the first one is written, so the
// digits go straight into their places.  Two ways, with the same bytes:
//
// - append_decimal: from the right, two digits at a time from a table of the
//   hundred pairs "00" to "99", half the divisions of one digit at a time.
//   Its loop runs once per pair, so it is quickest where the widths repeat
//   (the fields of diagnostic lines, a table of fill values).
// - append_decimal_branch_free: all eight low digits at once in the bytes of
//   one 64-bit word, the same work for every value.  Values of varying
//   widths make the loop's exit a guess that fails about once a value, and
//   each miss costs more than the fixed work; a full table is such a mix.

// The longest texts: "-2147483648" and "-9223372036854775808".
inline constexpr std::size_t DECIMAL_INT32_BYTES = 11;
inline constexpr std::size_t DECIMAL_INT64_BYTES = 20;

inline constexpr std::array<char, 200> DECIMAL_PAIRS = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

inline constexpr std::array<std::uint64_t, 20> POWERS_OF_TEN = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (auto& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// Digits of value, 1 for zero.  floor(bit_width * 1233 / 4096) equals
// floor(bit_width * log10(2)) for every width up to 64, which is one less
// than the digit count or the count itself; one comparison with the power
// of ten decides.  value | 1 has the digits of value (one more than an even
// value above zero is never a power of ten) and gives zero its one digit.
inline int decimal_digits(std::uint64_t value)
{
    value |= 1;
    const int guess = (std::bit_width(value) * 1233) >> 12;
    return guess + static_cast<int>(value >= POWERS_OF_TEN[static_cast<std::size_t>(guess)]);
}

// Writes the digits of value so that they end just before end.
template <typename unsigned_type>
inline void put_decimal_digits(char* end, unsigned_type value)
{
    while (value >= 100) {
        const auto pair = static_cast<std::size_t>(value % 100);
        value /= 100;
        end -= 2;
        std::memcpy(end, &DECIMAL_PAIRS[2 * pair], 2);
    }
    if (value >= 10) {
        std::memcpy(end - 2, &DECIMAL_PAIRS[2 * static_cast<std::size_t>(value)], 2);
    } else {
        end[-1] = static_cast<char>('0' + value);
    }
}

// The sign of value at out, stepping past it when value is negative, and
// the magnitude.  The '-' is written either way and kept only for a negative
// value; the magnitude in unsigned arithmetic is right for the most negative
// value too.
template <typename signed_type>
inline std::make_unsigned_t<signed_type> put_sign(char*& out, signed_type value)
{
    using unsigned_type = std::make_unsigned_t<signed_type>;
    *out = '-';
    out += value < 0;
    return value < 0 ? unsigned_type{0} - static_cast<unsigned_type>(value) : static_cast<unsigned_type>(value);
}

// Copies text to out and returns its end.
inline char* append_text(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Writes value as "%d" does from out on and returns the end of the text:
// at most DECIMAL_INT32_BYTES bytes.
inline char* append_decimal(char* out, std::int32_t value)
{
    const std::uint32_t magnitude = put_sign(out, value);
    char* const end = out + decimal_digits(magnitude);
    put_decimal_digits(end, magnitude);
    return end;
}

// The same for 64 bits ("%lld"): at most DECIMAL_INT64_BYTES bytes.  The
// index of diagnostic lines grows by one or a few a line, so its width
// seldom changes and the loop is the quick way.
inline char* append_decimal(char* out, std::int64_t value)
{
    const std::uint64_t magnitude = put_sign(out, value);
    char* const end = out + decimal_digits(magnitude);
    put_decimal_digits(end, magnitude);
    return end;
}

// The eight decimal digits of value (below 10^8, leading zeros kept) as the
// numbers 0 to 9 in the eight bytes of a word, the first digit in the lowest
// byte, which store_little_endian puts first in memory.  Each
// step splits every lane of the word in two by one multiplication, a shift
// and a mask, with fixed-point reciprocals exact for the lanes' ranges:
//
//   12345678                      one number below 10^8
//   1234 | 5678                   /10^4 and %10^4, 32-bit lanes
//   12 | 34 | 56 | 78             /100: (n * 10486) >> 20 is n / 100 for n < 10^4
//   1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 /10: (n * 103) >> 10 is n / 10 for n < 100
//
// Each split puts the quotient in the lower, earlier half of the lane and
// the remainder (n - divisor * quotient) in the upper half.
inline std::uint64_t eight_digit_lanes(std::uint32_t value)
{
    const std::uint64_t ten_thousands = value / 10000 | std::uint64_t{value % 10000} << 32;
    const std::uint64_t hundreds_high = ((ten_thousands * 10486) >> 20) & 0x0000007F'0000007FULL;
    const std::uint64_t hundreds = hundreds_high | (ten_thousands - 100 * hundreds_high) << 16;
    const std::uint64_t tens_high = ((hundreds * 103) >> 10) & 0x000F000F'000F000FULL;
    return tens_high | (hundreds - 10 * tens_high) << 8;
}

// Writes value as "%d" does, like append_decimal, without a branch on its
// width.  Up to ten digits: the two above 10^8 from the pair table, the
// eight below from eight_digit_lanes.  Both are stored whole and in a fixed
// place, shifted so that the leading zeros fall off: bytes past the end of
// the text may be overwritten, never past out + DECIMAL_INT32_BYTES.
inline char* append_decimal_branch_free(char* out, std::int32_t value)
{
    const std::uint32_t magnitude = put_sign(out, value);
    const int digits = decimal_digits(magnitude);
    // The digits above the low eight (0, 1 or 2), and the leading zeros of
    // the low eight (0 to 7).
    const int high_digits = digits > 8 ? digits - 8 : 0;
    const int low_zeros = digits < 8 ? 8 - digits : 0;
    const std::uint32_t high = magnitude / 100000000;
    std::memcpy(out, &DECIMAL_PAIRS[2 * high + 2 - static_cast<std::uint32_t>(high_digits)], 2);
    // '0' is 0x30 in every byte; the shift drops the leading zeros' bytes.
    const std::uint64_t low =
        (eight_digit_lanes(magnitude % 100000000) + 0x30303030'30303030ULL) >> (8 * low_zeros);
    store_little_endian(out + high_digits, low);
    return out + digits;
}
