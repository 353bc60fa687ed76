// The vector layer for x86-64 with AVX2: the operations that
// the kernels are written against, on one 256-bit register.
// Included by vector_avx2.cpp alone, inside its namespace and its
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

#include "vector/vector_layer_digits_256.h"

inline vector digit_texts_of_magnitudes(const std::int32_t* values, std::uint32_t& counts)
{
    return four_digit_texts_of_magnitudes(values, counts);
}

template <int LANE>
inline std::uint64_t lane_word(vector lanes)
{
    return static_cast<std::uint64_t>(_mm256_extract_epi64(lanes, LANE));
}

#include "vector/vector_layer_positions_by_bit.h"
