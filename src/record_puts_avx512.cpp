#include "record_puts.h"

#include "processor_features.h"
#include "vector_intrinsics.h"

// The AVX-512 stores
// ==================
//
// Sixteen records a step, one 32-bit lane each.  Only the functions marked
// AVX512 carry vector instructions, so that nothing the scalar path shares
// can fault on another processor.
//
// 1. Fields.  The step's 64 dwords (a b x y of 16 records) come in four
//    registers r0..r3 of four records each.  One two-source permutation of
//    r0, r1 gathers a of records 0-7 in the low half and b in the high
//    half, another x and y; the same for r2, r3 (records 8-15).  Joining
//    the matching halves gives a, b, x, y of the 16 records in lane order.
//    (Four gathers, one a field, took longer over the whole run.)
//    A step of fewer than 16 records (the batch's tail) loads only its own
//    dwords; the other lanes read as zero and are masked off.
//
// 2. Masks.  A key owns a cell when a >= 1, b >= 1 and a <= 128 - b (no
//    wrap once b >= 1).  The exact sum exceeds 128 when a > 128 - b; that
//    difference wraps only for b < -2147483520, where 128 - b exceeds every
//    a, so those lanes are taken out.  A record beyond needs a line when
//    x | y is not zero.
//
// 3. Cells.  The cell's index in the table is row * 127 + column, with
//    row b - 1, column a - 1 for b <= 64 and row 128 - b, column 127 - a
//    above (the folded half, as packed_table.h draws it).  One masked
//    scatter stores y of the lanes that own a cell.  Where lanes share an
//    index, the scatter writes them in order from the lowest lane to the
//    highest, so the later record's y stays, as in the scalar loop; steps
//    run in order too.

#define AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))

namespace {

// Records a step: one per 32-bit lane.
constexpr std::size_t STEP_RECORDS = 16;
// The lowest b for which 128 - b does not wrap in 32 bits.
constexpr int LOWEST_UNWRAPPED_B = -2147483520;
// The scatter takes the cells as one array of rows of PACKED_COLUMNS.
static_assert(sizeof(packed_table) == sizeof(std::int32_t) * PACKED_ROWS * PACKED_COLUMNS);

// Stores one step of count records (1 to 16) and returns its lines' mask.
AVX512 std::uint64_t put_step(packed_table& table, const record* records, std::size_t count)
{
    const auto* dwords = reinterpret_cast<const std::int32_t*>(records);
    // Four dwords a record; the loads read the step's own dwords alone.
    const std::uint64_t dword_bits = count == STEP_RECORDS ? ~std::uint64_t{0} : (std::uint64_t{1} << (4 * count)) - 1;
    const __m512i r0 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(dword_bits), dwords);
    const __m512i r1 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(dword_bits >> 16), dwords + 16);
    const __m512i r2 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(dword_bits >> 32), dwords + 32);
    const __m512i r3 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(dword_bits >> 48), dwords + 48);

    // Indices into the 32 dwords of two registers: a (then b) of their
    // eight records, and x (then y).
    const __m512i take_ab = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512i take_xy = _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    const __m512i ab_low = _mm512_permutex2var_epi32(r0, take_ab, r1);
    const __m512i xy_low = _mm512_permutex2var_epi32(r0, take_xy, r1);
    const __m512i ab_high = _mm512_permutex2var_epi32(r2, take_ab, r3);
    const __m512i xy_high = _mm512_permutex2var_epi32(r2, take_xy, r3);
    // 0x44: the low 256 bits of both; 0xEE: the high 256 bits of both.
    const __m512i a = _mm512_shuffle_i64x2(ab_low, ab_high, 0x44);
    const __m512i b = _mm512_shuffle_i64x2(ab_low, ab_high, 0xEE);
    const __m512i x = _mm512_shuffle_i64x2(xy_low, xy_high, 0x44);
    const __m512i y = _mm512_shuffle_i64x2(xy_low, xy_high, 0xEE);

    const __mmask16 valid = static_cast<__mmask16>(count == STEP_RECORDS ? 0xFFFF : (1U << count) - 1);
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i limit = _mm512_sub_epi32(_mm512_set1_epi32(128), b); // 128 - b
    const __mmask16 in_triangle = _mm512_mask_cmpge_epi32_mask(
        _mm512_mask_cmpge_epi32_mask(_mm512_cmpge_epi32_mask(a, one), b, one), limit, a);
    const __mmask16 beyond = _mm512_mask_cmpgt_epi32_mask(
        _mm512_cmpgt_epi32_mask(b, _mm512_set1_epi32(LOWEST_UNWRAPPED_B - 1)), a, limit);
    const __mmask16 lines = _mm512_test_epi32_mask(_mm512_or_si512(x, y), _mm512_or_si512(x, y)) & beyond & valid;

    // Rows 0-63 hold b = 1..64 directly and b = 65..127 folded.
    const __mmask16 folded = _mm512_cmpgt_epi32_mask(b, _mm512_set1_epi32(64));
    const __m512i row = _mm512_mask_sub_epi32(_mm512_sub_epi32(b, one), folded, _mm512_set1_epi32(128), b);
    const __m512i column = _mm512_mask_sub_epi32(_mm512_sub_epi32(a, one), folded, _mm512_set1_epi32(127), a);
    const __m512i cell = _mm512_add_epi32(_mm512_mullo_epi32(row, _mm512_set1_epi32(PACKED_COLUMNS)), column);
    _mm512_mask_i32scatter_epi32(table.cells.data()->data(), in_triangle & valid, cell, y, 4);
    return lines;
}

} // namespace

bool put_path_supported(put_path path)
{
    switch (path) {
    case PUT_PATH_SCALAR:
        return true;
    case PUT_PATH_AVX512:
        // avx512f also checks that the system saves the 512-bit registers.
        return processor_supports(FEATURE_AVX512F) && processor_supports(FEATURE_AVX512BW) &&
               processor_supports(FEATURE_AVX512VL) && processor_supports(FEATURE_AVX512DQ);
    }
    return false;
}

put_path fastest_put_path()
{
    return put_path_supported(PUT_PATH_AVX512) ? PUT_PATH_AVX512 : PUT_PATH_SCALAR;
}

AVX512 std::uint64_t put_records_avx512(packed_table& table, const record* records, std::size_t count)
{
    std::uint64_t lines = 0;
    for (std::size_t first = 0; first < count; first += STEP_RECORDS) {
        const std::size_t step = count - first < STEP_RECORDS ? count - first : STEP_RECORDS;
        lines |= put_step(table, records + first, step) << first;
    }
    return lines;
}
