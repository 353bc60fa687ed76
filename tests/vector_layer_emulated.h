// The vector layer in plain C++: the operations of vector_layer_neon.h
// (which says what each does), at the width the includer sets with
// VECTOR_BYTES (32 or 64) before it includes this file inside a namespace
// of its own.  The tests run the kernel over it at each width the real
// layers have, on any machine, and check each real layer's operations
// against it.  The includer then includes the way of positions its width
// takes (vector_layer_positions_by_bit.h or _by_compress.h).  No include
// guard.
//
// A 64-bit lane is the little-endian word of its eight bytes on every
// processor (byte_order.h), as in the registers of x86-64 and AArch64,
// so that lane arithmetic on text is the same on a big-endian one.  The
// 32-bit words (positions and the values stored) are numbers the kernel
// reads back from memory, and so are in the processor's own order.

struct vector {
    std::array<std::uint8_t, VECTOR_BYTES> bytes;
};
// Bit i for byte i, bit k for lane k, as in a mask register.
using byte_marks = std::uint64_t;
using lane_marks = unsigned;

constexpr std::size_t EMULATED_LANES = VECTOR_BYTES / 8;

inline std::uint64_t lane_of(const vector& v, std::size_t k)
{
    return load_little_endian(v.bytes.data() + 8 * k);
}

inline void set_lane(vector& v, std::size_t k, std::uint64_t lane)
{
    store_little_endian(v.bytes.data() + 8 * k, lane);
}

inline vector load_bytes(const unsigned char* bytes)
{
    vector v;
    std::memcpy(v.bytes.data(), bytes, VECTOR_BYTES);
    return v;
}

inline void store_bytes(unsigned char* out, vector bytes)
{
    std::memcpy(out, bytes.bytes.data(), VECTOR_BYTES);
}

inline vector load_lanes(const unsigned char* text, const std::uint32_t* offsets, std::uint32_t back)
{
    vector v;
    for (std::size_t k = 0; k < EMULATED_LANES; ++k)
        std::memcpy(v.bytes.data() + 8 * k, text + offsets[k] - back, 8);
    return v;
}

inline vector repeat_byte(unsigned char byte)
{
    vector v;
    v.bytes.fill(byte);
    return v;
}

inline vector repeat_lane(std::uint64_t lane)
{
    vector v;
    for (std::size_t k = 0; k < EMULATED_LANES; ++k)
        set_lane(v, k, lane);
    return v;
}

// The bytes for which test holds.
template <class Test>
inline byte_marks bytes_where(vector bytes, Test test)
{
    byte_marks marks = 0;
    for (std::size_t i = 0; i < VECTOR_BYTES; ++i)
        marks |= std::uint64_t{test(bytes.bytes[i])} << i;
    return marks;
}

inline byte_marks bytes_equal(vector bytes, unsigned char byte)
{
    return bytes_where(bytes, [byte](std::uint8_t c) { return c == byte; });
}

inline byte_marks bytes_below(vector bytes, unsigned char limit)
{
    return bytes_where(bytes, [limit](std::uint8_t c) { return c < limit; });
}

inline byte_marks bytes_at_least(vector bytes, unsigned char limit)
{
    return bytes_where(bytes, [limit](std::uint8_t c) { return c >= limit; });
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
    vector v;
    for (std::size_t i = 0; i < VECTOR_BYTES; ++i)
        v.bytes[i] = (marks >> i & 1) != 0 ? 0xFF : 0;
    return v;
}

// Each byte, or pair of bytes, or lane, through a function.
template <class Function>
inline vector each_byte(vector l, vector r, Function function)
{
    vector v;
    for (std::size_t i = 0; i < VECTOR_BYTES; ++i)
        v.bytes[i] = static_cast<std::uint8_t>(function(l.bytes[i], r.bytes[i]));
    return v;
}

template <class Function>
inline vector each_lane(vector l, vector r, Function function)
{
    vector v;
    for (std::size_t k = 0; k < EMULATED_LANES; ++k)
        set_lane(v, k, function(lane_of(l, k), lane_of(r, k)));
    return v;
}

inline vector subtract_bytes(vector bytes, unsigned char byte)
{
    return each_byte(bytes, repeat_byte(byte), [](std::uint8_t l, std::uint8_t r) { return l - r; });
}

inline vector bits_or(vector l, vector r)
{
    return each_byte(l, r, [](std::uint8_t a, std::uint8_t b) { return a | b; });
}

inline vector bits_and(vector l, vector r)
{
    return each_byte(l, r, [](std::uint8_t a, std::uint8_t b) { return a & b; });
}

inline vector bits_and_not(vector l, vector r)
{
    return each_byte(l, r, [](std::uint8_t a, std::uint8_t b) { return a & ~b; });
}

template <int BITS>
inline vector lanes_shifted_down(vector lanes)
{
    return each_lane(lanes, lanes, [](std::uint64_t l, std::uint64_t) { return l >> BITS; });
}

inline vector add_lanes(vector l, vector r)
{
    return each_lane(l, r, [](std::uint64_t a, std::uint64_t b) { return a + b; });
}

inline lane_marks lanes_zero(vector lanes)
{
    lane_marks marks = 0;
    for (std::size_t k = 0; k < EMULATED_LANES; ++k)
        marks |= unsigned{lane_of(lanes, k) == 0} << k;
    return marks;
}

inline lane_marks lanes_not_zero(vector lanes)
{
    return ~lanes_zero(lanes) & ((1U << EMULATED_LANES) - 1);
}

inline lane_marks lane_marks_or(lane_marks l, lane_marks r)
{
    return l | r;
}

inline unsigned lane_bits(lane_marks marks)
{
    return marks;
}

inline vector negated_lanes(vector lanes, lane_marks negate)
{
    vector v = lanes;
    for (std::size_t k = 0; k < EMULATED_LANES; ++k)
        if ((negate >> k & 1) != 0)
            set_lane(v, k, 0 - lane_of(lanes, k));
    return v;
}

inline vector value_of_digit_lanes(vector digits)
{
    vector v;
    for (std::size_t k = 0; k < EMULATED_LANES; ++k) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 8; ++i)
            value = 10 * value + digits.bytes[8 * k + i];
        set_lane(v, k, value);
    }
    return v;
}

// The low 32 bits of high, as the real layers' multiplies take them.
inline vector join_high_and_low(vector high, vector low)
{
    return each_lane(high, low, [](std::uint64_t h, std::uint64_t l) { return (h & 0xFFFFFFFF) * 100000000 + l; });
}

inline void store_low_halves(unsigned char* out, vector lanes)
{
    for (std::size_t k = 0; k < EMULATED_LANES; ++k) {
        const auto half = static_cast<std::uint32_t>(lane_of(lanes, k));
        std::memcpy(out + 4 * k, &half, 4);
    }
}

inline vector words_counting_up(std::uint32_t first)
{
    vector v;
    for (std::uint32_t w = 0; w < VECTOR_BYTES / 4; ++w) {
        const std::uint32_t word = first + w;
        std::memcpy(v.bytes.data() + 4 * w, &word, 4);
    }
    return v;
}

// Lanes 0 to 3: the text of |values[k]|, '0' to '9', the first digit in
// byte 0, zeros after; the lanes above zero; counts: the length of text k
// in byte k.
inline vector digit_texts_of_magnitudes(const std::int32_t* values, std::uint32_t& counts)
{
    vector v{};
    counts = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        std::uint64_t magnitude = values[k] < 0 ? 0 - std::uint64_t(std::int64_t{values[k]}) : std::uint64_t(values[k]);
        std::array<std::uint8_t, 20> reversed;
        std::size_t length = 0;
        do {
            reversed[length++] = static_cast<std::uint8_t>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        for (std::size_t i = 0; i < length; ++i)
            v.bytes[8 * k + i] = reversed[length - 1 - i];
        counts |= static_cast<std::uint32_t>(length) << (8 * k);
    }
    return v;
}

// The records' stores: 32-bit words in the processor's own order (the
// records are numbers in memory), VECTOR_BYTES / 4 records a step.
using word_marks = unsigned;
struct record_words {
    vector a, b, x, y;
};

constexpr std::size_t EMULATED_WORDS = VECTOR_BYTES / 4;

inline std::uint32_t word_of(const vector& v, std::size_t k)
{
    std::uint32_t word;
    std::memcpy(&word, v.bytes.data() + 4 * k, 4);
    return word;
}

inline void set_word(vector& v, std::size_t k, std::uint32_t word)
{
    std::memcpy(v.bytes.data() + 4 * k, &word, 4);
}

inline record_words load_record_words(const record* records, std::size_t count)
{
    record_words fields{};
    for (std::size_t k = 0; k < count && k < EMULATED_WORDS; ++k) {
        set_word(fields.a, k, static_cast<std::uint32_t>(records[k].a));
        set_word(fields.b, k, static_cast<std::uint32_t>(records[k].b));
        set_word(fields.x, k, static_cast<std::uint32_t>(records[k].x));
        set_word(fields.y, k, static_cast<std::uint32_t>(records[k].y));
    }
    return fields;
}

inline vector repeat_word(std::uint32_t word)
{
    vector v;
    for (std::size_t k = 0; k < EMULATED_WORDS; ++k)
        set_word(v, k, word);
    return v;
}

template <class Function>
inline vector each_word(vector l, vector r, Function function)
{
    vector v;
    for (std::size_t k = 0; k < EMULATED_WORDS; ++k)
        set_word(v, k, static_cast<std::uint32_t>(function(word_of(l, k), word_of(r, k))));
    return v;
}

template <class Test>
inline word_marks words_where(vector l, vector r, Test test)
{
    word_marks marks = 0;
    for (std::size_t k = 0; k < EMULATED_WORDS; ++k)
        marks |= unsigned{test(word_of(l, k), word_of(r, k))} << k;
    return marks;
}

inline vector add_words(vector l, vector r)
{
    return each_word(l, r, [](std::uint32_t a, std::uint32_t b) { return a + b; });
}

inline vector subtract_words(vector l, vector r)
{
    return each_word(l, r, [](std::uint32_t a, std::uint32_t b) { return a - b; });
}

inline vector multiply_words(vector l, vector r)
{
    return each_word(l, r, [](std::uint32_t a, std::uint32_t b) { return a * b; });
}

inline vector bits_xor(vector l, vector r)
{
    return each_word(l, r, [](std::uint32_t a, std::uint32_t b) { return a ^ b; });
}

inline word_marks words_below(vector l, vector r)
{
    return words_where(l, r, [](std::uint32_t a, std::uint32_t b) { return a < b; });
}

inline word_marks words_greater(vector l, vector r)
{
    return words_where(l, r, [](std::uint32_t a, std::uint32_t b) {
        return static_cast<std::int32_t>(a) > static_cast<std::int32_t>(b);
    });
}

inline word_marks words_not_zero(vector words)
{
    return words_where(words, words, [](std::uint32_t a, std::uint32_t) { return a != 0; });
}

inline word_marks word_marks_and(word_marks l, word_marks r)
{
    return l & r;
}

inline vector marked_words(word_marks marks)
{
    vector v;
    for (std::size_t k = 0; k < EMULATED_WORDS; ++k)
        set_word(v, k, (marks >> k & 1) != 0 ? 0xFFFFFFFF : 0);
    return v;
}

inline unsigned word_bits(word_marks marks)
{
    return marks;
}

inline void store_words_at(std::int32_t* base, vector places, vector values, word_marks keep)
{
    for (std::size_t k = 0; k < EMULATED_WORDS; ++k)
        if ((keep >> k & 1) != 0)
            base[word_of(places, k)] = static_cast<std::int32_t>(word_of(values, k));
}

template <int LANE>
inline std::uint64_t lane_word(vector lanes)
{
    return lane_of(lanes, LANE);
}

inline vector compress_words(vector words, std::uint16_t keep)
{
    vector v{};
    std::size_t kept = 0;
    for (std::size_t w = 0; w < VECTOR_BYTES / 4; ++w)
        if ((keep >> w & 1) != 0)
            std::memcpy(v.bytes.data() + 4 * kept++, words.bytes.data() + 4 * w, 4);
    return v;
}
