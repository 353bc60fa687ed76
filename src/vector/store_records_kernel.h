// The records' stores on the AVX-512 path: store_records (packed_table.h)
// written over the vector layer's 32-bit words, which the AVX-512 layer
// and the tests' emulated one have, and compiled beside the reading ahead
// (read_ahead_kernel.h), inside the namespace and target region of
// vector_avx512.cpp, after kernel_context.h; so it includes nothing and
// has no include guard.  The scalar store_records is the reference.  Only
// AVX-512 has a scatter, which stores a step's records in one instruction;
// AVX2 and Advanced SIMD would store them one at a time, which did not
// earn its place against the scalar stores, so their paths take those.
//
// A step takes RECORD_WORDS records (VECTOR_BYTES / 4), a, b, x and y each
// in a vector of words, word k for record k, and works out for all of them
// at once what the header's functions give one key:
//
//   owned    tableau2c_in_triangle: a - 1 < 127 and b - 1 < 127 - (a - 1),
//            unsigned
//   place    tableau2c_place: d = (b - 1) * 127 + (a - 1), and where
//            b - 1 >= 64 (folded), ~d + 16256
//   beyond   the exact a + b above 128: b > -2^31 + 128 and a > 128 - b,
//            which cannot wrap for such b (for smaller b no int a is
//            beyond)
//   line     beyond, and x or y not zero
//
// The owned records' y go to their places in one store_words_at, in
// order, so that of two with one key the later stays; a step with none
// skips it, a branch per step rather than per record, which input of one
// kind (all inside, all beyond) takes the same way every time.

constexpr std::size_t RECORD_WORDS = VECTOR_BYTES / 4;
static_assert(RECORD_BATCH_LIMIT % RECORD_WORDS == 0, "whole steps in a batch of 64");

// As packed_table.h says of store_records.
std::uint64_t store_records(packed_table& table, const record* records, std::size_t count)
{
    static_assert(sizeof(table.cells) == sizeof(std::int32_t) * PACKED_ROWS * PACKED_COLUMNS, "rows one after another");
    std::int32_t* const cells = table.cells.data()->data();
    const vector one = repeat_word(1);
    std::uint64_t lines = 0;
    for (std::size_t first = 0; first < count; first += RECORD_WORDS) {
        const std::size_t step = count - first < RECORD_WORDS ? count - first : RECORD_WORDS;
        // Words past step are zero: a key (0, 0), neither owned nor beyond.
        const record_words r = load_record_words(records + first, step);
        const vector a_1 = subtract_words(r.a, one);
        const vector b_1 = subtract_words(r.b, one);
        const word_marks owned = word_marks_and(words_below(a_1, repeat_word(127)),
                                                words_below(b_1, subtract_words(repeat_word(127), a_1)));
        if (word_bits(owned) != 0) {
            const vector direct = add_words(multiply_words(b_1, repeat_word(PACKED_COLUMNS)), a_1);
            const vector folded = marked_words(words_below(repeat_word(63), b_1));
            const vector place = add_words(bits_xor(direct, folded),
                                           bits_and(folded, repeat_word(2 * PACKED_ROWS * PACKED_COLUMNS)));
            store_words_at(cells, place, r.y, owned);
        }
        const word_marks beyond =
            word_marks_and(words_greater(r.b, repeat_word(static_cast<std::uint32_t>(INT32_MIN + 128))),
                           words_greater(r.a, subtract_words(repeat_word(128), r.b)));
        const word_marks line = word_marks_and(beyond, words_not_zero(bits_or(r.x, r.y)));
        lines |= std::uint64_t{word_bits(line)} << first;
    }
    return lines;
}
