/*
 * Holds the decimal formatters and the digit counter against snprintf and against known digit
 * counts. Each formatter runs through format_with, which gives it a place inside a guarded buffer
 * and returns the text along with whether the bytes outside its room survived. A formatter that
 * leaves its room yields an empty text, which no number prints as, so the tests that compare only
 * texts catch an overrun too. The inputs are edge values, random values of mixed widths and an
 * unbroken range around zero.
 */
#include "ground/decimal_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string printed(std::int64_t value)
{
    // The longest 64-bit value takes 20 characters and a terminator, so nothing is cut and the
    // returned length is the whole text.
    std::array<char, 32> text;
    const int length = std::snprintf(text.data(), text.size(), "%lld", static_cast<long long>(value));
    return std::string(text.data(), static_cast<std::size_t>(length));
}

// Guard bytes around the room a formatter may use, to see that it keeps to
// it; the text is what lies between out and the returned end.
struct formatted {
    std::string text;
    bool kept_to_its_room;
};

// No decimal text contains this character, so a digit or sign written outside the room shows.
constexpr char GUARD = '#';

template <typename value_type, typename formatter>
formatted format_with(formatter format, value_type value, std::size_t room)
{
    std::array<char, 64> buffer;
    buffer.fill(GUARD);
    // Starting 16 bytes in leaves guards on both sides: a room of 20 bytes covers indexes 16 to
    // 35, with 28 guard bytes after it.
    char* const out = buffer.data() + 16;
    const char* const end = format(out, value);
    bool kept = end >= out && static_cast<std::size_t>(end - out) <= room;
    // Only bytes outside the room are checked: a formatter may write past its returned end as long
    // as it stays within the room.
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        const bool inside = i >= 16 && i < 16 + room;
        if (!inside && buffer[i] != GUARD)
            kept = false;
    }
    // An end outside the room gives no usable length, so the text is built only when the check
    // held.
    return {kept ? std::string(out, static_cast<std::size_t>(end - out)) : std::string(), kept};
}

formatted format_pairs32(std::int32_t value)
{
    // The lambda fixes the parameter type, which selects the 32-bit overload; the bare overloaded
    // name could not be deduced as a template argument.
    return format_with([](char* out, std::int32_t v) { return append_decimal(out, v); }, value,
                       DECIMAL_INT32_BYTES);
}

formatted format_branch_free(std::int32_t value)
{
    return format_with([](char* out, std::int32_t v) { return append_decimal_branch_free(out, v); }, value,
                       DECIMAL_INT32_BYTES);
}

formatted format_pairs64(std::int64_t value)
{
    return format_with([](char* out, std::int64_t v) { return append_decimal(out, v); }, value,
                       DECIMAL_INT64_BYTES);
}

// The values where a digit count, a pair, a lane or the sign changes: the
// ends of the types, every power of ten and of two and their neighbours,
// with both signs.
std::vector<std::int64_t> edge_values()
{
    // The loops below stop short of the 64-bit ends, so those are listed here.
    std::vector<std::int64_t> values = {0,
                                        std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max(),
                                        std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max()};
    std::uint64_t power_of_ten = 1;
    // Exponent 2 gives 98 to 102 and -98 to -102. The last multiplication reaches 10^19, which
    // fits only because the variable is unsigned.
    for (int exponent = 0; exponent < 19; ++exponent, power_of_ten *= 10)
        for (std::int64_t step = -2; step <= 2; ++step) {
            values.push_back(static_cast<std::int64_t>(power_of_ten) + step);
            values.push_back(-static_cast<std::int64_t>(power_of_ten) - step);
        }
    // Bit 62 is the last whose power fits in a signed 64-bit value.
    for (int bit = 0; bit < 63; ++bit)
        for (std::int64_t step = -1; step <= 1; ++step) {
            values.push_back((std::int64_t{1} << bit) + step);
            values.push_back(-(std::int64_t{1} << bit) - step);
        }
    return values;
}

bool fits_32_bits(std::int64_t value)
{
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

TEST(decimal_text, edge_values_read_as_printf_writes_them)
{
    for (const std::int64_t value : edge_values()) {
        const formatted wide = format_pairs64(value);
        EXPECT_TRUE(wide.kept_to_its_room) << value;
        EXPECT_EQ(wide.text, printed(value));
        if (!fits_32_bits(value))
            continue;
        const auto narrow = static_cast<std::int32_t>(value);
        const formatted pairs = format_pairs32(narrow);
        const formatted branch_free = format_branch_free(narrow);
        EXPECT_TRUE(pairs.kept_to_its_room) << value;
        EXPECT_TRUE(branch_free.kept_to_its_room) << value;
        EXPECT_EQ(pairs.text, printed(value));
        EXPECT_EQ(branch_free.text, printed(value));
    }
}

TEST(decimal_text, longest_values_fill_their_room_exactly)
{
    // The minimum has the most digits and a sign: 11 characters in 32 bits, 20 in 64.
    EXPECT_EQ(format_pairs32(std::numeric_limits<std::int32_t>::min()).text.size(), DECIMAL_INT32_BYTES);
    EXPECT_EQ(format_branch_free(std::numeric_limits<std::int32_t>::min()).text.size(), DECIMAL_INT32_BYTES);
    EXPECT_EQ(format_pairs64(std::numeric_limits<std::int64_t>::min()).text.size(), DECIMAL_INT64_BYTES);
}

// Random values of every bit width, so that short values are as common as
// long ones, against snprintf.
TEST(decimal_text, random_values_read_as_printf_writes_them)
{
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 300000; ++i) {
        const std::uint64_t bits = random();
        // The shift is unsigned and fills with zeros: a shift of 60 leaves 0 to 15.
        const auto wide = static_cast<std::int64_t>(bits >> (random() % 64));
        const std::int64_t signed_wide = random() % 2 == 0 ? wide : -wide;
        ASSERT_EQ(format_pairs64(signed_wide).text, printed(signed_wide));
        const auto narrow = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits) >> (random() % 32));
        ASSERT_EQ(format_pairs32(narrow).text, printed(narrow));
        ASSERT_EQ(format_branch_free(narrow).text, printed(narrow));
    }
}

// Every value from -2 * 10^6 to 2 * 10^6: all numbers of up to six digits.
TEST(decimal_text, every_short_value_reads_as_printf_writes_it)
{
    for (std::int32_t value = -2000000; value <= 2000000; ++value) {
        const std::string expected = printed(value);
        ASSERT_EQ(format_pairs32(value).text, expected);
        ASSERT_EQ(format_branch_free(value).text, expected);
    }
}

TEST(decimal_text, digit_count_of_every_width)
{
    EXPECT_EQ(decimal_digits(0), 1);
    std::uint64_t power_of_ten = 1;
    for (int digits = 1; digits <= 19; ++digits) {
        EXPECT_EQ(decimal_digits(power_of_ten), digits);
        // With digits at 3 this checks 100 and 999. At 19 the product is 10^19, still within 64
        // unsigned bits; one more round would overflow, so the 20-digit case is checked after the
        // loop.
        EXPECT_EQ(decimal_digits(power_of_ten * 10 - 1), digits);
        power_of_ten *= 10;
    }
    EXPECT_EQ(decimal_digits(std::numeric_limits<std::uint64_t>::max()), 20);
}

} // namespace
