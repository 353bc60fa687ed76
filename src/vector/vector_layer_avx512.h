// The vector layer for x86-64 with AVX-512 (F and BW): the operations that
// the kernels are written against, on one 512-bit register,
// with marks in the mask registers.  Included by vector_avx512.cpp
// alone, inside its namespace and its region of AVX-512 code, after
// <immintrin.h> and <cstring>.  What each operation does is said in
// vector_layer_neon.h; this one says only how.

// 64 bytes, or eight 64-bit lanes; a mark is a bit of a mask register.
using vector = __m512i;
using byte_marks = __mmask64;
using lane_marks = __mmask8;
constexpr std::size_t VECTOR_BYTES = 64;

inline vector load_bytes(const unsigned char* bytes)
{
    return _mm512_loadu_si512(bytes);
}

inline void store_bytes(unsigned char* out, vector bytes)
{
    _mm512_storeu_si512(out, bytes);
}

inline vector load_lanes(const unsigned char* text, const std::uint32_t* offsets, std::uint32_t back)
{
    long long words[8];
    for (std::size_t k = 0; k < 8; ++k)
        std::memcpy(&words[k], text + offsets[k] - back, 8);
    return _mm512_set_epi64(words[7], words[6], words[5], words[4], words[3], words[2], words[1], words[0]);
}

inline vector repeat_byte(unsigned char byte)
{
    return _mm512_set1_epi8(static_cast<char>(byte));
}

inline vector repeat_lane(std::uint64_t lane)
{
    return _mm512_set1_epi64(static_cast<long long>(lane));
}

inline byte_marks bytes_equal(vector bytes, unsigned char byte)
{
    return _mm512_cmpeq_epi8_mask(bytes, repeat_byte(byte));
}

inline byte_marks bytes_below(vector bytes, unsigned char limit)
{
    return _mm512_cmplt_epu8_mask(bytes, repeat_byte(limit));
}

inline byte_marks bytes_at_least(vector bytes, unsigned char limit)
{
    return _mm512_cmpge_epu8_mask(bytes, repeat_byte(limit));
}

inline byte_marks marks_or(byte_marks l, byte_marks r)
{
    return l | r;
}

inline std::uint64_t byte_bits(byte_marks marks)
{
    return marks;
}

inline vector marked_bytes(byte_marks marks)
{
    return _mm512_movm_epi8(marks);
}

inline vector subtract_bytes(vector bytes, unsigned char byte)
{
    return _mm512_sub_epi8(bytes, repeat_byte(byte));
}

inline vector bits_or(vector l, vector r)
{
    return _mm512_or_si512(l, r);
}

inline vector bits_and(vector l, vector r)
{
    return _mm512_and_si512(l, r);
}

inline vector bits_and_not(vector l, vector r)
{
    return _mm512_andnot_si512(r, l);
}

template <int BITS>
inline vector lanes_shifted_down(vector lanes)
{
    return _mm512_srli_epi64(lanes, BITS);
}

inline vector add_lanes(vector l, vector r)
{
    return _mm512_add_epi64(l, r);
}

inline lane_marks lanes_zero(vector lanes)
{
    return _mm512_testn_epi64_mask(lanes, lanes);
}

inline lane_marks lanes_not_zero(vector lanes)
{
    return _mm512_test_epi64_mask(lanes, lanes);
}

inline lane_marks lane_marks_or(lane_marks l, lane_marks r)
{
    return static_cast<lane_marks>(l | r);
}

inline unsigned lane_bits(lane_marks marks)
{
    return marks;
}

// 0 - v in the marked lanes, v in the others.
inline vector negated_lanes(vector lanes, lane_marks negate)
{
    return _mm512_mask_sub_epi64(lanes, negate, _mm512_setzero_si512(), lanes);
}

// Pairs of digits (bytes weigh 10 and 1), pairs of pairs (16-bit words
// weigh 100 and 1), then the lane's two halves (10000 and 1).
inline vector value_of_digit_lanes(vector digits)
{
    const vector pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
    const vector quads = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
    return _mm512_add_epi64(_mm512_mul_epu32(quads, _mm512_set1_epi64(10000)), _mm512_srli_epi64(quads, 32));
}

inline vector join_high_and_low(vector high, vector low)
{
    return _mm512_add_epi64(low, _mm512_mul_epu32(high, _mm512_set1_epi64(100000000)));
}

inline void store_low_halves(unsigned char* out, vector lanes)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_cvtepi64_epi32(lanes));
}

// Sixteen 32-bit words: first, first + 1, ... first + 15.
inline vector words_counting_up(std::uint32_t first)
{
    return _mm512_add_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                            _mm512_set1_epi32(static_cast<int>(first)));
}

// The words of bit k set in keep, in order, from word 0 on; zeros above.
inline vector compress_words(vector words, std::uint16_t keep)
{
    return _mm512_maskz_compress_epi32(keep, words);
}

#include "vector/vector_layer_digits_256.h"

// On 256 bits, as on AVX2 (a 512-bit register would cost twice as much for
// lanes that hold nothing); the upper four lanes are zero.
inline vector digit_texts_of_magnitudes(const std::int32_t* values, std::uint32_t& counts)
{
    return _mm512_zextsi256_si512(four_digit_texts_of_magnitudes(values, counts));
}

template <int LANE>
inline std::uint64_t lane_word(vector lanes)
{
    const __m128i quarter = _mm512_extracti32x4_epi32(lanes, LANE / 2);
    return static_cast<std::uint64_t>(_mm_extract_epi64(quarter, LANE % 2));
}

// The records' stores: 32-bit words, sixteen records a step.
using word_marks = __mmask16;
struct record_words {
    vector a, b, x, y;
};

// Four registers of four records each; two two-source permutations of a
// pair gather a (then b) and x (then y) of its eight records, and joining
// the matching halves gives the sixteen in word order.  The masked loads
// read the records given alone.
inline record_words load_record_words(const record* records, std::size_t count)
{
    const auto* words = reinterpret_cast<const std::int32_t*>(records);
    const std::uint64_t taken = count >= 16 ? ~std::uint64_t{0} : (std::uint64_t{1} << (4 * count)) - 1;
    const vector r0 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(taken), words);
    const vector r1 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(taken >> 16), words + 16);
    const vector r2 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(taken >> 32), words + 32);
    const vector r3 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(taken >> 48), words + 48);
    const vector take_ab = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const vector take_xy = _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    const vector ab_low = _mm512_permutex2var_epi32(r0, take_ab, r1);
    const vector xy_low = _mm512_permutex2var_epi32(r0, take_xy, r1);
    const vector ab_high = _mm512_permutex2var_epi32(r2, take_ab, r3);
    const vector xy_high = _mm512_permutex2var_epi32(r2, take_xy, r3);
    // 0x44: the low 256 bits of both; 0xEE: the high 256 bits of both.
    return {_mm512_shuffle_i64x2(ab_low, ab_high, 0x44), _mm512_shuffle_i64x2(ab_low, ab_high, 0xEE),
            _mm512_shuffle_i64x2(xy_low, xy_high, 0x44), _mm512_shuffle_i64x2(xy_low, xy_high, 0xEE)};
}

inline vector repeat_word(std::uint32_t word)
{
    return _mm512_set1_epi32(static_cast<int>(word));
}

inline vector add_words(vector l, vector r)
{
    return _mm512_add_epi32(l, r);
}

inline vector subtract_words(vector l, vector r)
{
    return _mm512_sub_epi32(l, r);
}

inline vector multiply_words(vector l, vector r)
{
    return _mm512_mullo_epi32(l, r);
}

inline vector bits_xor(vector l, vector r)
{
    return _mm512_xor_si512(l, r);
}

inline word_marks words_below(vector l, vector r)
{
    return _mm512_cmplt_epu32_mask(l, r);
}

inline word_marks words_greater(vector l, vector r)
{
    return _mm512_cmpgt_epi32_mask(l, r);
}

inline word_marks words_not_zero(vector words)
{
    return _mm512_test_epi32_mask(words, words);
}

inline word_marks word_marks_and(word_marks l, word_marks r)
{
    return static_cast<word_marks>(l & r);
}

inline vector marked_words(word_marks marks)
{
    return _mm512_maskz_mov_epi32(marks, _mm512_set1_epi32(-1));
}

inline unsigned word_bits(word_marks marks)
{
    return marks;
}

// One masked scatter; where words share a place, it writes them in order
// from the lowest to the highest, so the later record's y stays.
inline void store_words_at(std::int32_t* base, vector places, vector values, word_marks keep)
{
    _mm512_mask_i32scatter_epi32(base, keep, places, values, 4);
}

#include "vector/vector_layer_positions_by_compress.h"
