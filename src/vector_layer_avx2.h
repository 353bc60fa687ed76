// The vector layer for x86-64 with AVX2: the operations that
// record_scanner_kernel.h is written against, on one 256-bit register.
// Included by record_scanner_avx2.cpp alone, inside its namespace and its
// region of AVX2 code, after <immintrin.h> and <cstring>.  What each
// operation does is said in vector_layer_neon.h, the other layer; this one
// says only how.

// 32 bytes, or four 64-bit lanes.
using vector32 = __m256i;

inline vector32 load_bytes(const unsigned char* bytes)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

inline vector32 load_lanes(const unsigned char* lane0, const unsigned char* lane1, const unsigned char* lane2,
                           const unsigned char* lane3)
{
    long long words[4];
    std::memcpy(&words[0], lane0, 8);
    std::memcpy(&words[1], lane1, 8);
    std::memcpy(&words[2], lane2, 8);
    std::memcpy(&words[3], lane3, 8);
    return _mm256_set_epi64x(words[3], words[2], words[1], words[0]);
}

inline vector32 repeat_byte(unsigned char byte)
{
    return _mm256_set1_epi8(static_cast<char>(byte));
}

inline vector32 repeat_lane(std::uint64_t lane)
{
    return _mm256_set1_epi64x(static_cast<long long>(lane));
}

inline vector32 bytes_equal(vector32 bytes, unsigned char byte)
{
    return _mm256_cmpeq_epi8(bytes, repeat_byte(byte));
}

// AVX2 compares bytes as signed only: below limit, unsigned, is
// min(c, limit - 1) == c.
inline vector32 bytes_below(vector32 bytes, unsigned char limit)
{
    return _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, repeat_byte(static_cast<unsigned char>(limit - 1))), bytes);
}

inline vector32 subtract_bytes(vector32 bytes, unsigned char byte)
{
    return _mm256_sub_epi8(bytes, repeat_byte(byte));
}

inline vector32 bits_or(vector32 l, vector32 r)
{
    return _mm256_or_si256(l, r);
}

inline vector32 bits_and(vector32 l, vector32 r)
{
    return _mm256_and_si256(l, r);
}

inline vector32 bits_and_not(vector32 l, vector32 r)
{
    return _mm256_andnot_si256(r, l);
}

inline vector32 bits_xor(vector32 l, vector32 r)
{
    return _mm256_xor_si256(l, r);
}

inline std::uint32_t byte_bits(vector32 marks)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(marks));
}

template <int BITS>
inline vector32 lanes_shifted_down(vector32 lanes)
{
    return _mm256_srli_epi64(lanes, BITS);
}

inline vector32 add_lanes(vector32 l, vector32 r)
{
    return _mm256_add_epi64(l, r);
}

inline vector32 subtract_lanes(vector32 l, vector32 r)
{
    return _mm256_sub_epi64(l, r);
}

inline vector32 lanes_not_zero(vector32 lanes)
{
    return _mm256_xor_si256(_mm256_cmpeq_epi64(lanes, _mm256_setzero_si256()), _mm256_set1_epi8(-1));
}

inline unsigned lane_bits(vector32 marks)
{
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(marks)));
}

// Pairs of digits (bytes weigh 10 and 1), pairs of pairs (16-bit words
// weigh 100 and 1), then the lane's two halves (10000 and 1).
inline vector32 value_of_digit_lanes(vector32 digits)
{
    const vector32 pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
    const vector32 quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    return _mm256_add_epi64(_mm256_mul_epu32(quads, _mm256_set1_epi64x(10000)), _mm256_srli_epi64(quads, 32));
}

inline vector32 join_high_and_low(vector32 high, vector32 low)
{
    return _mm256_add_epi64(low, _mm256_mul_epu32(high, _mm256_set1_epi64x(100000000)));
}

inline void store_low_halves(unsigned char* out, vector32 lanes)
{
    const vector32 packed = _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
}
