#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Eight bytes of text as one word in little-endian order, the first byte
// in the lowest byte of the word, whatever the processor's own order: the
// scalar reader parses digits in such words and the formatter builds them.
// On a little-endian processor the load and the store are one move; on a
// big-endian one they swap the bytes as well.

inline std::uint64_t load_little_endian(const unsigned char* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

inline void store_little_endian(void* out, std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    std::memcpy(out, &word, sizeof word);
}
