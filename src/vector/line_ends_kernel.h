// The line ends of the scanner's bytes, counted through the vector layer:
// written once, and compiled once per layer beside the reading ahead
// (read_ahead_kernel.h), inside the namespace and target region of an
// instruction set's file; so it includes nothing and has no include guard.
// The scalar count of record_scanner.cpp is the reference.

// As record_scanner.h says of line_ends_function: every CR, and every LF
// that no CR comes right before, a vector at a time; the bytes past count
// are masked off.
std::int64_t count_line_ends(const unsigned char* bytes, std::size_t count, bool after_cr)
{
    std::int64_t total = 0;
    std::uint64_t cr_before = after_cr; // bit 0: a CR just before the vector
    for (std::size_t start = 0; start < count; start += VECTOR_BYTES) {
        const vector text = load_bytes(bytes + start);
        std::uint64_t cr = byte_bits(bytes_equal(text, '\r'));
        std::uint64_t lf = byte_bits(bytes_equal(text, '\n'));
        if (count - start < VECTOR_BYTES) {
            const std::uint64_t inside = (std::uint64_t{1} << (count - start)) - 1;
            cr &= inside;
            lf &= inside;
        }
        total += std::popcount(cr) + std::popcount(lf & ~((cr << 1) | cr_before));
        cr_before = cr >> (VECTOR_BYTES - 1);
    }
    return total;
}
