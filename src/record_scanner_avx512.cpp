#include "record_scanner_vector.h"

#include "processor_features.h"
#include "vector_intrinsics.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

// The AVX-512 path of the record scanner
// ======================================
//
// It reads ahead the whole records of short numbers that lie in the
// buffer, in three passes, and hands everything else back to the scalar
// path.
// Only the functions marked AVX512 carry vector instructions, so that
// nothing the scalar path shares can fault on another processor.
//
// Pass 1, where the numbers end, 64 bytes a step (as simdjson finds its
// structural characters).  Each byte of the block is classified into three
// 64-bit masks, bit i for byte i:
//
//     text          " 12\t-7  +300\n"
//     digit          .11..1...111.
//     sign           ....1...1....
//     space          1..1.11.....1
//
// A number ends at a digit that no digit follows.  With digit_after, the
// digit mask shifted down by one (its top bit: whether the first byte of
// the next block is a digit),
//
//     ends           = digit & ~digit_after
//
// The pass stops before a block in which a byte is none of the three, or a
// sign has no digit after it (sign & ~digit_after): those are faults, which
// the scalar path finds and reports.  It stops too before a run of eleven
// digits, more than a 32-bit value has but for leading zeros, which the
// scalar path takes one at a time.  In every other block each number is
// an optional sign and digits, so the ends are all pass 2 needs.  Their
// positions are compressed out of the mask, sixteen bits at a time, into a
// small array.
//
// Pass 2, the values, eight numbers a step.  Each number's window, the
// eight bytes that end with its last digit, becomes one 64-bit lane, the
// first byte of text in the lowest byte.  The digits run down from the top
// to the highest byte that is not a digit, the number's sign or the white
// space before it:
//
//     lane, low byte first   '3' '\t' '-' '1' '2' '3' '4' '5'
//     not a digit             .   FF   FF   .   .   .   .   .
//     outside the run         FF  FF   FF   .   .   .   .   .
//     digits kept             0   0    0    1   2   3   4   5
//
// "Outside" is "not a digit" copied into every lower byte of its lane, by
// three shifts of the 64-bit lanes by 8, 16 and 32 bits (a shift never
// crosses a lane, and brings zeros in at the top).  The kept digits stand
// right-aligned in eight places, leading zeros before, and three
// multiply-adds combine neighbours: pairs of digits (10 a + b), pairs of
// pairs (100 p + q), and the lane's two halves (10000 h + l).  A '-' in the
// byte just below the run negates the lane.
//
// A number of eight digits or more leaves no byte of its lane outside the
// run.  Pass 2 notes the lanes of such numbers; pass 3, where there are
// any, lists them by compresses of their indices and windows, sixteen
// numbers at a time, and takes them eight at a time: the eight bytes
// before each window are converted the same way, and a long number's
// value, 10^8 high + low with the sign below the high run, replaces the
// one pass 2 stored:
//
//     text         ' ' \t - 2 1 4 7 4 8 3 6 4 8
//     high lane    ... \t - 2 1
//     low lane                   4 7 4 8 3 6 4 8
//     value        -(10^8 * 21 + 47483648)
//
// Apart, as a step of pass 2 that held one would convert its eight high
// lanes for one or two numbers, and whether it holds one is a branch that
// guesses wrong as often as not when long numbers are mixed with short
// ones, as y of every width is in a table: on a table's input, in memory,
// the scanner takes 0.74 of the time it took when pass 2 did this too.
//
// The high run has up to seven digits (pass 1 lets through no run of
// eleven, but one across a block's end may come), so the magnitude stays
// below 10^15, and the value is tested against -2^31..2^31 - 1 as the
// scalar path tests it.  A value out of range, or a high lane of digits
// throughout (sixteen digits or more), cuts the batch before the record
// holding it, and the scalar path reads on and reports the fault.
//
// The windows of eight numbers mostly lie within 128 bytes: two 64-byte
// loads hold them as sixteen 64-bit words, and each window is a pair of
// neighbouring words, picked by permutes and joined by shifts.  Where they
// are spread wider (long white space, or the long numbers of pass 3) each
// window is loaded alone.
//
// The buffer's bounds: a block is classified only when it and the byte
// after it lie in the data, and the bytes before a window begin at least a
// byte into the buffer (the path starts sixteen bytes in), so every byte
// used is data.  The 128-byte loads may reach past the data, never past
// the buffer; those bytes are not used.

namespace {

#define AVX512 __attribute__((target("avx512f,avx512bw")))

// Bytes of text classified at a time: one 512-bit register.
constexpr std::size_t BLOCK_BYTES = 64;

// Numbers of the records read ahead, and the room pass 1 may run past them:
// one last block can add up to 32 ends (a digit and a blank each), and each
// compressed store writes sixteen lanes whatever the count.
constexpr std::size_t BATCH_NUMBERS = 4 * SCAN_BATCH_RECORDS;
constexpr std::size_t END_ROOM = BATCH_NUMBERS + BLOCK_BYTES / 2 + 16;

// The room of the list of long numbers: up to a batch, and the sixteen
// lanes each append stores.
constexpr std::size_t LONG_ROOM = BATCH_NUMBERS + 16;

// A number's window: its last digit and the seven bytes before, one 64-bit
// lane, so that up to seven digits and the sign fit; the eight bytes
// before it hold the rest of a longer number.  Neither may begin before
// the buffer.
constexpr std::size_t WINDOW_BYTES = 8;

// The records' fields are stored as one run of 32-bit values.
static_assert(sizeof(record) == 4 * sizeof(std::int32_t));

AVX512 __m512i repeat_byte(char c)
{
    return _mm512_set1_epi8(c);
}

// Bit i set where byte i of text is a decimal digit: c - '0' below 10, as
// an unsigned byte, which every other byte wraps above.
AVX512 __mmask64 digit_mask(__m512i text)
{
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(text, repeat_byte('0')), repeat_byte(10));
}

// Where the numbers of the block at text end; false if the block holds a
// fault (a byte that is neither digit, sign nor white space, or a sign with
// no digit after it), which the scalar path must find, or eleven digits in
// a row.
AVX512 bool number_ends(const unsigned char* text, std::uint64_t& ends)
{
    const __m512i bytes = _mm512_loadu_si512(text);
    const std::uint64_t digit = digit_mask(bytes);
    const std::uint64_t sign =
        _mm512_cmpeq_epi8_mask(bytes, repeat_byte('-')) | _mm512_cmpeq_epi8_mask(bytes, repeat_byte('+'));
    // \t, \n, \v, \f and \r are the five codes 9 to 13.
    const std::uint64_t space = _mm512_cmpeq_epi8_mask(bytes, repeat_byte(' ')) |
                                _mm512_cmplt_epu8_mask(_mm512_sub_epi8(bytes, repeat_byte('\t')), repeat_byte(5));
    const std::uint64_t next_is_digit = static_cast<unsigned char>(text[BLOCK_BYTES] - '0') < 10;
    const std::uint64_t digit_after = (digit >> 1) | (next_is_digit << 63);
    if ((~(digit | sign | space) | (sign & ~digit_after)) != 0)
        return false;
    // Bit i of long_run: bytes i to i + 10 are all digits, more than a
    // 32-bit value has without leading zeros.  Such runs, rare, are left to
    // the scalar path, which takes their leading zeros one at a time;
    // stopping here rather than in pass 3 keeps text full of them from
    // costing more than there.  (A run across the block's end is checked in
    // pass 3.)
    std::uint64_t long_run = digit & (digit >> 1);
    long_run &= long_run >> 2;
    long_run &= long_run >> 4;
    long_run &= long_run >> 3;
    if (long_run != 0)
        return false;
    ends = digit & ~digit_after;
    return true;
}

// Appends offset + i for each set bit i of ends, sixteen bits at a time;
// returns the new count.
AVX512 std::size_t append_positions(std::uint32_t* positions, std::size_t count, std::uint64_t ends,
                                     std::uint32_t offset)
{
    __m512i offsets = _mm512_add_epi32(_mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
                                       _mm512_set1_epi32(static_cast<int>(offset)));
    for (std::uint32_t part = 0; part < 4; ++part) {
        const __mmask16 bits = static_cast<__mmask16>(ends >> (16 * part));
        _mm512_storeu_si512(positions + count, _mm512_maskz_compress_epi32(bits, offsets));
        count += static_cast<std::size_t>(std::popcount(bits));
        offsets = _mm512_add_epi32(offsets, _mm512_set1_epi32(16));
    }
    return count;
}

// Lane k: the eight bytes at text + offsets[k] - back, the window of
// number k (back 0) or the eight bytes before it (back 8); offsets rise.
AVX512 __m512i load_windows(const unsigned char* text, const std::uint32_t* offsets, std::uint32_t back)
{
    const __m256i starts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets));
    const std::uint32_t first = offsets[0] - back;
    const std::uint32_t last = offsets[7] - back;
    if (last - first <= 2 * BLOCK_BYTES - WINDOW_BYTES && first + 2 * BLOCK_BYTES <= SCAN_BUFFER_BYTES) {
        // The eight windows lie in the 128 bytes from the first, held as
        // sixteen 64-bit words.  With q and r the quotient and remainder of
        // a window's distance from the first by 8, the window is
        // (word q >> 8 r) | (word q + 1 << (64 - 8 r)); a shift by 64
        // gives zero, so r = 0 takes word q alone.
        const __m512i low_words = _mm512_loadu_si512(text + first);
        const __m512i high_words = _mm512_loadu_si512(text + first + BLOCK_BYTES);
        const __m512i distance =
            _mm512_cvtepu32_epi64(_mm256_sub_epi32(starts, _mm256_set1_epi32(static_cast<int>(offsets[0]))));
        const __m512i word = _mm512_srli_epi64(distance, 3);
        const __m512i bits = _mm512_slli_epi64(_mm512_and_si512(distance, _mm512_set1_epi64(7)), 3);
        const __m512i lower = _mm512_permutex2var_epi64(low_words, word, high_words);
        const __m512i upper =
            _mm512_permutex2var_epi64(low_words, _mm512_add_epi64(word, _mm512_set1_epi64(1)), high_words);
        return _mm512_or_si512(_mm512_srlv_epi64(lower, bits),
                               _mm512_sllv_epi64(upper, _mm512_sub_epi64(_mm512_set1_epi64(64), bits)));
    }
    // Numbers far apart (long white space), or near the buffer's end: one
    // load a window.  (A gather instruction measured slower than both.)
    __m512i window = _mm512_setzero_si512();
    for (int k = 0; k < 8; ++k)
        window = _mm512_mask_broadcastq_epi64(
            window, static_cast<__mmask8>(1 << k),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + offsets[k] - back)));
    return window;
}

// The digits of each lane's window that run down from its top byte, as
// a magnitude in the 64-bit lane (below 10^8); negative: the lanes whose
// run a '-' comes right before; all_digits: the lanes that are digits
// throughout, whose run may go on below the window.
struct window_digits {
    __m512i magnitude;
    __mmask8 negative;
    __mmask8 all_digits;
};

AVX512 window_digits digits_of_windows(__m512i window)
{
    // 0xFF in each byte that is not a digit, 0 in each digit.
    const __m512i values_of_digits = _mm512_sub_epi8(window, repeat_byte('0'));
    const __m512i not_digit = _mm512_movm_epi8(_mm512_cmpge_epu8_mask(values_of_digits, repeat_byte(10)));
    // Each non-digit byte copied into every lower byte of its lane, by
    // shifts of the 64-bit lanes (which bring zeros in at the top): the
    // bytes then marked are those at or below the highest non-digit, outside
    // the run.
    __m512i outside = not_digit;
    outside = _mm512_or_si512(outside, _mm512_srli_epi64(outside, 8));
    outside = _mm512_or_si512(outside, _mm512_srli_epi64(outside, 16));
    outside = _mm512_or_si512(outside, _mm512_srli_epi64(outside, 32));
    // The byte just below the run: outside, and the byte above it is not.
    const __m512i below_run = _mm512_andnot_si512(_mm512_srli_epi64(outside, 8), outside);
    const __m512i minus = _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(window, repeat_byte('-')));

    // The run's digits, right-aligned in eight places: byte 0 weighs 10^7.
    const __m512i digits = _mm512_andnot_si512(outside, values_of_digits);
    // 16-bit lanes: 10 * first + second (bytes weigh 10 and 1).
    const __m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
    // 32-bit lanes: 100 * first pair + second (words weigh 100 and 1).
    const __m512i quads = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
    // 64-bit lanes: 10000 * high digits (low half) + low digits (high half).
    const __m512i magnitude =
        _mm512_add_epi64(_mm512_mul_epu32(quads, _mm512_set1_epi64(10000)), _mm512_srli_epi64(quads, 32));
    // A lane whose lowest byte is not outside the run is digits throughout.
    return {magnitude, _mm512_test_epi64_mask(below_run, minus),
            _mm512_testn_epi64_mask(outside, _mm512_set1_epi64(0xFF))};
}

// Converts the numbers of the given lanes (up to eight), whose windows
// begin at the given offsets of text, as numbers of up to seven digits, and
// stores them as 32-bit values at values.  Returns the lanes whose windows
// are digits throughout: numbers of eight digits or more.
AVX512 __mmask8 convert_short_numbers(const unsigned char* text, const std::uint32_t* window_offsets,
                                      __mmask8 lanes, unsigned char* values)
{
    // Lane k: the window of number k, its last digit in the top byte.
    const window_digits low = digits_of_windows(load_windows(text, window_offsets, 0));
    const __m512i value = _mm512_mask_sub_epi64(low.magnitude, low.negative, _mm512_setzero_si512(), low.magnitude);
    _mm512_mask_cvtepi64_storeu_epi32(values, lanes, value);
    return low.all_digits & lanes;
}

// The numbers of eight digits or more of a batch: their indices among its
// numbers and their windows' offsets, both rising.
struct long_number_list {
    std::size_t count;
    std::uint32_t indices[LONG_ROOM];
    std::uint32_t windows[LONG_ROOM];
};

// Lists the long numbers of sixteen numbers from first, whose windows are
// at windows[first, first + 16) and which long_lanes marks, one bit each.
// Sixteen lanes are stored whatever the count, zeros past the last: no
// branch on how many there are.
AVX512 void list_long_numbers(long_number_list& list, const std::uint32_t* windows, std::uint32_t first,
                              __mmask16 long_lanes)
{
    const __m512i indices = _mm512_add_epi32(_mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
                                             _mm512_set1_epi32(static_cast<int>(first)));
    const __m512i offsets = _mm512_loadu_si512(windows + first);
    _mm512_storeu_si512(list.indices + list.count, _mm512_maskz_compress_epi32(long_lanes, indices));
    _mm512_storeu_si512(list.windows + list.count, _mm512_maskz_compress_epi32(long_lanes, offsets));
    list.count += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(long_lanes)));
}

// Converts long numbers first to first + count - 1 (up to eight) of the
// list, and stores each as a 32-bit value at values, in place of the one
// convert_short_numbers stored.  The eight bytes before each window hold
// the rest of the run, of up to seven digits, and the sign: magnitude =
// 10^8 high + low, below 10^15.  Returns the lanes whose values are wrong:
// a run that fills those bytes too (sixteen digits or more), or a value
// outside the 32-bit range.
AVX512 __mmask8 convert_long_numbers(const unsigned char* text, const long_number_list& long_numbers,
                                     std::size_t first, std::size_t count, unsigned char* values)
{
    const auto lanes = static_cast<__mmask8>((1U << count) - 1);
    const std::uint32_t* const windows = long_numbers.windows + first;
    const window_digits low = digits_of_windows(load_windows(text, windows, 0));
    const window_digits high = digits_of_windows(load_windows(text, windows, WINDOW_BYTES));
    const __m512i magnitude =
        _mm512_add_epi64(low.magnitude, _mm512_mul_epu32(high.magnitude, _mm512_set1_epi64(100000000)));
    const __m512i value = _mm512_mask_sub_epi64(magnitude, high.negative, _mm512_setzero_si512(), magnitude);
    // In range, -2^31 to 2^31 - 1, when value + 2^31 has no bit above the
    // lowest 32, as the scalar path tests it.
    const __m512i shifted = _mm512_add_epi64(value, _mm512_set1_epi64(std::int64_t{1} << 31));
    const __mmask8 out_of_range =
        _mm512_mask_test_epi64_mask(lanes, shifted, _mm512_set1_epi64(static_cast<std::int64_t>(0xFFFFFFFF00000000)));
    // Each value to its own place, number k's at values + 4 k; a wrong one
    // too, as the records from the one holding it on are not handed out.
    const __m512i indices = _mm512_castsi256_si512(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(long_numbers.indices + first)));
    _mm512_mask_i32scatter_epi32(values, lanes, indices, _mm512_castsi256_si512(_mm512_cvtepi64_epi32(value)),
                                 sizeof(std::int32_t));
    return (high.all_digits & lanes) | out_of_range;
}

// Pass 3: the long numbers among numbers[0, count), listed sixteen numbers
// at a time from long_lanes (step k's lanes in byte k, a zero byte after
// the last), then converted eight at a time until a number it cannot take.
// Returns the numbers of the whole records before that one, or count.
AVX512 std::size_t read_long_numbers(const unsigned char* text, const std::uint32_t* windows,
                                     const std::uint8_t* long_lanes, std::size_t count, unsigned char* values)
{
    long_number_list list;
    list.count = 0;
    for (std::size_t first = 0; first < count; first += 16)
        list_long_numbers(list, windows, static_cast<std::uint32_t>(first),
                          static_cast<__mmask16>(long_lanes[first / 8] | long_lanes[first / 8 + 1] << 8));
    // A last step of fewer than eight loads the last one's windows again.
    for (std::size_t k = list.count; k < list.count + 8; ++k)
        list.windows[k] = list.windows[list.count - 1];
    for (std::size_t first = 0; first < list.count; first += 8) {
        const __mmask8 wrong =
            convert_long_numbers(text, list, first, std::min<std::size_t>(list.count - first, 8), values);
        if (wrong != 0)
            return list.indices[first + static_cast<std::size_t>(std::countr_zero(wrong))] / 4 * 4;
    }
    return count;
}

} // namespace

AVX512 std::int64_t count_line_ends_avx512(const unsigned char* bytes, std::size_t count, bool after_cr)
{
    std::int64_t total = 0;
    std::uint64_t cr_before = after_cr; // bit 0: a CR just before the block
    for (std::size_t start = 0; start < count; start += BLOCK_BYTES) {
        // The bytes of a last, shorter block past count read as zeros.
        const std::size_t left = count - start;
        const __mmask64 inside = left >= BLOCK_BYTES ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
        const __m512i block = _mm512_maskz_loadu_epi8(inside, bytes + start);
        const std::uint64_t cr = _mm512_cmpeq_epi8_mask(block, repeat_byte('\r'));
        const std::uint64_t lf = _mm512_cmpeq_epi8_mask(block, repeat_byte('\n'));
        // Bit i: byte i - 1 was a CR.
        const std::uint64_t after = (cr << 1) | cr_before;
        total += std::popcount(cr) + std::popcount(lf & ~after);
        cr_before = cr >> 63;
    }
    return total;
}

bool avx512_scanner_supported()
{
    // Also checks that the system saves the 512-bit registers.
    return processor_supports(FEATURE_AVX512F) && processor_supports(FEATURE_AVX512BW);
}

AVX512 std::size_t read_records_avx512(record_scanner& s, std::array<record, SCAN_BATCH_RECORDS>& records)
{
    const unsigned char* const text = s.buffer.data();
    if (s.position < 2 * WINDOW_BYTES)
        return 0;

    // Pass 1: the windows of the numbers, up to a batch, block by block
    // while a block and the byte after it lie in the data.  A window begins
    // seven bytes before the number's end.
    std::uint32_t windows[END_ROOM];
    std::size_t count = 0;
    for (std::size_t block = s.position; count < BATCH_NUMBERS && block + BLOCK_BYTES < s.end;
         block += BLOCK_BYTES) {
        std::uint64_t block_ends;
        if (!number_ends(text + block, block_ends))
            break;
        count = append_positions(windows, count, block_ends, static_cast<std::uint32_t>(block - (WINDOW_BYTES - 1)));
    }
    // Whole records only; a number whose end lies past the blocks read is
    // not among the ends, so every end counted is a whole number.
    std::size_t numbers = std::min(count, BATCH_NUMBERS) / 4 * 4;

    if (numbers == 0)
        return 0;
    // Pass 2: their values as numbers of up to seven digits, eight at a
    // time.  A last step of four numbers loads four more windows: the last
    // number's again.
    for (std::size_t k = numbers; k < numbers + 4; ++k)
        windows[k] = windows[numbers - 1];
    unsigned char* const values = reinterpret_cast<unsigned char*>(records.data());
    // The long lanes of each step, a byte each, and of all: pass 3 runs
    // only where there are some.
    std::uint8_t long_lanes[BATCH_NUMBERS / 8 + 1];
    unsigned any_long = 0;
    for (std::size_t first = 0; first < numbers; first += 8) {
        const __mmask8 lanes = numbers - first >= 8 ? 0xFF : 0x0F;
        long_lanes[first / 8] =
            convert_short_numbers(text, windows + first, lanes, values + first * sizeof(std::int32_t));
        any_long |= long_lanes[first / 8];
    }
    if (any_long != 0) {
        long_lanes[(numbers + 7) / 8] = 0;
        numbers = read_long_numbers(text, windows, long_lanes, numbers, values);
    }
    if (numbers == 0)
        return 0;
    s.position = windows[numbers - 1] + WINDOW_BYTES;
    return numbers / 4;
}
