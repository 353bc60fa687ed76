#include "scanner/record_scanner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "emulated_layers.h"
#include "messages/messages.h"
#include "reference.h"
#include "text_descriptor.h"

static bool operator==(const record& l, const record& r)
{
    return l.a == r.a && l.b == r.b && l.x == r.x && l.y == r.y;
}

static std::ostream& operator<<(std::ostream& out, const record& r)
{
    return out << "{" << r.a << ", " << r.b << ", " << r.x << ", " << r.y << "}";
}

namespace {

using test_files::descriptor_holding;

using test_files::stream_holding;

struct scan_outcome {
    std::vector<record> records;
    scan_fault fault;
    std::int64_t fault_line;
    std::int64_t fault_column;
    std::string message;
    // What fault_held_line gave: the line's bytes held, the byte at fault
    // among them, and whether they reach the line's start and end.
    bool held;
    std::string held_text;
    std::size_t held_at;
    bool from_line_start;
    bool to_line_end;
    // The line read on from the input past the bytes held, as far as a
    // window of READ_ON_BYTES after the byte goes.
    bool read_on;
    std::string read_on_text;
    std::size_t read_on_at;
    bool read_on_to_line_end;
    // The fault's place in the input and its byte there.
    std::uint64_t fault_offset;
    unsigned char fault_byte;
};

constexpr std::size_t READ_ON_BYTES = 39;

// The records of the last read_batch that the vector path read ahead:
// the tests wrap a way's read_ahead to count them.
struct read_ahead_count {
    read_ahead_function wrapped;
    std::size_t records;
};
read_ahead_count counted{};

std::size_t counting_read_ahead(record_scanner& scanner)
{
    const std::size_t count = counted.wrapped(scanner);
    counted.records += count;
    return count;
}

// record_scanner_start on the way, counting in counted the records its
// vector path reads ahead.
void start_counting(record_scanner& scanner, int input, const code_way& way)
{
    scanner_start_on(scanner, input, way);
    counted = {scanner.state.path.read_ahead, 0};
    if (scanner.state.path.read_ahead != nullptr)
        scanner.state.path.read_ahead = counting_read_ahead;
}

scan_outcome scan_descriptor(int input, const code_way& way)
{
    // Too large for a test's stack frame to be a good idea.
    static record_scanner scanner;
    scanner_start_on(scanner, input, way);
    scan_outcome outcome{};
    const record* records;
    std::size_t count;
    scan_status status;
    while ((status = read_batch(scanner, records, count)) == SCAN_RECORD) {
        EXPECT_GT(count, 0U);
        EXPECT_LE(count, SCAN_BATCH_RECORDS);
        outcome.records.insert(outcome.records.end(), records, records + count);
    }
    if (status == SCAN_FAULT) {
        std::array<char, FAULT_TEXT_BYTES> text;
        const input_fault fault = scanner_fault(scanner);
        outcome.message.assign(text.data(), describe_fault(fault, text));
        outcome.fault_line = fault.line;
        outcome.fault_column = fault.column;
        held_line line;
        outcome.held = fault_held_line(scanner, fault, line);
        if (outcome.held) {
            outcome.held_text.assign(reinterpret_cast<const char*>(line.text), line.length);
            outcome.held_at = line.at;
            outcome.from_line_start = line.from_line_start;
            outcome.to_line_end = line.to_line_end;
        }
        held_line on;
        outcome.read_on = fault_line_read_on(scanner, fault, READ_ON_BYTES, on);
        if (outcome.read_on) {
            outcome.read_on_text.assign(reinterpret_cast<const char*>(on.text), on.length);
            outcome.read_on_at = on.at;
            outcome.read_on_to_line_end = on.to_line_end;
        }
        outcome.fault_offset = fault.offset;
        outcome.fault_byte = fault.byte;
        // A fault is final.
        EXPECT_EQ(read_batch(scanner, records, count), SCAN_FAULT);
    }
    outcome.fault = scanner_fault(scanner).kind;
    return outcome;
}

scan_outcome scan_text(const std::string& text, const code_way& way)
{
    const int input = descriptor_holding(text);
    scan_outcome outcome = scan_descriptor(input, way);
    close(input);
    return outcome;
}

// Every test runs on each way of reading (each path of the build, and the
// kernel over the emulated layers); a path the processor cannot run is
// skipped, and says so.
void skip_unless_supported(const code_way& way)
{
    if (!code_way_supported(way))
        GTEST_SKIP() << "the " << way.name << " path is not run by this processor";
}

const auto EVERY_WAY = testing::ValuesIn(every_code_way());

class scan_path_test : public testing::TestWithParam<code_way> {
protected:
    void SetUp() override { skip_unless_supported(GetParam()); }
};

// A table of named cases, each run on every way as a case of its own.
template <class Case>
class case_on_path_test : public testing::TestWithParam<std::tuple<Case, code_way>> {
protected:
    void SetUp() override { skip_unless_supported(std::get<1>(this->GetParam())); }
};

template <class Case>
std::string case_on_path_name(const testing::TestParamInfo<std::tuple<Case, code_way>>& info)
{
    return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

std::string way_name(const testing::TestParamInfo<code_way>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(paths, scan_path_test, EVERY_WAY, way_name);

// The held line of a fault at text[offset], on line_start..line_end of
// text: the bytes there, reaching the line's start or end where it says.
// An input of one fill is held whole; a longer one may have dropped the
// line's start, or the byte itself where the fault is an incomplete
// record's or a long number's, which began before a refill.  The fault
// keeps its offset and byte even then, for a program that reads the line
// again.  Read on, the line goes as far as the window after the byte, or
// to its end.
void expect_held_line(const std::string& text, const scan_outcome& ours, const reference::outcome& expected)
{
    if (expected.fault_offset == std::string::npos) {
        EXPECT_FALSE(ours.held);
        EXPECT_FALSE(ours.read_on);
        EXPECT_EQ(ours.fault_offset, NO_FAULT_OFFSET);
        return;
    }
    EXPECT_EQ(ours.fault_offset, expected.fault_offset);
    EXPECT_EQ(ours.fault_byte, static_cast<unsigned char>(text[expected.fault_offset]));
    EXPECT_EQ(ours.read_on, ours.held);
    std::size_t line_start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (std::size_t i = 0; i < expected.fault_offset; ++i)
        if (text[i] == '\n' || text[i] == '\r')
            line_start = i + 1;
    const std::size_t line_end = std::min(text.find_first_of("\r\n", expected.fault_offset), text.size());
    if (!ours.held) {
        EXPECT_GE(text.size(), SCAN_START_FILL_BYTES) << "a held fault not shown";
        EXPECT_TRUE(ours.fault == FAULT_INCOMPLETE_RECORD || ours.fault == FAULT_OUT_OF_RANGE);
        return;
    }
    ASSERT_LE(ours.held_at, expected.fault_offset);
    const std::size_t first = expected.fault_offset - ours.held_at;
    EXPECT_EQ(ours.held_text, text.substr(first, ours.held_text.size()));
    EXPECT_GE(first, line_start);
    EXPECT_LE(first + ours.held_text.size(), line_end);
    EXPECT_EQ(ours.from_line_start, first == line_start);
    EXPECT_EQ(ours.to_line_end, first + ours.held_text.size() == line_end);
    const std::size_t held_end = first + ours.held_text.size();
    const std::size_t read_on_end = std::max(held_end, std::min(line_end, expected.fault_offset + READ_ON_BYTES + 2));
    EXPECT_EQ(ours.read_on_at, ours.held_at);
    EXPECT_EQ(ours.read_on_text, text.substr(first, read_on_end - first));
    // Where the window ends first, its end is all that is known.
    const bool window_ends_first = !ours.to_line_end && read_on_end == expected.fault_offset + READ_ON_BYTES + 2;
    EXPECT_EQ(ours.read_on_to_line_end, read_on_end == line_end && !window_ends_first);
    if (text.size() < SCAN_START_FILL_BYTES) {
        EXPECT_EQ(first, line_start);
        EXPECT_EQ(first + ours.held_text.size(), line_end);
    }
}

// The records and fault of text on path as the plain reference reads them,
// read either way.
void expect_as_reference(const std::string& text, const code_way& path)
{
    const scan_outcome ours = scan_text(text, path);
    const reference::outcome expected = reference::scan(text);
    ASSERT_EQ(ours.records.size(), expected.records.size()) << testing::PrintToString(text);
    for (std::size_t i = 0; i < ours.records.size(); ++i) {
        const record& r = ours.records[i];
        ASSERT_EQ((std::array<std::int64_t, 4>{r.a, r.b, r.x, r.y}), expected.records[i])
            << "record " << i << " of " << testing::PrintToString(text);
    }
    ASSERT_EQ(ours.fault != FAULT_NONE, expected.faulted) << testing::PrintToString(text);
    if (expected.faulted) {
        ASSERT_EQ(ours.fault_line, expected.fault_line) << testing::PrintToString(text);
        ASSERT_EQ(ours.fault_column, expected.fault_column) << testing::PrintToString(text);
        ASSERT_EQ(ours.message, expected.message) << testing::PrintToString(text);
        expect_held_line(text, ours, expected);
    }
}

struct scan_case {
    std::string name;
    std::string input;
    std::vector<record> records;
    scan_fault fault = FAULT_NONE;
    std::int64_t fault_line = 0;
    std::string message = "";
};

void PrintTo(const scan_case& c, std::ostream* out)
{
    *out << c.name;
}

class scan_test : public case_on_path_test<scan_case> {};

TEST_P(scan_test, reads_records_and_stops_where_it_must)
{
    const auto& [c, path] = GetParam();
    const scan_outcome outcome = scan_text(c.input, path);
    EXPECT_EQ(outcome.records, c.records);
    EXPECT_EQ(outcome.fault, c.fault);
    if (c.fault != FAULT_NONE) {
        EXPECT_EQ(outcome.fault_line, c.fault_line);
        EXPECT_EQ(outcome.message, c.message);
        const reference::outcome expected = reference::scan(c.input);
        EXPECT_EQ(outcome.fault_column, expected.fault_column);
        expect_held_line(c.input, outcome, expected);
    }
}

// The same text after enough plain records, and with enough after it, that
// the vector path reads it in the middle of the buffer.
TEST_P(scan_test, reads_alike_in_the_middle_of_long_text)
{
    const auto& [c, path] = GetParam();
    std::string plain;
    for (int i = 0; i < 40; ++i)
        plain += "1 -22 333 +4444\n";
    expect_as_reference(plain + c.input, path);
    expect_as_reference(plain + c.input + " " + plain, path);
}

const record EXAMPLE{3, 5, 17, 42};

INSTANTIATE_TEST_SUITE_P(layouts, scan_test, testing::Combine(
    testing::Values(
        scan_case{"empty", "", {}},
        scan_case{"white_space_only", " \t\n\v\f\r \n\n", {}},
        scan_case{"tab_separated", "3\t5\t17\t42\n", {EXAMPLE}},
        scan_case{"blank_separated", "3 5 17 42\n", {EXAMPLE}},
        scan_case{"one_number_a_line", "3\n5\n17\n42\n", {EXAMPLE}},
        scan_case{"crlf_line_ends", "3\t5\t17\t42\r\n1\t2\t3\t4\r\n", {EXAMPLE, {1, 2, 3, 4}}},
        scan_case{"runs_of_white_space", "\n\n  3 \t\t 5\v17\f\f42  \n\n", {EXAMPLE}},
        scan_case{"no_final_newline", "1 2 3 4\n3 5 17 42", {{1, 2, 3, 4}, EXAMPLE}},
        scan_case{"two_records_a_line", "1 2 3 4 3 5 17 42\n", {{1, 2, 3, 4}, EXAMPLE}},
        scan_case{"five_numbers_shift_the_groups", "1 2 3 4 5\n6 7 8\n", {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        scan_case{"leading_zeros_and_signs", "007 +7 -7 010", {{7, 7, -7, 10}}},
        scan_case{"sign_begins_the_next_number", "3-5+1-0", {{3, -5, 1, 0}}},
        scan_case{"extremes", "-2147483648 2147483647 -0 0000000000002147483647",
                  {{INT32_MIN, INT32_MAX, 0, INT32_MAX}}},
        scan_case{"long_digit_runs", "12345678 123456789 1234567890 -1000000000",
                  {{12345678, 123456789, 1234567890, -1000000000}}},
        scan_case{"many_leading_zeros", std::string(10000, '0') + "7 -" + std::string(100, '0') + " 0 0",
                  {{7, 0, 0, 0}}},
        scan_case{"utf8_byte_order_mark", "\xEF\xBB\xBF" "3 5 17 42\r\n", {EXAMPLE}},
        scan_case{"byte_order_mark_alone", "\xEF\xBB\xBF", {}},
        scan_case{"lone_cr_line_ends", "3\r5\r17\r42\r", {EXAMPLE}}),
    EVERY_WAY), case_on_path_name<scan_case>);

INSTANTIATE_TEST_SUITE_P(faults, scan_test, testing::Combine(
    testing::Values(
        scan_case{"comma", "1 2 3 4\n5 6 7 8\n9, 10 11 12\n", {{1, 2, 3, 4}, {5, 6, 7, 8}},
                  FAULT_UNEXPECTED_BYTE, 3, "expected a number, found ','"},
        scan_case{"decimal_point", "1.5 2 3 4\n", {}, FAULT_UNEXPECTED_BYTE, 1, "expected a number, found '.'"},
        scan_case{"letter_after_a_record", "1 2 3 4x\n", {{1, 2, 3, 4}},
                  FAULT_UNEXPECTED_BYTE, 1, "expected a number, found 'x'"},
        scan_case{"nul_byte", std::string("1 2\n\0 3 4", 9), {}, FAULT_UNEXPECTED_BYTE, 2,
                  "expected a number, found byte 0x00"},
        scan_case{"high_byte", "1 2 3 \xE9", {}, FAULT_UNEXPECTED_BYTE, 1, "expected a number, found byte 0xE9"},
        scan_case{"lines_counted_over_crlf", "1 2 3 4\r\n\r\n\r\n;", {{1, 2, 3, 4}},
                  FAULT_UNEXPECTED_BYTE, 4, "expected a number, found ';'"},
        scan_case{"lone_minus", "1 2 - 3 4", {}, FAULT_SIGN_WITHOUT_DIGIT, 1, "expected a digit after '-'"},
        scan_case{"double_sign", "1 2\n--3 4", {}, FAULT_SIGN_WITHOUT_DIGIT, 2, "expected a digit after '-'"},
        scan_case{"plus_at_the_end", "1 2 3 +", {}, FAULT_SIGN_WITHOUT_DIGIT, 1, "expected a digit after '+'"},
        scan_case{"sign_then_letter", "1 2 3 +a", {}, FAULT_SIGN_WITHOUT_DIGIT, 1, "expected a digit after '+'"},
        scan_case{"just_above_the_range", "1 2 3 4\n2147483648 0 0 0", {{1, 2, 3, 4}},
                  FAULT_OUT_OF_RANGE, 2, "number out of range"},
        scan_case{"just_below_the_range", "-2147483649 0 0 0", {}, FAULT_OUT_OF_RANGE, 1, "number out of range"},
        scan_case{"eleven_digits", "1 2 3 10000000000", {}, FAULT_OUT_OF_RANGE, 1, "number out of range"},
        scan_case{"twenty_digits", "1 2 3\n\n-99999999999999999999 4", {}, FAULT_OUT_OF_RANGE, 3,
                  "number out of range"},
        scan_case{"one_number_left", "1 2 3 4\n5\n", {{1, 2, 3, 4}}, FAULT_INCOMPLETE_RECORD, 2,
                  "incomplete record: 1 of 4 numbers"},
        scan_case{"two_numbers_left_over_lines", "1 2 3 4\n\n5\n6\n", {{1, 2, 3, 4}}, FAULT_INCOMPLETE_RECORD, 3,
                  "incomplete record: 2 of 4 numbers"},
        scan_case{"three_numbers_left", "1 2 3", {}, FAULT_INCOMPLETE_RECORD, 1,
                  "incomplete record: 3 of 4 numbers"},
        scan_case{"byte_order_mark_counts_no_line", "\xEF\xBB\xBF" "1 2 3 4\n;", {{1, 2, 3, 4}},
                  FAULT_UNEXPECTED_BYTE, 2, "expected a number, found ';'"},
        scan_case{"byte_order_mark_twice", "\xEF\xBB\xBF\xEF\xBB\xBF" "1 2 3 4", {}, FAULT_UNEXPECTED_BYTE, 1,
                  "expected a number, found byte 0xEF"},
        scan_case{"byte_order_mark_after_text", " \xEF\xBB\xBF" "1 2 3 4", {}, FAULT_UNEXPECTED_BYTE, 1,
                  "expected a number, found byte 0xEF"},
        scan_case{"cut_byte_order_mark", "\xEF\xBB", {}, FAULT_UNEXPECTED_BYTE, 1,
                  "expected a number, found byte 0xEF"},
        scan_case{"utf16_little_endian", std::string("\xFF\xFE" "1\0 \0" "2\0", 8), {}, FAULT_UTF16_TEXT, 1,
                  "UTF-16 text, expected ASCII"},
        scan_case{"utf16_big_endian", std::string("\xFE\xFF\0" "1\0 ", 6), {}, FAULT_UTF16_TEXT, 1,
                  "UTF-16 text, expected ASCII"},
        scan_case{"utf16_mark_alone", "\xFF\xFE", {}, FAULT_UTF16_TEXT, 1, "UTF-16 text, expected ASCII"},
        scan_case{"lines_counted_over_lone_cr", "1 2 3 4\r\r5 6\r;", {{1, 2, 3, 4}},
                  FAULT_UNEXPECTED_BYTE, 4, "expected a number, found ';'"},
        scan_case{"lines_counted_over_mixed_ends", "1\n\r\n2\r\n\r3\n\n\r4 5\r", {{1, 2, 3, 4}},
                  FAULT_INCOMPLETE_RECORD, 8, "incomplete record: 1 of 4 numbers"},
        scan_case{"lf_cr_is_two_line_ends", "1 2 3\n\r4 x", {{1, 2, 3, 4}},
                  FAULT_UNEXPECTED_BYTE, 3, "expected a number, found 'x'"}),
    EVERY_WAY), case_on_path_name<scan_case>);

// The column of a fault, a tab and a byte order mark counting as the
// compilers count them, and its line as held: the byte is text[at].
struct column_case {
    std::string name;
    std::string input;
    std::int64_t line;
    std::int64_t column;
    std::string held_text;
    std::size_t at;
};

void PrintTo(const column_case& c, std::ostream* out)
{
    *out << c.name;
}

class fault_column_test : public case_on_path_test<column_case> {};

TEST_P(fault_column_test, points_at_the_byte)
{
    const auto& [c, path] = GetParam();
    const scan_outcome outcome = scan_text(c.input, path);
    ASSERT_NE(outcome.fault, FAULT_NONE);
    EXPECT_EQ(outcome.fault_line, c.line);
    EXPECT_EQ(outcome.fault_column, c.column);
    EXPECT_EQ(outcome.held, !c.held_text.empty());
    if (outcome.held) {
        EXPECT_EQ(outcome.held_text, c.held_text);
        EXPECT_EQ(outcome.held_at, c.at);
        EXPECT_TRUE(outcome.from_line_start);
        EXPECT_TRUE(outcome.to_line_end);
    }
}

INSTANTIATE_TEST_SUITE_P(faults, fault_column_test, testing::Combine(
    testing::Values(
        column_case{"comma", "1 2 3 4\n2 2,\n", 2, 4, "2 2,", 3},
        column_case{"tabs_before", "1 2 3 4\n\t\t7 -\n", 2, 5, "\t\t7 -", 4},
        column_case{"after_crlf", "1 2 3 4\r\n  x\r\n", 2, 3, "  x", 2},
        column_case{"after_lone_cr", "1 2 3 4\r5 x\r", 2, 3, "5 x", 2},
        column_case{"byte_order_mark_is_no_column", "\xEF\xBB\xBF" "1 2 x", 1, 5, "1 2 x", 4},
        column_case{"sign_after_a_number", "1 2 3 4-", 1, 8, "1 2 3 4-", 7},
        column_case{"out_of_range_at_its_sign", "1 2 3\t-2147483649 0\n", 1, 7, "1 2 3\t-2147483649 0", 6},
        column_case{"incomplete_at_its_first_number", "1 2 3 4\n  5 6\n\n", 2, 3, "  5 6", 2},
        column_case{"nul_byte", std::string("1 2\0 3", 6), 1, 4, std::string("1 2\0 3", 6), 3},
        column_case{"utf16", "\xFF\xFE" "1", 1, 1, "", 0}),
    EVERY_WAY), case_on_path_name<column_case>);

// The edges of the fills that white space alone leads up to, in bytes of
// the input: white space leaves no byte unread at a refill, so the first
// fills hold SCAN_START_FILL_BYTES each and the first whole buffer follows
// SCAN_START_INPUT_BYTES of them.
const std::size_t FILL_EDGES[] = {SCAN_START_FILL_BYTES, SCAN_START_INPUT_BYTES + SCAN_BUFFER_BYTES};

// Numbers, signs and white-space runs at every position across the edge of
// the first fill and of the first whole buffer.
TEST_P(scan_path_test, text_straddling_the_buffer_edge)
{
    const code_way& path = GetParam();
    const std::string records = "1234567890 -2147483648\r\n+000000000000000000042\t-17\n3-5 8 9";
    for (const std::size_t edge : FILL_EDGES) {
        for (std::size_t lead = edge - 70; lead <= edge + 8; ++lead) {
            std::string input(lead, ' ');
            input[lead / 2] = '\n';
            const scan_outcome outcome = scan_text(input + records + ",", path);
            const std::vector<record> expected{{1234567890, INT32_MIN, 42, -17}, {3, -5, 8, 9}};
            ASSERT_EQ(outcome.records, expected) << "lead " << lead;
            ASSERT_EQ(outcome.fault, FAULT_UNEXPECTED_BYTE) << "lead " << lead;
            ASSERT_EQ(outcome.fault_line, 4) << "lead " << lead;
            ASSERT_EQ(outcome.fault_column, 8) << "lead " << lead;
        }
    }
}

// An input of a table's size is read through the first pages of the
// buffer alone, and a long one a whole buffer at a time once it has given
// SCAN_START_INPUT_BYTES.
TEST_P(scan_path_test, reads_stay_in_the_first_pages_until_the_input_proves_long)
{
    const code_way& path = GetParam();
    std::string text;
    std::size_t records = 0;
    for (; text.size() < SCAN_START_INPUT_BYTES + 3 * SCAN_BUFFER_BYTES; ++records)
        text += "101\t27\t-35\t1234567\n";
    const int input = descriptor_holding(text);
    static record_scanner scanner;
    scanner_start_on(scanner, input, path);
    std::size_t read = 0;
    std::size_t short_end = 0;
    std::size_t long_end = 0;
    const record* batch;
    std::size_t count;
    while (read_batch(scanner, batch, count) == SCAN_RECORD) {
        read += count;
        std::size_t& end = scanner.state.input_bytes < SCAN_START_INPUT_BYTES ? short_end : long_end;
        end = std::max(end, scanner.state.end);
    }
    close(input);
    EXPECT_EQ(scanner_fault(scanner).kind, FAULT_NONE);
    EXPECT_EQ(read, records);
    EXPECT_EQ(short_end, SCAN_START_FILL_BYTES);
    EXPECT_EQ(long_end, SCAN_BUFFER_BYTES);
}

// CR LF is one line end and a lone CR one too, wherever a refill splits
// them: the CR last in one fill and the LF first in the next.  The first
// fill holds SCAN_START_FILL_BYTES; a later one begins with the unread
// bytes kept.
TEST_P(scan_path_test, line_ends_split_by_a_refill)
{
    const code_way& path = GetParam();
    const std::string tails[] = {"\r\n\r\r\n;", "\r\r\n1\r2\n\r3 4 5\r\n", "1 2\r\n3 4\r-x"};
    constexpr std::size_t FILL = SCAN_START_FILL_BYTES;
    // A record cut by the first edge: the second fill begins with its five
    // bytes kept, so its edge lies five bytes before twice the first.
    const std::string cut = std::string(FILL - 5, ' ') + "1 2 3 4";
    for (const std::string& tail : tails) {
        for (std::size_t lead = FILL - 6; lead <= FILL + 2; ++lead) {
            // The tail at the first edge, and at the second.
            for (const std::string& before : {std::string(lead, ' '), cut + std::string(lead - 7, ' ')}) {
                ASSERT_TRUE(reference::scan(before + tail).faulted);
                expect_as_reference(before + tail, path);
            }
        }
    }
    // The first of them, by hand: the pair at the edge is one line end.
    std::string edge(FILL - 1, ' ');
    edge += "\r\nx";
    ASSERT_EQ(edge[FILL - 1], '\r');
    EXPECT_EQ(scan_text(edge, path).fault_line, 2);
    edge[FILL] = ' ';
    EXPECT_EQ(scan_text(edge, path).fault_line, 2);
    edge[FILL] = '\r';
    EXPECT_EQ(scan_text(edge, path).fault_line, 3);
}

TEST_P(scan_path_test, runs_longer_than_the_buffer)
{
    const code_way& path = GetParam();
    const std::string spaces(3 * SCAN_BUFFER_BYTES + 5, '\n');
    const std::string zeros(2 * SCAN_BUFFER_BYTES + 3, '0');
    const scan_outcome outcome = scan_text(spaces + "-" + zeros + "12 " + zeros + " 1 2" + spaces + "x", path);
    EXPECT_EQ(outcome.records, (std::vector<record>{{-12, 0, 1, 2}}));
    EXPECT_EQ(outcome.fault, FAULT_UNEXPECTED_BYTE);
    EXPECT_EQ(outcome.fault_line, static_cast<std::int64_t>(2 * spaces.size() + 1));
    EXPECT_EQ(outcome.fault_column, 1);
}

// Lines and columns are counted only when a fault needs one, from what
// the buffer dropped before and what it holds now; the line is shown as
// far as the buffer holds it.
TEST_P(scan_path_test, fault_lines_across_refills)
{
    const code_way& path = GetParam();
    const std::string lead(SCAN_START_FILL_BYTES - 3, ' ');
    const std::string far_lines(SCAN_BUFFER_BYTES + 7, '\n');
    const std::string zeros(2 * SCAN_BUFFER_BYTES, '0');
    std::string long_line;
    while (long_line.size() < 160000)
        long_line += "1 2 3 4 ";
    const struct {
        std::string input;
        scan_fault fault;
        std::int64_t line;
        std::int64_t column;
        bool held;            // the byte at fault
        bool from_line_start; // and the line's start, where it is
    } cases[] = {
        // The group's first number lies in the first fill, its end far on.
        {"\n" + lead + "\n 7 8" + far_lines, FAULT_INCOMPLETE_RECORD, 3, 2, false, false},
        {lead + "1 2 3 4\n5" + far_lines + "6" + far_lines, FAULT_INCOMPLETE_RECORD, 2, 1, false, false},
        // The number's start was dropped while its zeros were read.
        {"\n\n" + zeros + "12345678901", FAULT_OUT_OF_RANGE, 3, 1, false, false},
        {"\n\n \t-" + zeros + "2147483649", FAULT_OUT_OF_RANGE, 3, 3, false, false},
        {far_lines + lead + "x", FAULT_UNEXPECTED_BYTE, static_cast<std::int64_t>(far_lines.size()) + 1,
         static_cast<std::int64_t>(lead.size()) + 1, true, false},
        {far_lines + "1 2 3 4\n" + lead + "\n  x", FAULT_UNEXPECTED_BYTE,
         static_cast<std::int64_t>(far_lines.size()) + 3, 3, true, true},
        // A CR LF split by the first fill's edge, then a line longer than
        // the next fill.
        {std::string(SCAN_START_FILL_BYTES - 1, ' ') + "\r\n" + std::string(SCAN_START_FILL_BYTES + 100, ' ') + "x",
         FAULT_UNEXPECTED_BYTE, 2, static_cast<std::int64_t>(SCAN_START_FILL_BYTES) + 101, true, false},
        // A line longer than the buffer, broken at its end.
        {"1 1 0 0\n" + long_line + ",", FAULT_UNEXPECTED_BYTE, 2, static_cast<std::int64_t>(long_line.size()) + 1,
         true, false},
        {"\r\n" + long_line + "\r\n" + long_line + "-", FAULT_SIGN_WITHOUT_DIGIT, 3,
         static_cast<std::int64_t>(long_line.size()) + 1, true, false},
    };
    for (const auto& c : cases) {
        const scan_outcome outcome = scan_text(c.input, path);
        EXPECT_EQ(outcome.fault, c.fault) << c.input.size();
        EXPECT_EQ(outcome.fault_line, c.line) << c.input.size();
        EXPECT_EQ(outcome.fault_column, c.column) << c.input.size();
        EXPECT_EQ(outcome.held, c.held) << c.input.size();
        const reference::outcome kept = reference::scan(c.input);
        EXPECT_EQ(outcome.fault_offset, kept.fault_offset) << c.input.size();
        EXPECT_EQ(outcome.fault_byte, static_cast<unsigned char>(c.input[kept.fault_offset])) << c.input.size();
        if (c.held) {
            EXPECT_EQ(outcome.from_line_start, c.from_line_start) << c.input.size();
            EXPECT_TRUE(outcome.to_line_end) << c.input.size();
            const reference::outcome expected = reference::scan(c.input);
            expect_held_line(c.input, outcome, expected);
        }
    }
    EXPECT_EQ(scan_text("\n\n-" + zeros + "2147483648 " + zeros + " 1 -0", path).records,
              (std::vector<record>{{INT32_MIN, 0, 1, 0}}));
}

TEST_P(scan_path_test, read_error_is_a_fault_not_the_end)
{
    if (TABLEAU2C_EMULATED && sizeof(void*) < 8)
        GTEST_SKIP() << "under qemu-user a 32-bit program's addresses are not the host's, so /proc/self/mem, "
                        "the failing source here, reads the emulator's memory";
    const code_way& path = GetParam();
    // After complete records, in the middle of a group, and in the middle of
    // a number that may have gone on.
    const std::pair<std::string, std::size_t> cases[] = {
        {"1 2 3 4\n", 1}, {"1 2 3 4 5 6", 1}, {"1 2 3 4 5 6 7 12", 1}};
    for (const auto& [text, records] : cases) {
        test_files::failing_source source;
        test_files::read_then_fail(text, source);
        const scan_outcome outcome = scan_descriptor(source.descriptor, path);
        test_files::close_source(source);
        EXPECT_EQ(outcome.records.size(), records) << text;
        EXPECT_EQ(outcome.fault, FAULT_READ_ERROR) << text;
        EXPECT_EQ(outcome.message, "read error") << text;
    }
}

// The records that the standard formatted scan finds in valid text.
std::vector<record> scan_with_fscanf(const std::string& text)
{
    std::FILE* stream = stream_holding(text);
    std::vector<record> records;
    record r;
    int count;
    while ((count = std::fscanf(stream, "%d\t%d\t%d\t%d", &r.a, &r.b, &r.x, &r.y)) == 4)
        records.push_back(r);
    EXPECT_EQ(count, EOF);
    std::fclose(stream);
    return records;
}

// Random valid tables of many layouts read alike by both scanners.
TEST_P(scan_path_test, agrees_with_fscanf_on_valid_input)
{
    const code_way& path = GetParam();
    std::mt19937_64 random(20261218);
    const std::string separators[] = {" ", "\t", "\n", "\r\n", "  \t ", "\v", "\f", "\n\n\n"};
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> numbers(4 * (random() % 20000));
        for (std::string& number : numbers) {
            std::int64_t value;
            switch (random() % 4) {
            case 0: value = static_cast<std::int64_t>(random() % 300) - 100; break;
            case 1: value = static_cast<std::int32_t>(random()); break;
            case 2: value = random() % 2 ? INT32_MIN : INT32_MAX; break;
            default: value = static_cast<std::int64_t>(random() % 100000000); break;
            }
            if (value < 0)
                number = "-";
            else if (random() % 4 == 0)
                number = "+";
            if (random() % 8 == 0)
                number += std::string(random() % 12, '0');
            number += std::to_string(value < 0 ? -value : value);
        }
        // Some rounds keep to one separator, the rest mix them.
        const std::size_t layout = random() % (std::size(separators) + 1);
        std::string text;
        for (const std::string& number : numbers) {
            // A sign may follow the number before it directly.
            const bool signed_number = number[0] == '-' || number[0] == '+';
            if (!text.empty() && !(signed_number && random() % 5 == 0))
                text += separators[layout < std::size(separators) ? layout : random() % std::size(separators)];
            text += number;
        }
        if (random() % 2)
            text += "\n";
        const scan_outcome outcome = scan_text(text, path);
        ASSERT_EQ(outcome.fault, FAULT_NONE) << "round " << round;
        ASSERT_EQ(outcome.records, scan_with_fscanf(text)) << "round " << round;
    }
}

// Random short texts of digits, signs, white space and stray bytes: the
// records, and the fault with its line and words, match the plain reference.
TEST_P(scan_path_test, agrees_with_the_reference_on_random_text)
{
    const code_way& path = GetParam();
    std::mt19937 random(42);
    const std::string alphabet = std::string("0123456789000+-+- \t\n\n\r\r\v\f,.x") + '\0' + "\xff\xfe\xef\xbb\xbf";
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 48, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        expect_as_reference(text, path);
    }
}

// The vector path does read ahead where it can: a path that always fell
// back would pass every other test.
class vector_path_test : public scan_path_test {};

// Every way but the scalar path.
const auto VECTOR_WAYS = [] {
    std::vector<code_way> ways;
    for (const code_way& way : every_code_way())
        if (is_vector_way(way))
            ways.push_back(way);
    return ways;
}();

INSTANTIATE_TEST_SUITE_P(paths, vector_path_test, testing::ValuesIn(VECTOR_WAYS), way_name);

// Reads on until records holds record index, or reading stops: the status
// of the last read, and whether the vector path read the batch holding it.
scan_status read_until(record_scanner& scanner, std::size_t index, std::vector<record>& records, bool& read_ahead)
{
    const record* batch;
    std::size_t count;
    scan_status status = SCAN_RECORD;
    while (records.size() <= index) {
        const std::size_t before = counted.records;
        if ((status = read_batch(scanner, batch, count)) != SCAN_RECORD)
            break;
        records.insert(records.end(), batch, batch + count);
        read_ahead = counted.records > before;
    }
    return status;
}

TEST_P(vector_path_test, reads_ahead_in_the_middle_of_the_buffer)
{
    const code_way& path = GetParam();
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += std::to_string(i) + "\t-" + std::to_string(i % 77) + " +7 " + std::to_string(1000000 + i) + "\r\n";
    const int input = descriptor_holding(text);
    static record_scanner scanner;
    start_counting(scanner, input, path);
    std::vector<record> records;
    bool read_ahead = false;
    EXPECT_EQ(read_until(scanner, 1000, records, read_ahead), SCAN_END);
    close(input);
    ASSERT_EQ(records.size(), 1000U);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(records[i], (record{i, -(i % 77), 7, 1000000 + i}));
    EXPECT_GT(counted.records, 900U);
}

// Numbers of nine and ten digits, and the range's limits, in the middle of
// long text: as each field of a record, at every alignment to the 64-byte
// blocks.  The vector path reads every in-range number of up to ten digits
// itself; the rest (out of range, runs longer than ten digits) it leaves to
// the scalar path, and the result is the reference's.
struct long_number_case {
    std::string name;
    std::string number;
    bool read_ahead; // the vector path reads the record holding it
};

void PrintTo(const long_number_case& c, std::ostream* out)
{
    *out << c.name;
}

class long_number_test : public case_on_path_test<long_number_case> {};

TEST_P(long_number_test, reads_as_the_reference_at_every_place)
{
    const auto& [c, path] = GetParam();
    std::string plain;
    for (int i = 0; i < 40; ++i)
        plain += "1 -22 333 +4444\n";
    std::string after;
    for (int i = 0; i < 100; ++i)
        after += "-5 66 -777 8888\n";
    for (int field = 0; field < 4; ++field) {
        for (std::size_t shift = 0; shift < 64; ++shift) {
            std::string record_text;
            for (int f = 0; f < 4; ++f)
                record_text += (f == field ? c.number : std::to_string(f + 1)) + (f < 3 ? "\t" : "\n");
            const std::string text = plain + std::string(shift, ' ') + record_text + after;
            expect_as_reference(text, path);
            if (!c.read_ahead || !is_vector_way(path))
                continue;
            // Record 40 is the one holding the number.
            const int input = descriptor_holding(text);
            static record_scanner scanner;
            start_counting(scanner, input, path);
            std::vector<record> records;
            bool read_ahead = false;
            ASSERT_EQ(read_until(scanner, 40, records, read_ahead), SCAN_RECORD);
            close(input);
            EXPECT_TRUE(read_ahead) << c.number << " as field " << field << ", shifted by " << shift;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(numbers, long_number_test, testing::Combine(
    testing::Values(
        long_number_case{"eight_digits", "12345678", true},
        long_number_case{"nine_digits", "123456789", true},
        long_number_case{"nine_digits_negative", "-987654321", true},
        long_number_case{"nine_digits_plus", "+100000000", true},
        long_number_case{"ten_digits", "1000000000", true},
        long_number_case{"ten_digits_negative", "-1999999999", true},
        long_number_case{"ten_zeros", "0000000000", true},
        long_number_case{"largest", "2147483647", true},
        long_number_case{"largest_plus", "+2147483647", true},
        long_number_case{"smallest", "-2147483648", true},
        long_number_case{"one_above_the_largest", "2147483648", false},
        long_number_case{"one_below_the_smallest", "-2147483649", false},
        long_number_case{"ten_nines", "9999999999", false},
        long_number_case{"ten_nines_negative", "-9999999999", false},
        long_number_case{"eleven_digits_of_leading_zeros", "00000000001", false},
        long_number_case{"twelve_digits_negative_zeros", "-000000000123", false},
        long_number_case{"twenty_digits_in_range", "00000000002147483647", false},
        long_number_case{"leading_zeros_out_of_range", "-00002147483649", false},
        long_number_case{"fifteen_digits", "000000000000000", false},
        long_number_case{"sixteen_digits", "0000000000000012", false}),
    EVERY_WAY), case_on_path_name<long_number_case>);

// Records whose x and y all have eight to ten digits, more than a batch of
// them: the vector path converts such numbers apart from the short ones,
// eight at a time, and must cut the batch before the first it cannot take,
// wherever it falls among them; the records before it it reads itself.
struct long_numbers_case {
    std::string name;
    std::string y;  // the y of record `at`; the others are in range
    int at;
    bool in_range;
};

void PrintTo(const long_numbers_case& c, std::ostream* out)
{
    *out << c.name;
}

class long_numbers_test : public case_on_path_test<long_numbers_case> {};

TEST_P(long_numbers_test, cut_before_the_first_that_cannot_be_taken)
{
    const auto& [c, path] = GetParam();
    std::string text;
    for (int i = 0; i < 300; ++i) {
        const std::string y = i == c.at ? c.y : std::to_string((i % 2 ? -1 : 1) * (1000000000 + 7919 * i));
        text += std::to_string(i % 64) + " -" + std::to_string(i % 9) + "\t" + std::to_string(10000000 + 37 * i) +
                "\t" + y + "\n";
    }
    expect_as_reference(text, path);
    if (!is_vector_way(path))
        return;
    const int input = descriptor_holding(text);
    static record_scanner scanner;
    start_counting(scanner, input, path);
    std::vector<record> records;
    bool read_ahead_at = false;
    EXPECT_EQ(read_until(scanner, static_cast<std::size_t>(c.at), records, read_ahead_at),
              c.in_range ? SCAN_RECORD : SCAN_FAULT);
    close(input);
    const int read_ahead = static_cast<int>(std::min(counted.records, static_cast<std::size_t>(c.at)));
    // All but the first few, before the vector path may begin, and those
    // of the last block before a run of eleven digits or more, which the
    // vector path leaves to the scalar one from its first pass.
    EXPECT_GE(read_ahead, c.at - SCALAR_RECORDS_BETWEEN_TRIES - 4) << c.name;
}

INSTANTIATE_TEST_SUITE_P(numbers, long_numbers_test, testing::Combine(
    testing::Values(
        long_numbers_case{"all_in_range", "2147483647", 299, true},
        long_numbers_case{"out_of_range_in_the_first_eight", "2147483648", 18, false},
        long_numbers_case{"out_of_range_after_several_eights", "-2147483649", 45, false},
        long_numbers_case{"out_of_range_in_a_later_batch", "9999999999", 150, false},
        long_numbers_case{"sixteen_digits_of_leading_zeros_after_several_eights", "0000000000000012", 61, true},
        long_numbers_case{"sixteen_digits_after_several_eights", "1000000000000000", 61, false}),
    EVERY_WAY), case_on_path_name<long_numbers_case>);

// Random long texts of numbers of one to twelve digits, signed or not,
// between runs of white space, with now and then a fault: long enough for
// the vector path, which must stop wherever the scalar path has to take
// over (a fault, a long number, the text's end) and give the same result.
TEST_P(scan_path_test, agrees_with_the_reference_on_long_random_text)
{
    const code_way& path = GetParam();
    std::mt19937 random(7);
    const std::string spaces = " \t\n\r\v\f";
    const std::string strays = std::string(",.x+-") + '\0' + "\x80\xff";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t numbers = random() % 400;
        // Most rounds keep to numbers of up to seven digits, which the
        // vector path reads; the others mix in longer ones.
        const unsigned longest = round % 4 == 0 ? 12 : 7;
        for (std::size_t n = 0; n < numbers; ++n) {
            const unsigned sign = random() % 4;
            if (sign == 1)
                text += '-';
            else if (sign == 2)
                text += '+';
            const unsigned digits = 1 + random() % longest;
            for (unsigned d = 0; d < digits; ++d)
                text += static_cast<char>('0' + random() % 10);
            // A sign may follow a number directly.
            if (random() % 8 != 0 || n + 1 == numbers)
                for (unsigned blank = 1 + random() % 3; blank > 0; --blank)
                    text += spaces[random() % (random() % 2 ? 2 : spaces.size())];
            if (random() % 2000 == 0)
                text += strays[random() % strays.size()];
        }
        expect_as_reference(text, path);
    }
}

// The line and column of each record's first number, as the generator
// asks for them: at every record, or only now and then, the counting going
// on from the last place asked, on every way.  Long texts, whose starts a
// refill drops, line ends split by the refills, and numbers whose sign
// follows the number before directly.
TEST_P(scan_path_test, lines_of_the_records_as_the_reference_counts_them)
{
    const code_way& path = GetParam();
    std::mt19937 random(14);
    const std::string ends[] = {"\n", "\r", "\r\n", "\n\n", "\r\r\n", " ", "\t", "  \t"};
    std::vector<std::string> texts;
    for (int round = 0; round < 40; ++round) {
        std::string text;
        const std::size_t records = 1 + random() % 30000;
        for (std::size_t r = 0; r < records; ++r) {
            for (int n = 0; n < 4; ++n) {
                const int value = static_cast<int>(random() % 300) - 50;
                // A sign may follow the number before directly.
                if (!text.empty() && (value >= 0 || random() % 2 == 0))
                    text += ends[random() % std::size(ends)];
                text += std::to_string(value);
            }
            // Now and then a run of line ends longer than the buffer.
            if (random() % 20000 == 0)
                text += std::string(SCAN_BUFFER_BYTES + random() % 100, "\n\r"[random() % 2]);
        }
        texts.push_back(text);
    }
    // A CR LF at the first refill's edge, just before a record.
    texts.push_back(std::string(SCAN_START_FILL_BYTES - 1, ' ') + "\r\n1 2 3 4\n5 6 7 8");
    texts.push_back("1 2 3\n" + std::string(SCAN_START_FILL_BYTES - 7, ' ') + "4\r\n5 6 7 8\r9 9 9 9");
    for (const std::string& text : texts) {
        const reference::outcome expected = reference::scan(text);
        ASSERT_FALSE(expected.faulted);
        for (const std::size_t every : {std::size_t{1}, std::size_t{997}}) {
            const int input = test_files::descriptor_holding(text);
            static record_scanner scanner;
            scanner_start_on(scanner, input, path);
            const record* records;
            std::size_t count;
            std::size_t index = 0;
            while (read_batch(scanner, records, count) == SCAN_RECORD) {
                for (std::size_t i = 0; i < count; ++i, ++index) {
                    ASSERT_LT(index, expected.records.size());
                    EXPECT_EQ(records[i].a, expected.records[index][0]) << index;
                    if (index % every == 0) {
                        ASSERT_EQ(record_line(scanner, i), expected.record_lines[index])
                            << "record " << index << " of a text of " << text.size() << " bytes";
                        ASSERT_EQ(record_column(scanner, i), expected.record_columns[index])
                            << "record " << index << " of a text of " << text.size() << " bytes";
                    }
                }
            }
            EXPECT_EQ(index, expected.records.size());
            close(input);
        }
    }
}

// Asked out of order, a line is counted again from the buffer's start.
TEST_P(scan_path_test, lines_asked_out_of_order)
{
    const code_way& path = GetParam();
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += std::to_string(i) + " 2\r\n3 4\n";
    const int input = descriptor_holding(text);
    static record_scanner scanner;
    scanner_start_on(scanner, input, path);
    const record* records;
    std::size_t count;
    std::int64_t first = 0;
    while (read_batch(scanner, records, count) == SCAN_RECORD) {
        for (std::size_t i = count; i-- > 0;)
            EXPECT_EQ(record_line(scanner, i), 2 * (records[i].a + 1) - 1) << records[i].a;
        first += static_cast<std::int64_t>(count);
    }
    close(input);
    EXPECT_EQ(first, 200);
}

} // namespace
