#include "messages/message_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "emulated_layers.h"
#include "messages/messages.h"
#include "text_descriptor.h"

namespace {

struct numbered_record {
    std::int64_t index;
    record r;
};

// The line as printf writes it, which is what the lines must be.
std::string printed_line(const numbered_record& line)
{
    std::array<char, 128> text;
    const int length = std::snprintf(text.data(), text.size(), "%lld   a:%d, b:%d, x:%d, y:%d\n",
                                     static_cast<long long>(line.index), line.r.a, line.r.b, line.r.x,
                                     line.r.y);
    return std::string(text.data(), static_cast<std::size_t>(length));
}

// A way of writing the lines' fields: a code path of the build (the scalar
// formatter on PATH_SCALAR), or the fields' kernel over an emulated layer.
using fields_way = code_way;

// Each case runs on every way; a path this processor cannot run is skipped.
class diagnostic_lines : public testing::TestWithParam<fields_way> {
protected:
    void SetUp() override
    {
        if (!code_way_supported(GetParam()))
            GTEST_SKIP() << "this processor does not run the " << GetParam().name << " path";
    }

    // Starts lines on the way's formatter of the fields.
    static void start(message_buffer& lines, int output)
    {
        message_buffer_start(lines, output, GetParam().operations.record_fields);
    }

    // Prints the lines through message_buffer into a temporary file and
    // returns the bytes that reached it.
    static std::string printed_through_buffer(const std::vector<numbered_record>& lines_to_print)
    {
        const int output = test_files::empty_descriptor();
        // Static: the buffer is larger than a test thread's stack should carry.
        static message_buffer lines;
        start(lines, output);
        for (const numbered_record& line : lines_to_print)
            append_diagnostic_line(lines, line.index, line.r);
        flush_messages(lines);
        EXPECT_FALSE(lines.failed);
        std::string text = test_files::text_of(output);
        close(output);
        return text;
    }
};

INSTANTIATE_TEST_SUITE_P(ways, diagnostic_lines,
                         testing::ValuesIn(every_code_way()),
                         [](const testing::TestParamInfo<fields_way>& info) { return std::string(info.param.name); });

std::string printed_lines(const std::vector<numbered_record>& lines)
{
    std::string text;
    for (const numbered_record& line : lines)
        text += printed_line(line);
    return text;
}

constexpr std::int32_t INT32_LOWEST = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t INT32_HIGHEST = std::numeric_limits<std::int32_t>::max();

TEST_P(diagnostic_lines, one_line_has_the_exact_text)
{
    EXPECT_EQ(printed_through_buffer({{5, {100, 50, 0, 3}}}), "5   a:100, b:50, x:0, y:3\n");
}

TEST_P(diagnostic_lines, fields_at_the_ends_of_their_range)
{
    const std::vector<numbered_record> lines = {
        {0, {INT32_LOWEST, INT32_LOWEST, INT32_LOWEST, INT32_LOWEST}},
        {1, {INT32_HIGHEST, INT32_HIGHEST, INT32_HIGHEST, INT32_HIGHEST}},
        {std::int64_t{1} << 31, {129, 0, -1, 0}},
        {std::numeric_limits<std::int64_t>::max(), {INT32_LOWEST, INT32_HIGHEST, -1, 1}},
    };
    EXPECT_EQ(printed_through_buffer(lines), printed_lines(lines));
}

// Indices one apart are counted up in the text: across a carry into one
// digit (19 to 20) and into two (1099 to 1100), a growth in width (9 to 10,
// 99 to 100), a carry out of the eight digits counted in a word
// (99999999 to 100000000), 2^31 and 64-bit widths, and after a gap.
TEST_P(diagnostic_lines, consecutive_and_skipped_indices)
{
    std::vector<numbered_record> lines;
    const std::vector<std::int64_t> runs = {0, 15, 95, 1095, 99995, 99999995, 2147483640, 123499999995LL,
                                            999999999999999995LL};
    for (const std::int64_t first : runs) {
        for (std::int64_t index = first; index < first + 10; ++index)
            lines.push_back({index, {200, static_cast<std::int32_t>(index % 1000), 1, -1}});
        lines.push_back({first + 12, {300, 300, 0, 7}}); // a gap of two
        lines.push_back({first + 13, {300, 300, 0, 8}});
    }
    EXPECT_EQ(printed_through_buffer(lines), printed_lines(lines));
}

// Indices further apart: steps of two digits and more (added to the
// counted word), of eight (the most it takes), of nine and more (formatted
// again), and an index below the last (a caller's new count).
TEST_P(diagnostic_lines, indices_far_apart)
{
    std::vector<numbered_record> lines;
    const std::vector<std::int64_t> indices = {0,         99,        100,        10099,     10100,
                                               99999,     100250,    99999906,   199999812, 199999813,
                                               300000000, 1300000005, 1300000006, 50,       40,
                                               40,        39,        123456789012LL, 123456789013LL, 7};
    for (const std::int64_t index : indices)
        lines.push_back({index, {-130, 260, 0, 1}});
    EXPECT_EQ(printed_through_buffer(lines), printed_lines(lines));
}

// The longest lines there are, one after another, so that they meet the
// end of the buffer at every offset a line's room allows.
TEST_P(diagnostic_lines, longest_lines_across_buffers)
{
    std::vector<numbered_record> lines;
    const std::int64_t first = std::numeric_limits<std::int64_t>::max() - 6000;
    for (std::int64_t index = first; index < first + 5000; ++index)
        lines.push_back({index, {INT32_LOWEST, INT32_LOWEST, INT32_LOWEST, INT32_LOWEST}});
    const std::string text = printed_through_buffer(lines);
    ASSERT_GT(text.size(), 4 * sizeof(message_buffer::text));
    EXPECT_EQ(text, printed_lines(lines));
}

// Fields of every width from one digit to ten and both signs, in each of the
// four places.
TEST_P(diagnostic_lines, fields_of_every_width_in_every_place)
{
    std::vector<numbered_record> lines;
    std::int64_t index = 7;
    std::int64_t power_of_ten = 1;
    for (int digits = 1; digits <= 10; ++digits, power_of_ten *= 10)
        for (const std::int64_t magnitude : {power_of_ten, 2 * power_of_ten - 1, 10 * power_of_ten - 1})
            for (const std::int64_t sign : {1, -1})
                for (int place = 0; place < 4; ++place) {
                    const auto value = static_cast<std::int32_t>(
                        std::clamp<std::int64_t>(sign * magnitude, INT32_LOWEST, INT32_HIGHEST));
                    std::array<std::int32_t, 4> fields = {65, 0, 3, -4};
                    fields[static_cast<std::size_t>(place)] = value;
                    lines.push_back({index++, {fields[0], fields[1], fields[2], fields[3]}});
                }
    EXPECT_EQ(printed_through_buffer(lines), printed_lines(lines));
}

// Many more lines than the buffer holds, of every width: every byte reaches
// the stream once and in order, across each time the buffer is handed on.
TEST_P(diagnostic_lines, lines_across_many_buffers)
{
    std::mt19937 random(77);
    std::vector<numbered_record> lines;
    std::int64_t index = 0;
    for (int i = 0; i < 20000; ++i) {
        index += 1 + (random() % 4 == 0 ? random() % 50 : 0);
        const auto any = [&] {
            const auto magnitude = static_cast<std::uint32_t>(random() >> (random() % 32));
            return static_cast<std::int32_t>(random() % 2 ? magnitude : 0U - magnitude);
        };
        lines.push_back({index, {any(), any(), any(), any()}});
    }
    const std::string text = printed_through_buffer(lines);
    ASSERT_GT(text.size(), 4 * sizeof(message_buffer::text));
    EXPECT_EQ(text, printed_lines(lines));
}

// Warnings, "PATH:LINE:COLUMN: warning: " before the line: the line
// counted up in the text or not, the column of one digit, of two (9 to 10)
// and of 64 bits.
TEST_P(diagnostic_lines, warnings_name_their_line_and_column)
{
    const int output = test_files::empty_descriptor();
    static message_buffer lines;
    start(lines, output);
    const struct {
        std::int64_t line;
        std::int64_t column;
    } places[] = {{1, 1}, {1, 9}, {2, 10}, {9, 1}, {10, 123}, {10, 1}, {7, std::numeric_limits<std::int64_t>::max()}};
    std::string expected;
    std::int64_t index = 40;
    warning_words words;
    make_warning_words(words, WARNING_BEYOND_TRIANGLE, false, false);
    for (const auto& [line, column] : places) {
        const numbered_record r{index++, {200, 1, 0, -3}};
        append_warning(lines, "t.txt", line, column, r.index, r.r);
        append_warning_in_words(lines, "t.txt", line, column, r.index, r.r, words);
        // The default words and those made for beyond-triangle are one text.
        const std::string warning = "t.txt:" + std::to_string(line) + ":" + std::to_string(column) +
                                    ": warning: " + printed_line(r).substr(0, printed_line(r).size() - 1) +
                                    " [-Wbeyond-triangle]\n";
        expected += warning + warning;
    }
    flush_messages(lines);
    EXPECT_FALSE(lines.failed);
    EXPECT_EQ(test_files::text_of(output), expected);
    close(output);
}

} // namespace
