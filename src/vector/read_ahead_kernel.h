// The vector method of the record scanner's reading ahead, written once
// against the vector layer (vector_layer_avx2.h, vector_layer_avx512.h,
// vector_layer_neon.h, and the tests' emulated one) and compiled once per
// layer: an instruction set's file (vector_ISA.cpp) includes its layer and
// then this file inside its namespace and its target region.  This file
// therefore includes nothing (its user has included kernel_context.h
// first) and has no include guard.
//
// The layer sets the width: a vector of VECTOR_BYTES bytes (32 or 64)
// holds VECTOR_BYTES / 8 lanes, the numbers converted a step, and the
// layer's append_positions turns a block's ends into positions, a lowest
// bit at a time or by a compress.
//
// It reads ahead the whole records of short numbers that lie in the
// buffer, in three passes, and hands everything else back to the scalar
// path.
//
// Pass 1, where the numbers end, 64 bytes a step (as simdjson finds its
// structural characters).  Each byte of the block is classified into three
// 64-bit masks, bit i for byte i, each made of one vector or two:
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
// an optional sign and digits, so the ends are all pass 2 needs.  The
// layer takes their positions out of the mask (the room after the batch
// takes the writes past the count).
//
// Pass 2, the values, a lane a number, a vector (a record or two) a step.
// Each number's
// window, the eight bytes that end with its last digit, becomes one 64-bit
// lane, the first byte of text in the lowest byte.  The digits run down
// from the top to the highest byte that is not a digit, the number's sign
// or the white space before it:
//
//     lane, low byte first   '3' '\t' '-' '1' '2' '3' '4' '5'
//     not a digit             .   FF   FF   .   .   .   .   .
//     outside the run         FF  FF   FF   .   .   .   .   .
//     digits kept             0   0    0    1   2   3   4   5
//
// "Outside" is "not a digit" copied into every lower byte of its lane, by
// three shifts of the 64-bit lanes by 8, 16 and 32 bits (a shift never
// crosses a lane, and brings zeros in at the top).  The kept digits stand
// right-aligned in eight places, leading zeros before, and the layer's
// value_of_digit_lanes combines them.  A '-' in the byte just below the
// run negates the lane.
//
// A number of eight digits or more leaves no byte of its lane outside the
// run.  Pass 2 notes the lanes of such numbers; pass 3, where there are
// any, lists them and takes them a vector at a time: the eight bytes before
// each window are converted the same way, and a long number's value, 10^8
// high + low with the sign below the high run, replaces the one pass 2
// stored:
//
//     text         ' ' \t - 2 1 4 7 4 8 3 6 4 8
//     high lane    ... \t - 2 1
//     low lane                   4 7 4 8 3 6 4 8
//     value        -(10^8 * 21 + 47483648)
//
// Apart, as a step of pass 2 that held one would convert its high lanes for
// one or two numbers, and whether it holds one is a branch that guesses
// wrong as often as not when long numbers are mixed with short ones, as y
// of every width is in a table.
//
// The high run has up to seven digits (pass 1 lets through no run of
// eleven, but one across a block's end may come), so the magnitude stays
// below 10^15, and the value is tested against -2^31..2^31 - 1 as the
// scalar path tests it.  A value out of range, or a high lane of digits
// throughout (sixteen digits or more), cuts the batch before the record
// holding it, and the scalar path reads on and reports the fault.
//
// The buffer's bounds: a block is classified only when it and the byte
// after it lie in the data, and the bytes before a window begin at least a
// byte into the buffer (the path starts sixteen bytes in), so every byte
// used is data.

// Bytes of text classified at a time, in one vector or two.
constexpr std::size_t BLOCK_BYTES = 64;
static_assert(BLOCK_BYTES % VECTOR_BYTES == 0);

// Numbers converted a step: a lane each.
constexpr std::size_t LANES = VECTOR_BYTES / 8;
static_assert(LANES % 4 == 0, "whole records a step");

// The numbers of a batch, and room past them for the ends of one last
// block (up to 32, a digit and a blank each), the layer's writes past the
// count, and the windows that fill a last step.
constexpr std::size_t BATCH_NUMBERS = 4 * SCAN_BATCH_RECORDS;
static_assert(BATCH_NUMBERS % LANES == 0);
constexpr std::size_t END_ROOM = BATCH_NUMBERS + BLOCK_BYTES / 2 + std::max(POSITIONS_WRITTEN_PAST + 1, LANES);

// A number's window: its last digit and the seven bytes before, one 64-bit
// lane, so that up to seven digits and the sign fit; the eight bytes
// before it hold the rest of a longer number.  Neither may begin before
// the buffer.
constexpr std::size_t WINDOW_BYTES = 8;

// The records' fields are stored as one run of 32-bit values.
static_assert(sizeof(record) == 4 * sizeof(std::int32_t));

struct block_classes {
    std::uint64_t digit;
    std::uint64_t sign;
    std::uint64_t valid; // digit, sign or white space
};

inline block_classes classify(const unsigned char* text)
{
    block_classes classes{0, 0, 0};
    for (std::size_t part = 0; part < BLOCK_BYTES; part += VECTOR_BYTES) {
        const vector bytes = load_bytes(text + part);
        // c - '0' below 10, as an unsigned byte, which every other byte
        // wraps above.
        const byte_marks digit = bytes_below(subtract_bytes(bytes, '0'), 10);
        const byte_marks sign = marks_or(bytes_equal(bytes, '-'), bytes_equal(bytes, '+'));
        // \t, \n, \v, \f and \r are the five codes 9 to 13.
        const byte_marks space = marks_or(bytes_equal(bytes, ' '), bytes_below(subtract_bytes(bytes, '\t'), 5));
        classes.digit |= byte_bits(digit) << part;
        classes.sign |= byte_bits(sign) << part;
        classes.valid |= byte_bits(marks_or(marks_or(digit, sign), space)) << part;
    }
    return classes;
}

// Where the numbers of the block at text end; false if the block holds a
// fault (a byte that is neither digit, sign nor white space, or a sign with
// no digit after it), which the scalar path must find, or eleven digits in
// a row.
inline bool number_ends(const unsigned char* text, std::uint64_t& ends)
{
    const block_classes classes = classify(text);
    const std::uint64_t digit = classes.digit;
    const std::uint64_t next_is_digit = static_cast<unsigned char>(text[BLOCK_BYTES] - '0') < 10;
    const std::uint64_t digit_after = (digit >> 1) | (next_is_digit << 63);
    if ((~classes.valid | (classes.sign & ~digit_after)) != 0)
        return false;
    // Bit i of long_run: bytes i to i + 10 are all digits.  Such runs, rare,
    // are left to the scalar path, which takes their leading zeros one at a
    // time; stopping here keeps text full of them from costing more than
    // there.  (A run across the block's end is checked in pass 3.)
    std::uint64_t long_run = digit & (digit >> 1);
    long_run &= long_run >> 2;
    long_run &= long_run >> 4;
    long_run &= long_run >> 3;
    if (long_run != 0)
        return false;
    ends = digit & ~digit_after;
    return true;
}

// The digits of each lane's window that run down from its top byte, as a
// magnitude in the 64-bit lane (below 10^8); the lanes of negative, whose
// run a '-' comes right before, and of all_digits, whose window is digits
// throughout and whose run may go on below it.
struct window_digits {
    vector magnitude;
    lane_marks negative;
    lane_marks all_digits;
};

inline window_digits digits_of_windows(vector window)
{
    const vector values_of_digits = subtract_bytes(window, '0');
    // The bytes at or below the highest non-digit of each lane: outside the
    // run.
    vector outside = marked_bytes(bytes_at_least(values_of_digits, 10));
    outside = bits_or(outside, lanes_shifted_down<8>(outside));
    outside = bits_or(outside, lanes_shifted_down<16>(outside));
    outside = bits_or(outside, lanes_shifted_down<32>(outside));
    // The byte just below the run: outside, and the byte above it is not.
    const vector below_run = bits_and_not(outside, lanes_shifted_down<8>(outside));
    const lane_marks negative = lanes_not_zero(bits_and(below_run, marked_bytes(bytes_equal(window, '-'))));
    const vector magnitude = value_of_digit_lanes(bits_and_not(values_of_digits, outside));
    // A lane whose lowest byte is not outside the run is digits throughout.
    const lane_marks all_digits = lanes_zero(bits_and(outside, repeat_lane(0xFF)));
    return {magnitude, negative, all_digits};
}

// Converts the LANES numbers whose windows begin at the given offsets of
// text as numbers of up to seven digits, and stores them as 32-bit values
// at values.  Returns bit k set for lane k if its window is digits
// throughout: a number of eight digits or more, for pass 3.
inline unsigned convert_short_numbers(const unsigned char* text, const std::uint32_t* offsets, unsigned char* values)
{
    const window_digits low = digits_of_windows(load_lanes(text, offsets, 0));
    store_low_halves(values, negated_lanes(low.magnitude, low.negative));
    return lane_bits(low.all_digits);
}

// Converts the long numbers listed at indices[0, LANES) (their indices
// among the batch's numbers, the last repeated to fill a vector), whose
// windows are at windows[index], and stores each as a 32-bit value at
// values + 4 index, in place of the one pass 2 stored.  The eight bytes
// before each window hold the rest of the run, up to seven digits, and the
// sign.  Returns bit k set for lane k if its value is wrong: sixteen
// digits or more, or outside the 32-bit range.
inline unsigned convert_long_numbers(const unsigned char* text, const std::uint32_t* windows,
                                     const std::uint32_t* indices, unsigned char* values)
{
    std::uint32_t offsets[LANES];
    for (std::size_t k = 0; k < LANES; ++k)
        offsets[k] = windows[indices[k]];
    const window_digits low = digits_of_windows(load_lanes(text, offsets, 0));
    const window_digits high = digits_of_windows(load_lanes(text, offsets, WINDOW_BYTES));
    const vector value = negated_lanes(join_high_and_low(high.magnitude, low.magnitude), high.negative);
    // In range, -2^31 to 2^31 - 1, when value + 2^31 has no bit above the
    // lowest 32, as the scalar path tests it.
    const lane_marks out_of_range =
        lanes_not_zero(lanes_shifted_down<32>(add_lanes(value, repeat_lane(std::uint64_t{1} << 31))));
    unsigned char stored[4 * LANES];
    store_low_halves(stored, value);
    for (std::size_t k = 0; k < LANES; ++k)
        std::memcpy(values + 4 * indices[k], stored + 4 * k, 4);
    return lane_bits(lane_marks_or(high.all_digits, out_of_range));
}

// Pass 3: the long numbers among numbers[0, count), which long_numbers
// marks (bit i of word i / 64 for number i), converted a vector at a time
// until one it cannot take.  Returns the numbers of the whole records
// before that one, or count.
inline std::size_t read_long_numbers(const unsigned char* text, const std::uint32_t* windows,
                                     const std::uint64_t* long_numbers, std::size_t count, unsigned char* values)
{
    std::uint32_t indices[BATCH_NUMBERS + LANES - 1];
    std::size_t listed = 0;
    for (std::uint32_t word = 0; 64 * word < count; ++word)
        for (std::uint64_t bits = long_numbers[word]; bits != 0; bits &= bits - 1)
            indices[listed++] = 64 * word + static_cast<std::uint32_t>(std::countr_zero(bits));
    // A last step of fewer than LANES takes the last one again.
    for (std::size_t k = listed; k < listed + LANES - 1; ++k)
        indices[k] = indices[listed - 1];
    for (std::size_t first = 0; first < listed; first += LANES) {
        const unsigned wrong = convert_long_numbers(text, windows, indices + first, values);
        if (wrong != 0)
            return indices[first + static_cast<std::size_t>(std::countr_zero(wrong))] / 4 * 4;
    }
    return count;
}

// As record_scanner.h says of read_ahead_function.
std::size_t read_ahead(record_scanner& s)
{
    const unsigned char* const text = s.buffer.data();
    // The bytes before a window are read too: they must lie in the buffer.
    if (s.state.position < 2 * WINDOW_BYTES)
        return 0;

    // Pass 1: the windows of the numbers, up to a batch, block by block
    // while a block and the byte after it lie in the data.  A window begins
    // seven bytes before the number's end.
    std::uint32_t windows[END_ROOM];
    std::size_t count = 0;
    for (std::size_t block = s.state.position; count < BATCH_NUMBERS && block + BLOCK_BYTES < s.state.end;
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
    // A last step of fewer than LANES numbers converts the first number's
    // window again in the lanes past them, and notes none of those lanes.
    for (std::size_t k = numbers; k < numbers + LANES - 1; ++k)
        windows[k] = windows[0];

    // Pass 2: every number as one of up to seven digits, a vector a step,
    // noting the long ones; pass 3 only where there are some.  A last step
    // stores values past the numbers, inside the batch.
    unsigned char* const values = reinterpret_cast<unsigned char*>(s.batch.data());
    std::uint64_t long_numbers[BATCH_NUMBERS / 64] = {};
    std::uint64_t any_long = 0;
    for (std::size_t first = 0; first < numbers; first += LANES) {
        std::uint64_t long_lanes =
            convert_short_numbers(text, windows + first, values + first * sizeof(std::int32_t));
        if (numbers - first < LANES)
            long_lanes &= (std::uint64_t{1} << (numbers - first)) - 1;
        long_numbers[first / 64] |= long_lanes << (first % 64);
        any_long |= long_lanes;
    }
    if (any_long != 0)
        numbers = read_long_numbers(text, windows, long_numbers, numbers, values);
    if (numbers == 0)
        return 0;
    // Each record's place: the last digit of its first number, which lies
    // on the record's first line.
    for (std::size_t r = 0; r < numbers / 4; ++r)
        s.record_places[r] = windows[4 * r] + (WINDOW_BYTES - 1);
    s.state.position = windows[numbers - 1] + WINDOW_BYTES;
    return numbers / 4;
}
