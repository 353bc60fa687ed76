// How a layer of 512-bit registers turns the ends of a block into positions
// for the kernels: a compress of sixteen 32-bit words at a
// time, into a register that is then stored whole (a compress straight to
// memory is slow on some processors).  Included by such a layer at its
// end, inside its namespace, after words_counting_up, compress_words and
// store_bytes; no include guard.

static_assert(VECTOR_BYTES == 64, "sixteen 32-bit words a register");

// Each store writes sixteen words whatever the count.
constexpr std::size_t POSITIONS_WRITTEN_PAST = 16;

// Appends offset + i for each set bit i of ends; returns the new count.
inline std::size_t append_positions(std::uint32_t* positions, std::size_t count, std::uint64_t ends,
                                    std::uint32_t offset)
{
    for (std::uint32_t part = 0; part < 4; ++part) {
        const auto keep = static_cast<std::uint16_t>(ends >> (16 * part));
        store_bytes(reinterpret_cast<unsigned char*>(positions + count),
                    compress_words(words_counting_up(offset + 16 * part), keep));
        count += static_cast<std::size_t>(std::popcount(keep));
    }
    return count;
}
