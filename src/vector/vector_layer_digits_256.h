// The texts of a record's four magnitudes in the four 64-bit lanes of a
// 256-bit register, for the AVX2 layer's digit_texts_of_magnitudes and the
// AVX-512 one's (which would spend twice as much on a 512-bit register
// for lanes that hold nothing).  Included by those layers, inside their
// namespace and region of target code; no include guard.
//
// The magnitudes (each below 10^8) widened to 64-bit lanes, each split by
// multiplications by reciprocals exact for its range: /10^4
// ((m * 109951163) >> 40, m < 10^8) into the lane's two halves, /100
// (((n * 5243) >> 16) >> 3, n < 10^4) into its words, /10
// ((n * 6554) >> 16, n < 100) into its bytes; each quotient stays in the
// lower, earlier part, the remainder goes to the upper.  The eight digits,
// leading zeros kept, are then shifted down by the leading zeros' bytes.
// The digits' count, apart and at the same time from the magnitudes
// alone: one, and one more for each of 10, 100, ... 10^7 a magnitude
// reaches.
inline __m256i four_digit_texts_of_magnitudes(const std::int32_t* values, std::uint32_t& counts)
{
    const __m128i magnitudes = _mm_abs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values)));
    __m128i count = _mm_set1_epi32(1);
    for (int power = 10; power <= 10000000; power *= 10)
        count = _mm_sub_epi32(count, _mm_cmpgt_epi32(magnitudes, _mm_set1_epi32(power - 1)));
    const __m256i wide = _mm256_cvtepu32_epi64(magnitudes);
    const __m256i high = _mm256_srli_epi64(_mm256_mul_epu32(wide, _mm256_set1_epi64x(109951163)), 40);
    const __m256i low = _mm256_sub_epi64(wide, _mm256_mul_epu32(high, _mm256_set1_epi64x(10000)));
    const __m256i halves = _mm256_or_si256(high, _mm256_slli_epi64(low, 32));
    const __m256i hundreds = _mm256_srli_epi16(_mm256_mulhi_epu16(halves, _mm256_set1_epi32(5243)), 3);
    const __m256i pairs = _mm256_or_si256(
        hundreds, _mm256_slli_epi32(_mm256_sub_epi16(halves, _mm256_mullo_epi16(hundreds, _mm256_set1_epi16(100))), 16));
    const __m256i tens = _mm256_mulhi_epu16(pairs, _mm256_set1_epi16(6554));
    const __m256i digits = _mm256_or_si256(
        tens, _mm256_slli_epi16(_mm256_sub_epi16(pairs, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10))), 8));
    // Eight bits for each leading zero.
    const __m256i shift = _mm256_cvtepu32_epi64(_mm_slli_epi32(_mm_sub_epi32(_mm_set1_epi32(8), count), 3));
    // Byte 0 of each 32-bit count, in bytes 0 to 3.
    counts = static_cast<std::uint32_t>(
        _mm_cvtsi128_si32(_mm_shuffle_epi8(count, _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1))));
    return _mm256_srlv_epi64(_mm256_add_epi8(digits, _mm256_set1_epi8('0')), shift);
}
