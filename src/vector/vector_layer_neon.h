// The vector layer for AArch64 with Advanced SIMD (NEON): the operations
// that the kernels are written against, on a pair of 128-bit
// registers.  Included by vector_neon.cpp alone, inside its
// namespace, after <arm_neon.h>.  Each operation's comment says what it
// does, for every layer (vector_layer_avx2.h, vector_layer_avx512.h, and
// the tests' emulated one); those say only how.

// The vector: VECTOR_BYTES bytes, or VECTOR_BYTES / 8 64-bit lanes.  Here
// 32: bytes 0 to 15 (lanes 0 and 1) in low, 16 to 31 in high.  Byte k of a
// lane is byte k of its text: the targets are little-endian.
struct vector {
    uint8x16_t low;
    uint8x16_t high;
};
constexpr std::size_t VECTOR_BYTES = 32;

// Marks of bytes and of lanes, made by the compares and tests below: here
// vectors of 0xFF (marked) or 0 bytes, all-ones or zero lanes.
using byte_marks = vector;
using lane_marks = vector;

// VECTOR_BYTES bytes from bytes, and to out.
inline vector load_bytes(const unsigned char* bytes)
{
    return {vld1q_u8(bytes), vld1q_u8(bytes + 16)};
}

inline void store_bytes(unsigned char* out, vector bytes)
{
    vst1q_u8(out, bytes.low);
    vst1q_u8(out + 16, bytes.high);
}

// Lane k: the eight bytes at text + offsets[k] - back.
inline vector load_lanes(const unsigned char* text, const std::uint32_t* offsets, std::uint32_t back)
{
    return {vcombine_u8(vld1_u8(text + offsets[0] - back), vld1_u8(text + offsets[1] - back)),
            vcombine_u8(vld1_u8(text + offsets[2] - back), vld1_u8(text + offsets[3] - back))};
}

// byte in every byte; lane in every lane.
inline vector repeat_byte(unsigned char byte)
{
    return {vdupq_n_u8(byte), vdupq_n_u8(byte)};
}

inline vector repeat_lane(std::uint64_t lane)
{
    const uint8x16_t lanes = vreinterpretq_u8_u64(vdupq_n_u64(lane));
    return {lanes, lanes};
}

// The bytes equal to byte.
inline byte_marks bytes_equal(vector bytes, unsigned char byte)
{
    return {vceqq_u8(bytes.low, vdupq_n_u8(byte)), vceqq_u8(bytes.high, vdupq_n_u8(byte))};
}

// The bytes below limit, and those at least limit, as unsigned bytes
// (limit 1 to 255).
inline byte_marks bytes_below(vector bytes, unsigned char limit)
{
    return {vcltq_u8(bytes.low, vdupq_n_u8(limit)), vcltq_u8(bytes.high, vdupq_n_u8(limit))};
}

inline byte_marks bytes_at_least(vector bytes, unsigned char limit)
{
    return {vcgeq_u8(bytes.low, vdupq_n_u8(limit)), vcgeq_u8(bytes.high, vdupq_n_u8(limit))};
}

// The bytes marked in either.
inline byte_marks marks_or(byte_marks l, byte_marks r)
{
    return {vorrq_u8(l.low, r.low), vorrq_u8(l.high, r.high)};
}

// Bit i: byte i is marked.  Each byte keeps its own bit of a byte, and
// three rounds of pairwise sums gather eight neighbours into one byte.
inline std::uint64_t byte_bits(byte_marks marks)
{
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    uint8x16_t sums = vpaddq_u8(vandq_u8(marks.low, weights), vandq_u8(marks.high, weights));
    sums = vpaddq_u8(sums, sums);
    sums = vpaddq_u8(sums, sums);
    return vgetq_lane_u32(vreinterpretq_u32_u8(sums), 0);
}

// 0xFF in each marked byte, 0 in the others.
inline vector marked_bytes(byte_marks marks)
{
    return marks;
}

// Each byte minus byte, wrapping.
inline vector subtract_bytes(vector bytes, unsigned char byte)
{
    return {vsubq_u8(bytes.low, vdupq_n_u8(byte)), vsubq_u8(bytes.high, vdupq_n_u8(byte))};
}

// Bitwise: l | r, l & r, l & ~r.
inline vector bits_or(vector l, vector r)
{
    return {vorrq_u8(l.low, r.low), vorrq_u8(l.high, r.high)};
}

inline vector bits_and(vector l, vector r)
{
    return {vandq_u8(l.low, r.low), vandq_u8(l.high, r.high)};
}

inline vector bits_and_not(vector l, vector r)
{
    return {vbicq_u8(l.low, r.low), vbicq_u8(l.high, r.high)};
}

// Each 64-bit lane shifted down by BITS, zeros coming in at the top.
template <int BITS>
inline vector lanes_shifted_down(vector lanes)
{
    return {vreinterpretq_u8_u64(vshrq_n_u64(vreinterpretq_u64_u8(lanes.low), BITS)),
            vreinterpretq_u8_u64(vshrq_n_u64(vreinterpretq_u64_u8(lanes.high), BITS))};
}

// l + r per 64-bit lane, wrapping.
inline vector add_lanes(vector l, vector r)
{
    return {vreinterpretq_u8_u64(vaddq_u64(vreinterpretq_u64_u8(l.low), vreinterpretq_u64_u8(r.low))),
            vreinterpretq_u8_u64(vaddq_u64(vreinterpretq_u64_u8(l.high), vreinterpretq_u64_u8(r.high)))};
}

// The lanes that are zero, and those that are not.
inline lane_marks lanes_zero(vector lanes)
{
    return {vreinterpretq_u8_u64(vceqzq_u64(vreinterpretq_u64_u8(lanes.low))),
            vreinterpretq_u8_u64(vceqzq_u64(vreinterpretq_u64_u8(lanes.high)))};
}

inline lane_marks lanes_not_zero(vector lanes)
{
    const uint64x2_t low = vreinterpretq_u64_u8(lanes.low);
    const uint64x2_t high = vreinterpretq_u64_u8(lanes.high);
    return {vreinterpretq_u8_u64(vtstq_u64(low, low)), vreinterpretq_u8_u64(vtstq_u64(high, high))};
}

// The lanes marked in either.
inline lane_marks lane_marks_or(lane_marks l, lane_marks r)
{
    return {vorrq_u8(l.low, r.low), vorrq_u8(l.high, r.high)};
}

// Bit k: lane k is marked.
inline unsigned lane_bits(lane_marks marks)
{
    const uint64x2_t low = vreinterpretq_u64_u8(marks.low);
    const uint64x2_t high = vreinterpretq_u64_u8(marks.high);
    return static_cast<unsigned>((vgetq_lane_u64(low, 0) >> 63) | (vgetq_lane_u64(low, 1) >> 63 << 1) |
                                 (vgetq_lane_u64(high, 0) >> 63 << 2) | (vgetq_lane_u64(high, 1) >> 63 << 3));
}

// The marked lanes negated (two's complement), the others as they are:
// (v ^ m) - m.
inline vector negated_lanes(vector lanes, lane_marks negate)
{
    const vector flipped = {veorq_u8(lanes.low, negate.low), veorq_u8(lanes.high, negate.high)};
    return {vreinterpretq_u8_u64(vsubq_u64(vreinterpretq_u64_u8(flipped.low), vreinterpretq_u64_u8(negate.low))),
            vreinterpretq_u8_u64(vsubq_u64(vreinterpretq_u64_u8(flipped.high), vreinterpretq_u64_u8(negate.high)))};
}

// The value of each lane's eight digits (0 to 9 each, byte 0 the first and
// weightiest), below 10^8: pairs of digits (bytes weigh 10 and 1), pairs of
// pairs (16-bit words weigh 100 and 1), then the lane's two halves (10000
// and 1), each a multiply and a pairwise widening sum.
inline uint8x16_t value_of_digit_lanes(uint8x16_t digits)
{
    const uint8x16_t tens = {10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1};
    const uint16x8_t hundreds = {100, 1, 100, 1, 100, 1, 100, 1};
    const uint32x4_t ten_thousands = {10000, 1, 10000, 1};
    const uint16x8_t pairs = vpaddlq_u8(vmulq_u8(digits, tens));
    const uint32x4_t quads = vpaddlq_u16(vmulq_u16(pairs, hundreds));
    return vreinterpretq_u8_u64(vpaddlq_u32(vmulq_u32(quads, ten_thousands)));
}

inline vector value_of_digit_lanes(vector digits)
{
    return {value_of_digit_lanes(digits.low), value_of_digit_lanes(digits.high)};
}

// 10^8 high + low in each lane, high below 2^32.
inline uint8x16_t join_high_and_low(uint8x16_t high, uint8x16_t low)
{
    return vreinterpretq_u8_u64(vmlal_u32(vreinterpretq_u64_u8(low), vmovn_u64(vreinterpretq_u64_u8(high)),
                                          vdup_n_u32(100000000)));
}

inline vector join_high_and_low(vector high, vector low)
{
    return {join_high_and_low(high.low, low.low), join_high_and_low(high.high, low.high)};
}

// The low 32 bits of each lane, in order, as VECTOR_BYTES / 2 bytes at out.
inline void store_low_halves(unsigned char* out, vector lanes)
{
    const uint32x4_t halves =
        vcombine_u32(vmovn_u64(vreinterpretq_u64_u8(lanes.low)), vmovn_u64(vreinterpretq_u64_u8(lanes.high)));
    vst1q_u8(out, vreinterpretq_u8_u32(halves));
}

// The eight decimal digits of two magnitudes (each below 10^8), '0' to '9',
// the first in the lowest byte of its lane, leading zeros kept.  Each split
// by multiplications by reciprocals exact for its range, /10^4
// ((m * 109951163) >> 40, m < 10^8) into the lane's two 32-bit halves, /100
// ((n * 5243) >> 19, n < 10^4) into 16-bit words, /10 ((n * 103) >> 10,
// n < 100) into bytes, the quotient in the lower, earlier part.
inline uint8x16_t digit_lanes_of_magnitudes(uint32x2_t magnitudes)
{
    const uint32x2_t high = vmovn_u64(vshrq_n_u64(vmull_n_u32(magnitudes, 109951163), 40));
    const uint32x2_t low = vmls_n_u32(magnitudes, high, 10000);
    const uint32x4_t halves = vcombine_u32(vzip1_u32(high, low), vzip2_u32(high, low));
    const uint32x4_t hundreds = vshrq_n_u32(vmulq_n_u32(halves, 5243), 19);
    const uint16x8_t pairs = vreinterpretq_u16_u32(vsliq_n_u32(hundreds, vmlsq_n_u32(halves, hundreds, 100), 16));
    const uint16x8_t tens = vshrq_n_u16(vmulq_n_u16(pairs, 103), 10);
    const uint8x16_t digits = vreinterpretq_u8_u16(vsliq_n_u16(tens, vmlsq_n_u16(pairs, tens, 10), 8));
    return vaddq_u8(digits, vdupq_n_u8('0'));
}

// The lanes' digits shifted down by eight bits for each leading zero, of
// which each lane has 8 - count.
inline uint8x16_t without_leading_zeros(uint8x16_t digits, uint32x2_t count)
{
    const int64x2_t shift = vnegq_s64(vreinterpretq_s64_u64(vshll_n_u32(vsub_u32(vdup_n_u32(8), count), 3)));
    return vreinterpretq_u8_u64(vshlq_u64(vreinterpretq_u64_u8(digits), shift));
}

// Lanes 0 to 3: the decimal text of |values[k]| (k < 4, each below 10^8),
// '0' to '9', the first digit in byte 0 and zero bytes after the last;
// lanes 4 and above, on a wider vector, zero.  counts gets the number of
// digits of value k in its byte k.  Reads the 16 bytes of values[0, 4).
// The count from the magnitude alone, apart from the digits: one, and one
// more for each of 10, 100, ... 10^7 it reaches.
inline vector digit_texts_of_magnitudes(const std::int32_t* values, std::uint32_t& counts)
{
    const uint32x4_t magnitudes = vreinterpretq_u32_s32(vabsq_s32(vld1q_s32(values)));
    uint32x4_t count = vdupq_n_u32(1);
    for (std::uint32_t power = 10; power <= 10000000; power *= 10)
        count = vsubq_u32(count, vcgeq_u32(magnitudes, vdupq_n_u32(power)));
    counts = vget_lane_u32(vreinterpret_u32_u8(vmovn_u16(vcombine_u16(vmovn_u32(count), vdup_n_u16(0)))), 0);
    return {without_leading_zeros(digit_lanes_of_magnitudes(vget_low_u32(magnitudes)), vget_low_u32(count)),
            without_leading_zeros(digit_lanes_of_magnitudes(vget_high_u32(magnitudes)), vget_high_u32(count))};
}

// Lane LANE (0 to 3) as a number, its first byte the lowest.
template <int LANE>
inline std::uint64_t lane_word(vector lanes)
{
    return vgetq_lane_u64(vreinterpretq_u64_u8(LANE < 2 ? lanes.low : lanes.high), LANE % 2);
}

// And append_positions: the positions of the set bits of a 64-bit mask.
#include "vector/vector_layer_positions_by_bit.h"
