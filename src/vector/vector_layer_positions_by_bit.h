// How a layer without a compress turns the ends of a block into positions
// for the kernels: a lowest bit at a time.  Included by such a
// layer (vector_layer_avx2.h, vector_layer_neon.h) at its end, inside its
// namespace; no include guard, as each instruction set includes it anew.

// The positions written past the new count: a step writes four whatever
// the bits left.
constexpr std::size_t POSITIONS_WRITTEN_PAST = 3;

// Appends offset + i for each set bit i of ends; returns the new count.
// Four a loop step, whatever the count: one branch per four numbers.
inline std::size_t append_positions(std::uint32_t* positions, std::size_t count, std::uint64_t ends,
                                    std::uint32_t offset)
{
    const std::size_t total = count + static_cast<std::size_t>(std::popcount(ends));
    for (; count < total; count += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            positions[count + k] = offset + static_cast<std::uint32_t>(std::countr_zero(ends));
            ends &= ends - 1;
        }
    }
    return total;
}
