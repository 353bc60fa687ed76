#include "messages/source_excerpt.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

#include "reference.h"
#include "scanner/record_scanner.h"
#include "system/files.h"
#include "text_descriptor.h"

namespace {

// The two lines for a line, as they reach the messages' descriptor.
std::string excerpt_of_line(std::int64_t line_number, const held_line& line)
{
    const int output = test_files::empty_descriptor();
    static message_buffer messages;
    message_buffer_start(messages, output, nullptr);
    append_source_excerpt(messages, line_number, line);
    flush_messages(messages);
    EXPECT_FALSE(messages.failed);
    std::string printed = test_files::text_of(output);
    close(output);
    return printed;
}

// The two lines for a held line of text.
std::string excerpt_of(std::int64_t line_number, const std::string& text, std::size_t at, bool from_line_start = true,
                       bool to_line_end = true)
{
    return excerpt_of_line(line_number, {reinterpret_cast<const unsigned char*>(text.data()), text.size(), at,
                                         from_line_start, to_line_end});
}

struct excerpt_case {
    std::string name;
    std::int64_t line_number;
    std::string text;
    // Index of the marked byte from 0: 3 in "2 2," is the comma.
    std::size_t at;
    // When false, "..." is expected before the text even if nothing is cut for length, and the
    // caret moves three columns right.
    bool from_line_start;
    bool to_line_end;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and shows a case by its name.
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

// The most text shown before the marked byte; with THIRTY_NINE after it, 100 bytes stay whole.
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
    // The explicit length keeps the final zero byte, which would otherwise end the string.
    const std::string pattern("\t1 -2 \x01\xFF\0", 9);
    std::string text;
    for (std::size_t i = 0; i < 300; ++i)
        text += pattern[i % pattern.size()];
    // Places 0 to 60 have no cut on the left, 260 to 299 none on the right, and those between are
    // cut on both sides.
    for (std::size_t at = 0; at < text.size(); ++at)
        ASSERT_EQ(excerpt_of(42, text, at), reference::source_excerpt(text, 42, at)) << at;
}

// The excerpt of the fault of the input text, read by the scalar path
// from a file in which skipped bytes come first and stand before the
// file's position; changed runs once the input is read, before the line
// is taken.  read_again false: as from a pipe, what the scanner holds,
// read on.  Empty where no line is shown.
std::string excerpt_of_fault(const std::string& skipped, const std::string& text, bool read_again,
                             const std::function<void(int)>& changed = [](int) {})
{
    const int input = test_files::descriptor_holding(skipped + text);
    std::string bytes(skipped.size(), '\0');
    EXPECT_EQ(read_fully(input, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()).count, skipped.size());
    source_input source = source_input_of(input);
    EXPECT_TRUE(source.read_again);
    EXPECT_EQ(source.start, skipped.size());
    source.read_again = read_again;
    static record_scanner scanner;
    record_scanner_start(scanner, input, {});
    const record* records = nullptr;
    std::size_t count = 0;
    while (read_batch(scanner, records, count) == SCAN_RECORD) {
    }
    const input_fault fault = scanner_fault(scanner);
    EXPECT_NE(fault.kind, FAULT_NONE);
    changed(input);
    static source_window window;
    held_line line;
    std::string shown;
    if (fault_source_line(scanner, source, fault, window, line))
        shown = excerpt_of_line(fault.line, line);
    close(input);
    return shown;
}

struct fault_line_case {
    std::string name;
    std::string skipped; // bytes before the input's start
    std::string text;
    std::string read_again; // the excerpt of a regular file
    std::string held;       // ... of a pipe
};

void PrintTo(const fault_line_case& c, std::ostream* out)
{
    *out << c.name;
}

class fault_line_test : public testing::TestWithParam<fault_line_case> {};

TEST_P(fault_line_test, of_a_file_is_read_again_and_of_a_pipe_held)
{
    const fault_line_case& c = GetParam();
    EXPECT_EQ(excerpt_of_fault(c.skipped, c.text, true), c.read_again);
    EXPECT_EQ(excerpt_of_fault(c.skipped, c.text, false), c.held);
}

// n lines of eight bytes.
std::string lines(std::size_t n)
{
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += "1 2 3 4\n";
    return text;
}

// A line of 38 bytes, n times.
std::string spaced_lines(std::size_t n)
{
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += "1 2 3 4" + std::string(30, ' ') + "\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(faults, fault_line_test, testing::Values(
    fault_line_case{"short_line", "", "1 1 0 1\n2 2,\n",
                    "    2 | 2 2,\n"
                    "      |    ^\n",
                    "    2 | 2 2,\n"
                    "      |    ^\n"},
    // The byte just after the end of a read: a pipe's line starts where
    // the scanner kept it.
    fault_line_case{"byte_just_after_a_read", "", lines(16382) + "1 2 3 4 5 6 7 x\n",
                    "16383 | 1 2 3 4 5 6 7 x\n"
                    "      |               ^\n",
                    "16383 | ...5 6 7 x\n"
                    "      |          ^\n"},
    // A number out of range that ends just before the end of a read: the
    // line goes on after it, read again or read on.
    fault_line_case{"number_ending_a_read", "", spaced_lines(3447) + std::string(11, ' ') + std::string(30, '1') + " 5 6 7 8 9",
                    " 3448 | " + std::string(11, ' ') + std::string(30, '1') + " 5 6 7 8 9\n"
                    "      | " + std::string(11, ' ') + "^\n",
                    " 3448 | " + std::string(11, ' ') + std::string(30, '1') + " 5 6 7 8 9\n"
                    "      | " + std::string(11, ' ') + "^\n"},
    // The first number of an incomplete record, dropped by the refill after
    // the first read: read again only.
    fault_line_case{"record_start_dropped", "", lines(2047) + "7 8\n" + std::string(20000, '\n'),
                    " 2048 | 7 8\n"
                    "      | ^\n",
                    ""},
    // A number out of range whose leading zeros run past a refill.
    fault_line_case{"number_start_dropped", "", lines(2047) + "5 " + std::string(20000, '0') + "12345678901\n",
                    " 2048 | 5 " + std::string(40, '0') + "...\n"
                    "      |   ^\n",
                    ""},
    fault_line_case{"both_sides_cut", "", "1 2 3 4 " + std::string(70, ' ') + "x" + std::string(50, ' ') + "1",
                    "    1 | ..." + std::string(60, ' ') + "x" + std::string(39, ' ') + "...\n"
                    "      |    " + std::string(60, ' ') + "^\n",
                    "    1 | ..." + std::string(60, ' ') + "x" + std::string(39, ' ') + "...\n"
                    "      |    " + std::string(60, ' ') + "^\n"},
    // The bytes before the file's position are no part of the input, nor
    // of its first line.
    fault_line_case{"input_from_the_file_position", "junk ", "1 2 x 4\n",
                    "    1 | 1 2 x 4\n"
                    "      |     ^\n",
                    "    1 | 1 2 x 4\n"
                    "      |     ^\n"},
    fault_line_case{"byte_order_mark", "", "\xEF\xBB\xBF" "1 x\n",
                    "    1 | 1 x\n"
                    "      |   ^\n",
                    "    1 | 1 x\n"
                    "      |   ^\n"}),
    [](const testing::TestParamInfo<fault_line_case>& info) { return info.param.name; });

// A file whose byte at fault changed after it was read shows no line; one
// whose other bytes changed shows them, as the file now holds them.
TEST(fault_line, of_a_file_changed_meanwhile_is_not_shown)
{
    const std::string text = "1 1 0 1\n2 2,\n";
    EXPECT_EQ(excerpt_of_fault("", text, true, [](int input) { test_files::overwrite_at(input, 11, ";"); }), "");
    EXPECT_EQ(excerpt_of_fault("", text, true, [](int input) { test_files::overwrite_at(input, 8, "3"); }),
              "    2 | 3 2,\n"
              "      |    ^\n");
}

} // namespace
