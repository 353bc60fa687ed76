// Every operation of a vector layer on the same inputs, each result noted
// as 64-bit words, so that a real layer can be held against the emulated
// one of its width, operation by operation.  Included inside a layer's
// namespace, after the layer (and its region of target code); no include
// guard.  Needs vector_layer_check.h first.

inline void note(operation_results& results, std::uint64_t word)
{
    // A word past the capacity is dropped and count stays put. apply_every_operation stays below
    // it: at 64 bytes it notes 193 words and up to 64 positions, 257 in all.
    if (results.count < OPERATION_RESULT_WORDS)
        results.words[results.count++] = word;
}

inline void note_bytes(operation_results& results, const unsigned char* bytes, std::size_t count)
{
    // Reads eight bytes a step, so count must be a multiple of 8; the smallest passed is 16, the
    // halves of a 32-byte vector.
    for (std::size_t i = 0; i < count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        note(results, word);
    }
}

inline void note_vector(operation_results& results, vector v)
{
    // Going through memory gives the same form whatever the layer's vector type is.
    unsigned char bytes[VECTOR_BYTES];
    store_bytes(bytes, v);
    note_bytes(results, bytes, VECTOR_BYTES);
}

inline void note_byte_marks(operation_results& results, byte_marks marks)
{
    // Noted both as bits and as a vector of 0xFF and 0 bytes, so each conversion of the marks is
    // checked too.
    note(results, byte_bits(marks));
    note_vector(results, marked_bytes(marks));
}

inline void note_lane_marks(operation_results& results, lane_marks marks)
{
    note(results, lane_bits(marks));
}


// Results are compared by index, so every layer must note the same operations in the same order;
// the two widths give different word counts and are not comparable with each other.
void apply_every_operation(const operation_inputs& in, operation_results& results)
{
    results.count = 0;
    const vector a = load_bytes(in.a.data());
    const vector b = load_bytes(in.b.data());
    const vector sparse = load_bytes(in.sparse.data());
    const vector digits = load_bytes(in.digits.data());
    const vector more_digits = load_bytes(in.more_digits.data());
    note_vector(results, a);
    note_vector(results, load_lanes(in.text.data(), in.offsets.data(), 0));
    // Going back 8 needs offsets of at least 8; the load above, going back 0, ends at byte 256 for
    // the largest offset, 248.
    note_vector(results, load_lanes(in.text.data(), in.offsets.data(), 8));
    note_vector(results, repeat_byte(in.byte));
    note_vector(results, repeat_lane(in.lane));
    note_byte_marks(results, bytes_equal(a, in.byte));
    note_byte_marks(results, bytes_below(a, in.limit));
    note_byte_marks(results, bytes_at_least(a, in.limit));
    note_byte_marks(results, marks_or(bytes_equal(a, in.byte), bytes_below(b, in.limit)));
    note_vector(results, subtract_bytes(a, in.byte));
    note_vector(results, bits_or(a, b));
    note_vector(results, bits_and(a, b));
    note_vector(results, bits_and_not(a, b));
    note_vector(results, lanes_shifted_down<8>(a));
    note_vector(results, lanes_shifted_down<16>(a));
    note_vector(results, lanes_shifted_down<32>(a));
    note_vector(results, add_lanes(a, b));
    // Uses sparse because its zero lanes let both outcomes occur; random bytes would hardly ever
    // fill a lane with zeros.
    note_lane_marks(results, lanes_zero(sparse));
    note_lane_marks(results, lanes_not_zero(sparse));
    note_lane_marks(results, lane_marks_or(lanes_zero(sparse), lanes_zero(bits_and(a, sparse))));
    note_vector(results, negated_lanes(a, lanes_zero(sparse)));
    note_vector(results, negated_lanes(a, lanes_not_zero(sparse)));
    note_vector(results, value_of_digit_lanes(digits));
    // The first operand counts hundred millions: lanes reading 00000012 and 00000034 join to
    // 1200000034.
    note_vector(results, join_high_and_low(value_of_digit_lanes(digits), value_of_digit_lanes(more_digits)));
    unsigned char halves[VECTOR_BYTES / 2];
    store_low_halves(halves, a);
    note_bytes(results, halves, sizeof halves);
    std::uint32_t counts = 0;
    // Fields -305, 0, 7 and 12 give the texts 305, 0, 7 and 12, and counts 0x02010103, the first
    // length in the lowest byte.
    const vector field_digits = digit_texts_of_magnitudes(in.fields.data(), counts);
    note_vector(results, field_digits);
    note(results, counts);
    // Lanes 0 to 3 exist at both widths.
    note(results, lane_word<0>(field_digits));
    note(results, lane_word<1>(a));
    note(results, lane_word<2>(field_digits));
    note(results, lane_word<3>(a));
    // Room for one position per bit of ends, plus POSITIONS_WRITTEN_PAST. Entries from count on
    // are not noted, as their content is no part of the result.
    std::uint32_t positions[64 + POSITIONS_WRITTEN_PAST];
    const std::size_t count = append_positions(positions, 0, in.ends, in.offset);
    note(results, count);
    for (std::size_t k = 0; k < count; ++k)
        note(results, positions[k]);
}
