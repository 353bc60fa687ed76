#include "record_scanner_vector.h"

#include "processor_features.h"
#include "vector_intrinsics.h"

#include <algorithm>
#include <bit>
#include <cstdint>

// The AVX2 path of the record scanner: the method of the AVX-512 path
// (record_scanner_avx512.cpp, which draws it out), in 256-bit registers
// for processors without AVX-512.  What differs:
//
// - A 64-byte block is classified as two halves of 32 bytes, each mask
//   taken out of a register by movemask.  AVX2 compares bytes as signed
//   only, so "c - '0' is at most 9, unsigned" is min(c - '0', 9) == c - '0'.
// - AVX2 has no compress: the positions of the ends are taken out of the
//   mask one lowest bit at a time, four per loop step whatever the count
//   (one branch per four numbers; the room after the batch takes the extra
//   writes).
// - Pass 2 converts four numbers a step, one 64-bit lane each, and forms
//   the sign by (m ^ s) - s with s all ones for a negative lane.  The
//   windows, and for numbers of eight digits or more the eight bytes
//   before them, are loaded one at a time.
//
// Only the functions marked AVX2 carry vector instructions.

namespace {

#define AVX2 __attribute__((target("avx2,bmi,popcnt")))

constexpr std::size_t BLOCK_BYTES = 64;
constexpr std::size_t HALF_BYTES = 32;

// As on the AVX-512 path: the numbers of a batch, and room past them for
// the ends of one last block (up to 32) and the extra writes (up to 3).
constexpr std::size_t BATCH_NUMBERS = 4 * SCAN_BATCH_RECORDS;
constexpr std::size_t END_ROOM = BATCH_NUMBERS + BLOCK_BYTES / 2 + 4;

// A number's window: its last digit and the seven bytes before.
constexpr std::size_t WINDOW_BYTES = 8;

static_assert(sizeof(record) == 4 * sizeof(std::int32_t));

AVX2 __m256i repeat_byte(char c)
{
    return _mm256_set1_epi8(c);
}

// 0xFF in each byte that is at most limit, as unsigned bytes.
AVX2 __m256i at_most(__m256i bytes, char limit)
{
    return _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, repeat_byte(limit)), bytes);
}

// Bit i: the top bit of byte i.
AVX2 std::uint64_t byte_bits(__m256i bytes)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
}

struct half_classes {
    std::uint64_t digit;
    std::uint64_t sign;
    std::uint64_t valid; // digit, sign or white space
};

AVX2 half_classes classify(const unsigned char* text)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
    const __m256i digit = at_most(_mm256_sub_epi8(bytes, repeat_byte('0')), 9);
    const __m256i sign = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, repeat_byte('-')),
                                         _mm256_cmpeq_epi8(bytes, repeat_byte('+')));
    // \t, \n, \v, \f and \r are the five codes 9 to 13.
    const __m256i space = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, repeat_byte(' ')),
                                          at_most(_mm256_sub_epi8(bytes, repeat_byte('\t')), 4));
    return {byte_bits(digit), byte_bits(sign), byte_bits(_mm256_or_si256(_mm256_or_si256(digit, sign), space))};
}

// As on the AVX-512 path: where the numbers of the block end, or false at
// a fault or at eleven digits in a row.
AVX2 bool number_ends(const unsigned char* text, std::uint64_t& ends)
{
    const half_classes low = classify(text);
    const half_classes high = classify(text + HALF_BYTES);
    const std::uint64_t digit = low.digit | high.digit << HALF_BYTES;
    const std::uint64_t sign = low.sign | high.sign << HALF_BYTES;
    const std::uint64_t valid = low.valid | high.valid << HALF_BYTES;
    const std::uint64_t next_is_digit = static_cast<unsigned char>(text[BLOCK_BYTES] - '0') < 10;
    const std::uint64_t digit_after = (digit >> 1) | (next_is_digit << 63);
    if ((~valid | (sign & ~digit_after)) != 0)
        return false;
    // Bit i of long_run: bytes i to i + 10 are all digits, left to the
    // scalar path as on the AVX-512 path.
    std::uint64_t long_run = digit & (digit >> 1);
    long_run &= long_run >> 2;
    long_run &= long_run >> 4;
    long_run &= long_run >> 3;
    if (long_run != 0)
        return false;
    ends = digit & ~digit_after;
    return true;
}

// Appends offset + i for each set bit i of ends; returns the new count.
AVX2 std::size_t append_positions(std::uint32_t* positions, std::size_t count, std::uint64_t ends,
                                   std::uint32_t offset)
{
    const std::size_t total = count + static_cast<std::size_t>(std::popcount(ends));
    for (; count < total; count += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            positions[count + k] = offset + static_cast<std::uint32_t>(std::countr_zero(ends));
            ends &= ends - 1;
        }
    }
    return total;
}

AVX2 long long load_window(const unsigned char* text)
{
    long long word;
    __builtin_memcpy(&word, text, sizeof word);
    return word;
}

// The digits of each lane's window that run down from its top byte, as
// on the AVX-512 path: magnitude, below 10^8, in the 64-bit lane; all ones
// in the lanes of negative, whose run a '-' comes right before, and of
// all_digits, whose window is digits throughout.
struct window_digits {
    __m256i magnitude;
    __m256i negative;
    __m256i all_digits;
};

AVX2 window_digits digits_of_windows(__m256i window)
{
    const __m256i all_ones = _mm256_set1_epi8(-1);
    const __m256i values_of_digits = _mm256_sub_epi8(window, repeat_byte('0'));
    const __m256i not_digit = _mm256_xor_si256(at_most(values_of_digits, 9), all_ones);
    // Bytes at or below the highest non-digit of each lane: outside the run.
    __m256i outside = not_digit;
    outside = _mm256_or_si256(outside, _mm256_srli_epi64(outside, 8));
    outside = _mm256_or_si256(outside, _mm256_srli_epi64(outside, 16));
    outside = _mm256_or_si256(outside, _mm256_srli_epi64(outside, 32));
    const __m256i below_run = _mm256_andnot_si256(_mm256_srli_epi64(outside, 8), outside);
    const __m256i minus = _mm256_cmpeq_epi8(window, repeat_byte('-'));
    const __m256i negative = _mm256_xor_si256(
        _mm256_cmpeq_epi64(_mm256_and_si256(below_run, minus), _mm256_setzero_si256()), all_ones);

    const __m256i digits = _mm256_andnot_si256(outside, values_of_digits);
    const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    const __m256i magnitude =
        _mm256_add_epi64(_mm256_mul_epu32(quads, _mm256_set1_epi64x(10000)), _mm256_srli_epi64(quads, 32));
    // A lane whose lowest byte is not outside the run is digits throughout.
    const __m256i all_digits =
        _mm256_cmpeq_epi64(_mm256_and_si256(outside, _mm256_set1_epi64x(0xFF)), _mm256_setzero_si256());
    return {magnitude, negative, all_digits};
}

// The windows of four numbers, or (back 8) the eight bytes before each.
AVX2 __m256i load_windows(const unsigned char* text, const std::uint32_t* offsets, std::uint32_t back)
{
    return _mm256_set_epi64x(load_window(text + offsets[3] - back), load_window(text + offsets[2] - back),
                             load_window(text + offsets[1] - back), load_window(text + offsets[0] - back));
}

// Converts the four numbers whose windows begin at the given offsets of
// text and stores them as 32-bit values at values.  Returns bit k set for
// lane k if its value is wrong: sixteen digits or more, or outside the
// 32-bit range.
AVX2 int convert_numbers(const unsigned char* text, const std::uint32_t* offsets, unsigned char* values)
{
    const window_digits low = digits_of_windows(load_windows(text, offsets, 0));
    __m256i magnitude = low.magnitude;
    __m256i negative = low.negative;
    __m256i wrong = _mm256_setzero_si256();
    if (!_mm256_testz_si256(low.all_digits, low.all_digits)) {
        // Eight digits or more: the eight bytes before the window hold the
        // rest of the run, up to seven digits, and the sign, as on the
        // AVX-512 path.
        const window_digits high = digits_of_windows(load_windows(text, offsets, WINDOW_BYTES));
        const __m256i high_part = _mm256_mul_epu32(high.magnitude, _mm256_set1_epi64x(100000000));
        magnitude = _mm256_add_epi64(magnitude, _mm256_and_si256(high_part, low.all_digits));
        negative = _mm256_blendv_epi8(negative, high.negative, low.all_digits);
        const __m256i value = _mm256_sub_epi64(_mm256_xor_si256(magnitude, negative), negative);
        // In range, -2^31 to 2^31 - 1, when value + 2^31 has no bit above
        // the lowest 32, as the scalar path tests it.  Seven digits or
        // fewer always are.
        const __m256i shifted = _mm256_add_epi64(value, _mm256_set1_epi64x(std::int64_t{1} << 31));
        const __m256i in_range = _mm256_cmpeq_epi64(_mm256_srli_epi64(shifted, 32), _mm256_setzero_si256());
        wrong = _mm256_or_si256(_mm256_and_si256(high.all_digits, low.all_digits),
                                _mm256_andnot_si256(in_range, low.all_digits));
    }
    const __m256i value = _mm256_sub_epi64(_mm256_xor_si256(magnitude, negative), negative);
    // The low 32 bits of the four lanes, in order, into the low 128 bits.
    const __m256i packed = _mm256_permutevar8x32_epi32(value, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(values), _mm256_castsi256_si128(packed));
    return _mm256_movemask_pd(_mm256_castsi256_pd(wrong));
}

} // namespace

AVX2 std::int64_t count_line_ends_avx2(const unsigned char* bytes, std::size_t count, bool after_cr)
{
    std::int64_t total = 0;
    std::uint64_t cr_before = after_cr; // bit 0: a CR just before the half
    for (std::size_t start = 0; start < count; start += HALF_BYTES) {
        const std::size_t left = count - start;
        const std::uint64_t inside = left >= HALF_BYTES ? 0xFFFFFFFF : (std::uint64_t{1} << left) - 1;
        const __m256i half = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + start));
        const std::uint64_t cr = byte_bits(_mm256_cmpeq_epi8(half, repeat_byte('\r'))) & inside;
        const std::uint64_t lf = byte_bits(_mm256_cmpeq_epi8(half, repeat_byte('\n'))) & inside;
        const std::uint64_t after = (cr << 1) | cr_before;
        total += std::popcount(cr) + std::popcount(lf & ~after);
        cr_before = cr >> (HALF_BYTES - 1);
    }
    return total;
}

bool avx2_scanner_supported()
{
    // Also checks that the system saves the 256-bit registers.
    return processor_supports(FEATURE_AVX2) && processor_supports(FEATURE_BMI1) && processor_supports(FEATURE_POPCNT);
}

AVX2 std::size_t read_records_avx2(record_scanner& s, std::array<record, SCAN_BATCH_RECORDS>& records)
{
    const unsigned char* const text = s.buffer.data();
    // The bytes before a window are read too: they must lie in the buffer.
    if (s.position < 2 * WINDOW_BYTES)
        return 0;

    // Pass 1, as on the AVX-512 path.
    std::uint32_t windows[END_ROOM];
    std::size_t count = 0;
    for (std::size_t block = s.position; count < BATCH_NUMBERS && block + BLOCK_BYTES < s.end;
         block += BLOCK_BYTES) {
        std::uint64_t block_ends;
        if (!number_ends(text + block, block_ends))
            break;
        count = append_positions(windows, count, block_ends, static_cast<std::uint32_t>(block - (WINDOW_BYTES - 1)));
    }
    std::size_t numbers = std::min(count, BATCH_NUMBERS) / 4 * 4;

    // Pass 2: a record a step, until a number it cannot take.
    unsigned char* const values = reinterpret_cast<unsigned char*>(records.data());
    for (std::size_t first = 0; first < numbers; first += 4) {
        if (convert_numbers(text, windows + first, values + first * sizeof(std::int32_t)) != 0) {
            numbers = first;
            break;
        }
    }
    if (numbers == 0)
        return 0;
    s.position = windows[numbers - 1] + WINDOW_BYTES;
    return numbers / 4;
}
