#include "messages/source_excerpt.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>

#include "reference.h"
#include "text_descriptor.h"

namespace {

// The two lines for a held line of text, as they reach the messages'
// descriptor.
std::string excerpt_of(std::int64_t line_number, const std::string& text, std::size_t at, bool from_line_start = true,
                       bool to_line_end = true)
{
    const int output = test_files::empty_descriptor();
    static message_buffer messages;
    message_buffer_start(messages, output, nullptr);
    const held_line line{reinterpret_cast<const unsigned char*>(text.data()), text.size(), at, from_line_start,
                         to_line_end};
    append_source_excerpt(messages, line_number, line);
    flush_messages(messages);
    EXPECT_FALSE(messages.failed);
    std::string printed = test_files::text_of(output);
    close(output);
    return printed;
}

struct excerpt_case {
    std::string name;
    std::int64_t line_number;
    std::string text;
    std::size_t at;
    bool from_line_start;
    bool to_line_end;
    std::string expected;
};

void PrintTo(const excerpt_case& c, std::ostream* out)
{
    *out << c.name;
}

class source_excerpt_test : public testing::TestWithParam<excerpt_case> {};

TEST_P(source_excerpt_test, shows_the_line_and_a_caret_under_the_byte)
{
    const excerpt_case& c = GetParam();
    EXPECT_EQ(excerpt_of(c.line_number, c.text, c.at, c.from_line_start, c.to_line_end), c.expected);
}

const std::string SIXTY(60, 'a');
const std::string THIRTY_NINE(39, 'z');

INSTANTIATE_TEST_SUITE_P(lines, source_excerpt_test, testing::Values(
    excerpt_case{"gcc_layout", 2, "2 2,", 3, true, true,
                 "    2 | 2 2,\n"
                 "      |    ^\n"},
    excerpt_case{"first_byte", 1, "x 1 2", 0, true, true,
                 "    1 | x 1 2\n"
                 "      | ^\n"},
    excerpt_case{"tabs_copied_before_the_byte", 7, "\t1\t2 \t-", 6, true, true,
                 "    7 | \t1\t2 \t-\n"
                 "      | \t \t  \t^\n"},
    excerpt_case{"bytes_that_do_not_print", 3, std::string("1\x01\x7F\xE9\0 ;", 7), 4, true, true,
                 "    3 | 1???? ;\n"
                 "      |     ^\n"},
    excerpt_case{"line_number_wider_than_the_field", 1234567, "1 2 x", 4, true, true,
                 "1234567 | 1 2 x\n"
                 "        |     ^\n"},
    excerpt_case{"five_digits_fill_the_field", 12345, "x", 0, true, true,
                 "12345 | x\n"
                 "      | ^\n"},
    excerpt_case{"sixty_before_and_thirty_nine_after_are_whole", 1, SIXTY + "," + THIRTY_NINE, 60, true, true,
                 "    1 | " + SIXTY + "," + THIRTY_NINE + "\n"
                 "      | " + std::string(60, ' ') + "^\n"},
    excerpt_case{"one_more_on_each_side_is_cut", 1, "b" + SIXTY + "," + THIRTY_NINE + "y", 61, true, true,
                 "    1 | ..." + SIXTY + "," + THIRTY_NINE + "...\n"
                 "      |    " + std::string(60, ' ') + "^\n"},
    excerpt_case{"start_no_longer_held", 2, "3 4 x", 4, false, true,
                 "    2 | ...3 4 x\n"
                 "      |        ^\n"},
    excerpt_case{"end_not_yet_read", 2, "3 4 x 5", 4, true, false,
                 "    2 | 3 4 x 5...\n"
                 "      |     ^\n"}));

// Against the reference's layout, at every place of a long line with
// tabs and bytes that do not print.
TEST(source_excerpt, as_the_reference_lays_it_out_anywhere_on_a_long_line)
{
    const std::string pattern("\t1 -2 \x01\xFF\0", 9);
    std::string text;
    for (std::size_t i = 0; i < 300; ++i)
        text += pattern[i % pattern.size()];
    for (std::size_t at = 0; at < text.size(); ++at)
        ASSERT_EQ(excerpt_of(42, text, at), reference::source_excerpt(text, 42, at)) << at;
}

} // namespace
