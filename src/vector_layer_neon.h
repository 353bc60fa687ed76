// The vector layer for AArch64 with Advanced SIMD (NEON): the operations
// that record_scanner_kernel.h is written against, on a pair of 128-bit
// registers.  Included by record_scanner_neon.cpp alone, inside its
// namespace, after <arm_neon.h>.  A layer for another instruction set
// offers the same names with the same meaning (vector_layer_avx2.h).

// 32 bytes, or four 64-bit lanes: bytes 0 to 15 (lanes 0 and 1) in low,
// 16 to 31 in high.  Byte k of a lane is byte k of its text: the targets
// are little-endian.
struct vector32 {
    uint8x16_t low;
    uint8x16_t high;
};

inline vector32 load_bytes(const unsigned char* bytes)
{
    return {vld1q_u8(bytes), vld1q_u8(bytes + 16)};
}

// Lane k: the eight bytes at lane_k.
inline vector32 load_lanes(const unsigned char* lane0, const unsigned char* lane1, const unsigned char* lane2,
                           const unsigned char* lane3)
{
    return {vcombine_u8(vld1_u8(lane0), vld1_u8(lane1)), vcombine_u8(vld1_u8(lane2), vld1_u8(lane3))};
}

inline vector32 repeat_byte(unsigned char byte)
{
    return {vdupq_n_u8(byte), vdupq_n_u8(byte)};
}

inline vector32 repeat_lane(std::uint64_t lane)
{
    const uint8x16_t lanes = vreinterpretq_u8_u64(vdupq_n_u64(lane));
    return {lanes, lanes};
}

// 0xFF in each byte equal to byte, 0 in the others.
inline vector32 bytes_equal(vector32 bytes, unsigned char byte)
{
    return {vceqq_u8(bytes.low, vdupq_n_u8(byte)), vceqq_u8(bytes.high, vdupq_n_u8(byte))};
}

// 0xFF in each byte below limit, as unsigned bytes.
inline vector32 bytes_below(vector32 bytes, unsigned char limit)
{
    return {vcltq_u8(bytes.low, vdupq_n_u8(limit)), vcltq_u8(bytes.high, vdupq_n_u8(limit))};
}

// Each byte minus byte, wrapping.
inline vector32 subtract_bytes(vector32 bytes, unsigned char byte)
{
    return {vsubq_u8(bytes.low, vdupq_n_u8(byte)), vsubq_u8(bytes.high, vdupq_n_u8(byte))};
}

inline vector32 bits_or(vector32 l, vector32 r)
{
    return {vorrq_u8(l.low, r.low), vorrq_u8(l.high, r.high)};
}

inline vector32 bits_and(vector32 l, vector32 r)
{
    return {vandq_u8(l.low, r.low), vandq_u8(l.high, r.high)};
}

// l & ~r.
inline vector32 bits_and_not(vector32 l, vector32 r)
{
    return {vbicq_u8(l.low, r.low), vbicq_u8(l.high, r.high)};
}

inline vector32 bits_xor(vector32 l, vector32 r)
{
    return {veorq_u8(l.low, r.low), veorq_u8(l.high, r.high)};
}

// Bit i: byte i of marks, each 0xFF or 0, is 0xFF.  Each byte keeps its
// own bit of a byte, and three rounds of pairwise sums gather eight
// neighbours into one byte.
inline std::uint32_t byte_bits(vector32 marks)
{
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    uint8x16_t sums = vpaddq_u8(vandq_u8(marks.low, weights), vandq_u8(marks.high, weights));
    sums = vpaddq_u8(sums, sums);
    sums = vpaddq_u8(sums, sums);
    return vgetq_lane_u32(vreinterpretq_u32_u8(sums), 0);
}

// Each 64-bit lane shifted down by BITS, zeros coming in at the top.
template <int BITS>
inline vector32 lanes_shifted_down(vector32 lanes)
{
    return {vreinterpretq_u8_u64(vshrq_n_u64(vreinterpretq_u64_u8(lanes.low), BITS)),
            vreinterpretq_u8_u64(vshrq_n_u64(vreinterpretq_u64_u8(lanes.high), BITS))};
}

inline vector32 add_lanes(vector32 l, vector32 r)
{
    return {vreinterpretq_u8_u64(vaddq_u64(vreinterpretq_u64_u8(l.low), vreinterpretq_u64_u8(r.low))),
            vreinterpretq_u8_u64(vaddq_u64(vreinterpretq_u64_u8(l.high), vreinterpretq_u64_u8(r.high)))};
}

inline vector32 subtract_lanes(vector32 l, vector32 r)
{
    return {vreinterpretq_u8_u64(vsubq_u64(vreinterpretq_u64_u8(l.low), vreinterpretq_u64_u8(r.low))),
            vreinterpretq_u8_u64(vsubq_u64(vreinterpretq_u64_u8(l.high), vreinterpretq_u64_u8(r.high)))};
}

// All ones in each lane that is not zero, zeros in the others.
inline vector32 lanes_not_zero(vector32 lanes)
{
    const uint64x2_t low = vreinterpretq_u64_u8(lanes.low);
    const uint64x2_t high = vreinterpretq_u64_u8(lanes.high);
    return {vreinterpretq_u8_u64(vtstq_u64(low, low)), vreinterpretq_u8_u64(vtstq_u64(high, high))};
}

// Bit k: lane k of marks, each all ones or zero, is all ones.
inline unsigned lane_bits(vector32 marks)
{
    const uint64x2_t low = vreinterpretq_u64_u8(marks.low);
    const uint64x2_t high = vreinterpretq_u64_u8(marks.high);
    return static_cast<unsigned>((vgetq_lane_u64(low, 0) >> 63) | (vgetq_lane_u64(low, 1) >> 63 << 1) |
                                 (vgetq_lane_u64(high, 0) >> 63 << 2) | (vgetq_lane_u64(high, 1) >> 63 << 3));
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

inline vector32 value_of_digit_lanes(vector32 digits)
{
    return {value_of_digit_lanes(digits.low), value_of_digit_lanes(digits.high)};
}

// 10^8 high + low in each lane, high below 2^32.
inline uint8x16_t join_high_and_low(uint8x16_t high, uint8x16_t low)
{
    return vreinterpretq_u8_u64(vmlal_u32(vreinterpretq_u64_u8(low), vmovn_u64(vreinterpretq_u64_u8(high)),
                                          vdup_n_u32(100000000)));
}

inline vector32 join_high_and_low(vector32 high, vector32 low)
{
    return {join_high_and_low(high.low, low.low), join_high_and_low(high.high, low.high)};
}

// The low 32 bits of lanes 0 to 3, in order, as sixteen bytes at out.
inline void store_low_halves(unsigned char* out, vector32 lanes)
{
    const uint32x4_t halves =
        vcombine_u32(vmovn_u64(vreinterpretq_u64_u8(lanes.low)), vmovn_u64(vreinterpretq_u64_u8(lanes.high)));
    vst1q_u8(out, vreinterpretq_u8_u32(halves));
}
