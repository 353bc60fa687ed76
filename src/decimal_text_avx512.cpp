#include "decimal_text_vector.h"

#include "processor_features.h"
#include "vector_intrinsics.h"

#include <array>
#include <cstring>

// The AVX-512 formatter
// =====================
//
// Four 32-bit values are written at once, each in a 128-bit lane of one
// 512-bit register, sixteen bytes a value.  Only the functions marked
// AVX512 carry vector instructions, so that nothing the scalar path shares
// can fault on another processor.
//
// 1. Digits.  Each lane takes the magnitude |v| (unsigned, so that
//    -2147483648 has its own) and splits it, with multiplications by
//    fixed-point reciprocals exact for the ranges below, into the 16-bit
//    words of the lane:
//
//      |v| = 1234567890                 at most 2^31, ten digits at most
//      12 | 34567890                    /10^8, %10^8   (64-bit lanes)
//      12 | 3456 | 7890                 /10^4, %10^4   (64-bit lanes)
//      dwords  0 | 12 | 3456 | 7890     placed in the lane's four dwords
//      words   0 0 | 0 12 | 34 56 | 78 90            /100 in each dword
//      bytes   00 00 | 00 12 | 34 56 | 78 90 + '0'   /10 in each word
//
//    Each split leaves the quotient in the lower, earlier half and the
//    remainder in the upper half, so the bytes are the digits in the order
//    of the text: bytes 6 to 15 hold the ten digits, bytes 0 to 5 zeros.
//
// 2. The length, apart and at the same time, so that placing the text
//    need not wait for the digits to be looked at.  A value of b bits
//    (b = 32 - lzcnt |v|) has as many digits as 2^(b - 1), or one more
//    once it reaches the next power of ten; two 32-entry tables, indexed
//    by b (b = 32, only 2^31 itself, takes the row of b = 31), give both:
//
//      |v| = 1234567        b = 21, 2^20 = 1048576
//      digits of 2^20       7, next power 10^7 = 10000000
//      |v| < 10^7           7 digits
//
//    A negative value's text is one byte longer.
//
// 3. Into place.  The 16 - length bytes in front of each lane's text are
//    shifted out by one byte shuffle, the first byte of a negative value's
//    text (a '0' in front of its digits) becomes '-', and each lane is
//    stored whole, 16 bytes, where its text belongs; the next text
//    overwrites what lies past its end.

#define AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512cd")))

namespace {

// Four values' texts, the lanes shifted so that each text starts at the
// lane's first byte, and their lengths, one a byte.
struct four_texts {
    __m512i lanes;
    std::uint32_t lengths;
};

// Bit 0 of each 16-bit lane: the first byte of each value's text.
constexpr std::uint64_t LANE_FIRST_BYTES = 0x0001'0001'0001'0001ULL;

// By the bit length b of |v| (0 to 31, see the method above): the digits
// of the least value of b bits (zero has one), and the power of ten from
// which a value of b bits has one digit more (none past 32 bits: all ones).
struct length_tables {
    std::array<std::uint32_t, 32> digits;
    std::array<std::uint32_t, 32> next_power;
};

constexpr length_tables LENGTH_TABLES = [] {
    length_tables tables{};
    for (std::uint32_t b = 0; b < 32; ++b) {
        const std::uint64_t least = b == 0 ? 0 : std::uint64_t{1} << (b - 1);
        std::uint32_t digits = 1;
        std::uint64_t power = 10;
        for (; least >= power; power *= 10)
            ++digits;
        tables.digits[b] = digits;
        tables.next_power[b] = power > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<std::uint32_t>(power);
    }
    return tables;
}();

// The number of decimal digits of each of four magnitudes (unsigned).
AVX512 inline __m128i digit_counts(__m128i magnitudes)
{
    const __m128i bits = _mm_min_epu32(_mm_sub_epi32(_mm_set1_epi32(32), _mm_lzcnt_epi32(magnitudes)),
                                       _mm_set1_epi32(31));
    const __m512i row = _mm512_castsi128_si512(bits);
    const __m128i least_digits = _mm512_castsi512_si128(_mm512_permutex2var_epi32(
        _mm512_loadu_si512(LENGTH_TABLES.digits.data()), row, _mm512_loadu_si512(LENGTH_TABLES.digits.data() + 16)));
    const __m128i next_power = _mm512_castsi512_si128(
        _mm512_permutex2var_epi32(_mm512_loadu_si512(LENGTH_TABLES.next_power.data()), row,
                                  _mm512_loadu_si512(LENGTH_TABLES.next_power.data() + 16)));
    return _mm_mask_add_epi32(least_digits, _mm_cmpge_epu32_mask(magnitudes, next_power), least_digits,
                              _mm_set1_epi32(1));
}

// Four counts below 256 as the bytes of one word, count k in byte k.
AVX512 inline std::uint32_t counts_as_bytes(__m128i counts)
{
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_cvtepi32_epi8(counts)));
}

// Reciprocals exact for every value of the range (checked over each range):
// n / 10^8 = (n * 1441151881) >> 57 for n < 2^32;
// n / 10^4 = (n * 3518437209) >> 45 for n < 2^32;
// n / 10^4 = (n * 109951163) >> 40 for n < 10^8;
// n / 100 = ((n * 5243) >> 16) >> 3 for n < 10^4;
// n / 10 = (n * 6554) >> 16 for n < 100.
constexpr long long RECIPROCAL_1E8 = 1441151881;
constexpr long long RECIPROCAL_1E4_WIDE = 3518437209;
constexpr long long RECIPROCAL_1E4 = 109951163;
constexpr int RECIPROCAL_100 = 5243;
constexpr short RECIPROCAL_10 = 6554;

AVX512 inline four_texts format_four(__m128i values)
{
    // Value k in dword 0 and 2 of lane k, zeros in dwords 1 and 3: one
    // zero-extended 64-bit copy in each half of the lane.
    const __m512i spread_index = _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
    const __m512i spread = _mm512_maskz_permutexvar_epi32(0x5555, spread_index, _mm512_castsi128_si512(values));
    const __m512i magnitude = _mm512_abs_epi32(spread);

    // The quotients by 10^8 and by 10^4 are both taken from |v|, so that
    // neither waits for the other: the low eight digits split as
    // (|v| / 10^4 - 10^4 high) and (|v| - 10^4 (|v| / 10^4)).
    const __m512i high = _mm512_srli_epi64(_mm512_mul_epu32(magnitude, _mm512_set1_epi64(RECIPROCAL_1E8)), 57);
    const __m512i ten_thousands =
        _mm512_srli_epi64(_mm512_mul_epu32(magnitude, _mm512_set1_epi64(RECIPROCAL_1E4_WIDE)), 45);
    const __m512i low_high = _mm512_sub_epi64(ten_thousands, _mm512_mul_epu32(high, _mm512_set1_epi64(10000)));
    const __m512i low_low = _mm512_sub_epi64(magnitude, _mm512_mul_epu32(ten_thousands, _mm512_set1_epi64(10000)));
    // The lane's dwords 0 | high | low_high | low_low: the even 64-bit half
    // holds high in its upper dword, the odd half the two parts of low.
    const __m512i parts = _mm512_mask_blend_epi64(0xAA, _mm512_slli_epi64(high, 32),
                                                  _mm512_or_si512(low_high, _mm512_slli_epi64(low_low, 32)));

    // Each dword (below 10^4, upper word zero) into /100 | %100 words.
    const __m512i hundreds = _mm512_srli_epi16(_mm512_mulhi_epu16(parts, _mm512_set1_epi32(RECIPROCAL_100)), 3);
    const __m512i pairs = _mm512_or_si512(
        hundreds, _mm512_slli_epi32(_mm512_sub_epi16(parts, _mm512_mullo_epi16(hundreds, _mm512_set1_epi16(100))), 16));
    // Each word (below 100) into /10 | %10 bytes.
    const __m512i tens = _mm512_mulhi_epu16(pairs, _mm512_set1_epi16(RECIPROCAL_10));
    const __m512i digits = _mm512_add_epi8(
        _mm512_or_si512(tens, _mm512_slli_epi16(_mm512_sub_epi16(pairs, _mm512_mullo_epi16(tens, _mm512_set1_epi16(10))), 8)),
        _mm512_set1_epi8('0'));

    // The lengths, from |v| alone (2^31 as unsigned for -2147483648).
    const __m128i length = _mm_add_epi32(digit_counts(_mm_abs_epi32(values)), _mm_srli_epi32(values, 31));

    // The bytes in front of each lane's text, in every byte of its lane.
    const __m512i in_front = _mm512_permutexvar_epi32(
        spread_index, _mm512_castsi128_si512(_mm_sub_epi32(_mm_set1_epi32(16), length)));
    const __m512i shift = _mm512_shuffle_epi8(in_front, _mm512_setzero_si512());
    // Byte i of a lane takes byte i + shift; past 15 the shuffle wraps
    // (only the low four bits count), bytes past the text that do not matter.
    const __m512i identity = _mm512_set4_epi32(0x0F0E0D0C, 0x0B0A0908, 0x07060504, 0x03020100);
    const __m512i text = _mm512_shuffle_epi8(digits, _mm512_add_epi8(identity, shift));
    // Byte 3 of lane k is the top byte of value k: its sign in every byte.
    const std::uint64_t negative = _mm512_movepi8_mask(_mm512_shuffle_epi8(spread, _mm512_set1_epi8(3)));
    return {_mm512_mask_mov_epi8(text, negative & LANE_FIRST_BYTES, _mm512_set1_epi8('-')),
            counts_as_bytes(length)};
}

AVX512 inline char* store_lane(char* out, __m128i lane, std::uint32_t lengths, int index)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), lane);
    return out + ((lengths >> (8 * index)) & 0xFF);
}

// Stores lane 0 to count - 1 (up to four) of texts, each followed by a ','.
AVX512 inline char* store_values(char* out, const four_texts& texts, std::size_t count)
{
    out = store_lane(out, _mm512_castsi512_si128(texts.lanes), texts.lengths, 0);
    *out++ = ',';
    if (count > 1) {
        out = store_lane(out, _mm512_extracti32x4_epi32(texts.lanes, 1), texts.lengths, 1);
        *out++ = ',';
    }
    if (count > 2) {
        out = store_lane(out, _mm512_extracti32x4_epi32(texts.lanes, 2), texts.lengths, 2);
        *out++ = ',';
    }
    if (count > 3) {
        out = store_lane(out, _mm512_extracti32x4_epi32(texts.lanes, 3), texts.lengths, 3);
        *out++ = ',';
    }
    return out;
}

} // namespace

bool decimal_path_supported(decimal_path path)
{
    switch (path) {
    case DECIMAL_PATH_SCALAR:
        return true;
    case DECIMAL_PATH_AVX512:
        // avx512f also checks that the system saves the 512-bit registers.
        return processor_supports(FEATURE_AVX512F) && processor_supports(FEATURE_AVX512BW) &&
               processor_supports(FEATURE_AVX512VL) && processor_supports(FEATURE_AVX512CD);
    }
    return false;
}

decimal_path fastest_decimal_path()
{
    return decimal_path_supported(DECIMAL_PATH_AVX512) ? DECIMAL_PATH_AVX512 : DECIMAL_PATH_SCALAR;
}

AVX512 char* append_values_avx512(char* out, const std::int32_t* values, std::size_t count)
{
    for (; count >= 4; count -= 4, values += 4)
        out = store_values(out, format_four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values))), 4);
    if (count > 0) {
        // The last one to three values; the masked load reads nothing more.
        const auto present = static_cast<__mmask8>((1U << count) - 1);
        out = store_values(out, format_four(_mm_maskz_loadu_epi32(present, values)), count);
    }
    return out;
}

// The diagnostic lines' fields
// ----------------------------
//
// A line has four values, most of them short, so they take a lighter form
// of the method above: eight digits a value, one 64-bit lane each, in a
// 256-bit register.  A line with a value of nine digits or more goes to the
// scalar path.
//
//      |v| = 1234567                    below 10^8
//      dwords  123 | 4567               /10^4, %10^4
//      words   1 23 | 45 67             /100 in each dword
//      bytes   0 1 2 3 4 5 6 7          /10 in each word: the digits, the
//                                       first in the lowest byte
//
// The leading zeros are the lane's low bytes: a shift right by eight bits
// each, their count taken from the value's bit length as above, drops them,
// and the '-' of a negative value is written in front apart.

namespace {

// Writes a value's '-' when it has one, then its digits, a whole 8-byte
// lane; counts holds the number of digits of value k in byte k.
inline char* store_short(char* out, std::uint64_t digits, unsigned negative, std::uint32_t counts, int lane)
{
    *out = '-';
    out += (negative >> lane) & 1;
    std::memcpy(out, &digits, 8);
    return out + ((counts >> (8 * lane)) & 0xFF);
}

} // namespace

AVX512 char* append_diagnostic_fields_avx512(char* out, const record& r)
{
    static_assert(sizeof(record) == 16, "a, b, x, y: one 128-bit load");
    const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&r));
    const __m128i magnitudes = _mm_abs_epi32(values);
    if (_mm_cmpgt_epu32_mask(magnitudes, _mm_set1_epi32(99999999)) != 0)
        return nullptr;
    // The sign bits of the four values, bit k for value k.
    const auto negative = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(values)));

    const __m256i magnitude = _mm256_cvtepu32_epi64(magnitudes);
    const __m256i high = _mm256_srli_epi64(_mm256_mul_epu32(magnitude, _mm256_set1_epi64x(RECIPROCAL_1E4)), 40);
    const __m256i low = _mm256_sub_epi64(magnitude, _mm256_mul_epu32(high, _mm256_set1_epi64x(10000)));
    const __m256i parts = _mm256_or_si256(high, _mm256_slli_epi64(low, 32));
    const __m256i hundreds = _mm256_srli_epi16(_mm256_mulhi_epu16(parts, _mm256_set1_epi32(RECIPROCAL_100)), 3);
    const __m256i pairs = _mm256_or_si256(
        hundreds, _mm256_slli_epi32(_mm256_sub_epi16(parts, _mm256_mullo_epi16(hundreds, _mm256_set1_epi16(100))), 16));
    const __m256i tens = _mm256_mulhi_epu16(pairs, _mm256_set1_epi16(RECIPROCAL_10));
    const __m256i digits = _mm256_or_si256(
        tens, _mm256_slli_epi16(_mm256_sub_epi16(pairs, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10))), 8));

    const __m128i counts = digit_counts(magnitudes);
    const std::uint32_t digit_bytes = counts_as_bytes(counts);
    // Eight bits for each leading zero: the bits to shift out.
    const __m256i shift = _mm256_slli_epi64(_mm256_cvtepu32_epi64(_mm_sub_epi32(_mm_set1_epi32(8), counts)), 3);
    const __m256i text = _mm256_srlv_epi64(_mm256_add_epi8(digits, _mm256_set1_epi8('0')), shift);
    const __m128i text_ab = _mm256_castsi256_si128(text);
    const __m128i text_xy = _mm256_extracti128_si256(text, 1);

    std::memcpy(out, "   a:", 5);
    out = store_short(out + 5, static_cast<std::uint64_t>(_mm_cvtsi128_si64(text_ab)), negative, digit_bytes, 0);
    std::memcpy(out, ", b:", 4);
    out = store_short(out + 4, static_cast<std::uint64_t>(_mm_extract_epi64(text_ab, 1)), negative, digit_bytes, 1);
    std::memcpy(out, ", x:", 4);
    out = store_short(out + 4, static_cast<std::uint64_t>(_mm_cvtsi128_si64(text_xy)), negative, digit_bytes, 2);
    std::memcpy(out, ", y:", 4);
    out = store_short(out + 4, static_cast<std::uint64_t>(_mm_extract_epi64(text_xy, 1)), negative, digit_bytes, 3);
    *out++ = '\n';
    return out;
}
