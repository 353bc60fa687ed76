#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The inputs of every operation of a vector layer, and their results as
// 64-bit words (vector_layer_operations.h), at either width: a layer uses
// the first VECTOR_BYTES bytes of each vector's input.
struct operation_inputs {
    std::array<unsigned char, 64> a;
    std::array<unsigned char, 64> b;
    std::array<unsigned char, 64> sparse;      // some lanes zero
    std::array<unsigned char, 64> digits;      // each 0 to 9
    std::array<unsigned char, 64> more_digits; // each 0 to 9
    std::array<unsigned char, 256> text;
    std::array<std::uint32_t, 8> offsets; // 8 to 248 into text
    std::array<std::int32_t, 4> fields;   // a record's, each of magnitude below 10^8
    unsigned char byte;
    unsigned char limit;
    std::uint64_t lane;
    std::uint64_t ends;
    std::uint32_t offset;
};

inline constexpr std::size_t OPERATION_RESULT_WORDS = 512;

struct operation_results {
    std::size_t count;
    std::array<std::uint64_t, OPERATION_RESULT_WORDS> words;
};
