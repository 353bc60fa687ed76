// The vector layer for x86-64 with AVX2: the operations that
// record_scanner_kernel.h is written against, on one 256-bit register.
// Included by record_scanner_avx2.cpp alone, inside its namespace and its
// region of AVX2 code, after <immintrin.h> and <cstring>.  What each
// operation does is said in vector_layer_neon.h; this one says only how.

// 32 bytes, or four 64-bit lanes; marks are vectors of all-ones or zero
// bytes (lanes).
using vector = __m256i;
using byte_marks = __m256i;
using lane_marks = __m256i;
constexpr std::size_t VECTOR_BYTES = 32;

inline vector load_bytes(const unsigned char* bytes)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

inline void store_bytes(unsigned char* out, vector bytes)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
}

inline vector load_lanes(const unsigned char* text, const std::uint32_t* offsets, std::uint32_t back)
{
    long long words[4];
    for (std::size_t k = 0; k < 4; ++k)
        std::memcpy(&words[k], text + offsets[k] - back, 8);
    return _mm256_set_epi64x(words[3], words[2], words[1], words[0]);
}

inline vector repeat_byte(unsigned char byte)
{
    return _mm256_set1_epi8(static_cast<char>(byte));
}

inline vector repeat_lane(std::uint64_t lane)
{
    return _mm256_set1_epi64x(static_cast<long long>(lane));
}

inline byte_marks bytes_equal(vector bytes, unsigned char byte)
{
    return _mm256_cmpeq_epi8(bytes, repeat_byte(byte));
}

// AVX2 compares bytes as signed only: below limit, unsigned, is
// min(c, limit - 1) == c, and at least limit is max(c, limit) == c.
inline byte_marks bytes_below(vector bytes, unsigned char limit)
{
    return _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, repeat_byte(static_cast<unsigned char>(limit - 1))), bytes);
}

inline byte_marks bytes_at_least(vector bytes, unsigned char limit)
{
    return _mm256_cmpeq_epi8(_mm256_max_epu8(bytes, repeat_byte(limit)), bytes);
}

inline byte_marks marks_or(byte_marks l, byte_marks r)
{
    return _mm256_or_si256(l, r);
}

inline std::uint64_t byte_bits(byte_marks marks)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(marks));
}

inline vector marked_bytes(byte_marks marks)
{
    return marks;
}

inline vector subtract_bytes(vector bytes, unsigned char byte)
{
    return _mm256_sub_epi8(bytes, repeat_byte(byte));
}

inline vector bits_or(vector l, vector r)
{
    return _mm256_or_si256(l, r);
}

inline vector bits_and(vector l, vector r)
{
    return _mm256_and_si256(l, r);
}

inline vector bits_and_not(vector l, vector r)
{
    return _mm256_andnot_si256(r, l);
}

template <int BITS>
inline vector lanes_shifted_down(vector lanes)
{
    return _mm256_srli_epi64(lanes, BITS);
}

inline vector add_lanes(vector l, vector r)
{
    return _mm256_add_epi64(l, r);
}

inline lane_marks lanes_zero(vector lanes)
{
    return _mm256_cmpeq_epi64(lanes, _mm256_setzero_si256());
}

inline lane_marks lanes_not_zero(vector lanes)
{
    return _mm256_xor_si256(lanes_zero(lanes), _mm256_set1_epi8(-1));
}

inline lane_marks lane_marks_or(lane_marks l, lane_marks r)
{
    return _mm256_or_si256(l, r);
}

inline unsigned lane_bits(lane_marks marks)
{
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(marks)));
}

// (v ^ m) - m: -v where m is all ones, v where it is zero.
inline vector negated_lanes(vector lanes, lane_marks negate)
{
    return _mm256_sub_epi64(_mm256_xor_si256(lanes, negate), negate);
}

// Pairs of digits (bytes weigh 10 and 1), pairs of pairs (16-bit words
// weigh 100 and 1), then the lane's two halves (10000 and 1).
inline vector value_of_digit_lanes(vector digits)
{
    const vector pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
    const vector quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    return _mm256_add_epi64(_mm256_mul_epu32(quads, _mm256_set1_epi64x(10000)), _mm256_srli_epi64(quads, 32));
}

inline vector join_high_and_low(vector high, vector low)
{
    return _mm256_add_epi64(low, _mm256_mul_epu32(high, _mm256_set1_epi64x(100000000)));
}

inline void store_low_halves(unsigned char* out, vector lanes)
{
    const vector packed = _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
}

#include "scanner/vector_layer_digits_256.h"

inline vector digit_texts_of_magnitudes(const std::int32_t* values, std::uint32_t& counts)
{
    return four_digit_texts_of_magnitudes(values, counts);
}

template <int LANE>
inline std::uint64_t lane_word(vector lanes)
{
    return static_cast<std::uint64_t>(_mm256_extract_epi64(lanes, LANE));
}


// The records' stores: 32-bit words, eight records a step; marks are
// vectors of all-ones or zero words.
using word_marks = __m256i;
struct record_words {
    vector a, b, x, y;
};

// Records k and k + 4 in the two halves of register k, then the 4 x 4
// transpose of each half: a, b, x and y of the eight in word order.  Fewer
// than eight are copied first beside zeros, so that only they are read.
inline record_words load_record_words(const record* records, std::size_t count)
{
    std::array<record, 8> padded{};
    if (count < 8) {
        std::copy(records, records + count, padded.begin());
        records = padded.data();
    }
    const auto half = [&](std::size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(records + k)); };
    const vector r0 = _mm256_set_m128i(half(4), half(0));
    const vector r1 = _mm256_set_m128i(half(5), half(1));
    const vector r2 = _mm256_set_m128i(half(6), half(2));
    const vector r3 = _mm256_set_m128i(half(7), half(3));
    const vector ab01 = _mm256_unpacklo_epi32(r0, r1); // a0 a1 b0 b1
    const vector ab23 = _mm256_unpacklo_epi32(r2, r3);
    const vector xy01 = _mm256_unpackhi_epi32(r0, r1);
    const vector xy23 = _mm256_unpackhi_epi32(r2, r3);
    return {_mm256_unpacklo_epi64(ab01, ab23), _mm256_unpackhi_epi64(ab01, ab23), _mm256_unpacklo_epi64(xy01, xy23),
            _mm256_unpackhi_epi64(xy01, xy23)};
}

inline vector repeat_word(std::uint32_t word)
{
    return _mm256_set1_epi32(static_cast<int>(word));
}

inline vector add_words(vector l, vector r)
{
    return _mm256_add_epi32(l, r);
}

inline vector subtract_words(vector l, vector r)
{
    return _mm256_sub_epi32(l, r);
}

inline vector multiply_words(vector l, vector r)
{
    return _mm256_mullo_epi32(l, r);
}

inline vector bits_xor(vector l, vector r)
{
    return _mm256_xor_si256(l, r);
}

// AVX2 compares words as signed only: with the top bits flipped, the
// signed order is the unsigned one.
inline word_marks words_below(vector l, vector r)
{
    const vector top = _mm256_set1_epi32(INT32_MIN);
    return _mm256_cmpgt_epi32(_mm256_xor_si256(r, top), _mm256_xor_si256(l, top));
}

inline word_marks words_greater(vector l, vector r)
{
    return _mm256_cmpgt_epi32(l, r);
}

inline word_marks words_not_zero(vector words)
{
    return _mm256_xor_si256(_mm256_cmpeq_epi32(words, _mm256_setzero_si256()), _mm256_set1_epi8(-1));
}

inline word_marks word_marks_and(word_marks l, word_marks r)
{
    return _mm256_and_si256(l, r);
}

inline vector marked_words(word_marks marks)
{
    return marks;
}

inline unsigned word_bits(word_marks marks)
{
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(marks)));
}

// No scatter: the kept words one at a time, in order.
inline void store_words_at(std::int32_t* base, vector places, vector values, word_marks keep)
{
    alignas(32) std::int32_t place[8];
    alignas(32) std::int32_t value[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(place), places);
    _mm256_store_si256(reinterpret_cast<__m256i*>(value), values);
    for (unsigned kept = word_bits(keep); kept != 0; kept &= kept - 1) {
        const int k = std::countr_zero(kept);
        base[place[k]] = value[k];
    }
}

#include "scanner/vector_layer_positions_by_bit.h"
