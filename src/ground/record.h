#pragma once

#include <cstddef>
#include <cstdint>

// One record of the input: the key (a, b) and the values x and y, the four
// numbers in their order.  The scanner reads them, the table stores y under
// the key, and the diagnostic lines print all four.
struct record {
    std::int32_t a;
    std::int32_t b;
    std::int32_t x;
    std::int32_t y;
};

// The most records handed on in one batch: the scanner's batches hold no
// more, so that the stores can answer for a batch one bit a record in a
// 64-bit mask.
inline constexpr std::size_t RECORD_BATCH_LIMIT = 64;
