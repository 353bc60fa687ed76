// The 32-bit word operations of a layer that has them (the AVX-512 one and
// the emulated one, for the records' stores), on the same inputs as every
// other operation, each result noted as 64-bit words.  Included inside the
// layer's namespace after vector_layer_operations.h; no include guard.

inline void note_word_marks(operation_results& results, word_marks marks)
{
    note(results, word_bits(marks));
    note_vector(results, marked_words(marks));
}

void apply_every_word_operation(const operation_inputs& in, operation_results& results)
{
    results.count = 0;
    const vector a = load_bytes(in.a.data());
    const vector b = load_bytes(in.b.data());
    const vector sparse = load_bytes(in.sparse.data());
    // On a and b as 32-bit words.
    note_vector(results, repeat_word(static_cast<std::uint32_t>(in.lane)));
    note_vector(results, add_words(a, b));
    note_vector(results, subtract_words(a, b));
    note_vector(results, multiply_words(a, b));
    note_vector(results, bits_xor(a, b));
    note_word_marks(results, words_below(a, b));
    note_word_marks(results, words_greater(a, b));
    note_word_marks(results, words_not_zero(sparse));
    note_word_marks(results, word_marks_and(words_below(a, b), words_not_zero(sparse)));
    std::array<record, 16> records;
    std::memcpy(records.data(), in.text.data(), sizeof records);
    const record_words fields = load_record_words(records.data(), in.offset % (VECTOR_BYTES / 4 + 1));
    note_vector(results, fields.a);
    note_vector(results, fields.b);
    note_vector(results, fields.x);
    note_vector(results, fields.y);
    // Places 0 to 15, so that some words share one: the later must stay.
    std::array<std::int32_t, 16> cells{};
    store_words_at(cells.data(), bits_and(a, repeat_word(15)), b, words_below(a, b));
    note_bytes(results, reinterpret_cast<const unsigned char*>(cells.data()), sizeof cells);
}
