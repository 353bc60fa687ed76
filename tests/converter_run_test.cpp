// Runs the converter in fresh directories and compares every byte it
// leaves: standard output, standard error, exit status, out_x.txt and
// tableau.txt.  The harness (program_run.h) runs it as the unprivileged
// user 65534 when the tests run as root; each case states what surrounds
// its run (closed standard descriptors, limits, links between the two
// files).  On each ordinary case the generator is held against it too.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

using namespace harness;

// The one test of the converter's tables of cases, these and those of
// input_encoding_test.cpp.
TEST_P(end_to_end_test, run_leaves_exactly_the_expected_bytes)
{
    // The skip stands before the run because a case may ask for something its platform lacks: the
    // fifo cases, for example, name NO_FIFOS for Windows and could not even lay out their files
    // there.
    SKIP_WHERE_IT_CANNOT_RUN(GetParam().cannot);
    run_the_case();
}

// The message tells which file failed, "erreur" for tableau.txt and "erreur2" for out_x.txt, both
// with status 1. An old out_x.txt surviving every "erreur" case here shows that the input is
// opened before the output is touched. The input has to be writable as well as readable, so
// read_only_input is refused although its text is valid. In directory_not_writable there is no
// out_x.txt yet, so it is the creation that fails. Members a case leaves out keep the defaults of
// run_case.
INSTANTIATE_TEST_SUITE_P(files_that_cannot_be_opened, end_to_end_test,
    testing::Values(
        run_case{.name = "missing_input",
                 .tableau = tableau_file::absent,
                 .expected_stdout = HELLO + "erreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::absent},
        run_case{.name = "missing_input_leaves_old_output",
                 .tableau = tableau_file::absent,
                 .out_x = out_x_file::old,
                 .expected_stdout = HELLO + "erreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::old},
        run_case{.name = "read_only_input",
                 .input = "3 5 17 42\n",
                 .tableau = tableau_file::read_only_text,
                 .out_x = out_x_file::old,
                 .expected_stdout = HELLO + "erreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::old},
        run_case{.name = "input_is_a_directory",
                 .tableau = tableau_file::directory,
                 .expected_stdout = HELLO + "erreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::absent},
        run_case{.name = "read_only_output",
                 .input = "3 5 17 42\n",
                 .out_x = out_x_file::read_only_old,
                 .expected_stdout = HELLO + "erreur2",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::old},
        // The same for a run as root itself, which POSIX lets write any
        // file: on Windows the attribute stops every user.
        run_case{.name = "read_only_output_as_the_tests_user",
                 .input = "3 5 17 42\n",
                 .out_x = out_x_file::read_only_old,
                 .as_the_tests_user = true,
                 .expected_stdout = HELLO + "erreur2",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::old},
        run_case{.name = "directory_not_writable",
                 .input = "3 5 17 42\n",
                 .directory_writable = false,
                 .expected_stdout = HELLO + "erreur2",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::absent}),
    case_name);

// Writes to /dev/full fail with ENOSPC although opening it succeeds, so these cases reach the
// failure after the input has been read. In the first, the diagnostic is therefore already out
// when "erreur2" follows. In the second, the table is complete in out_x.txt, yet the status is 1
// because the greeting was lost; expected_stdout is empty since descriptor 1 leads to the device.
INSTANTIATE_TEST_SUITE_P(write_failures, end_to_end_test,
    testing::Values(
        run_case{.name = "output_on_a_full_disk",
                 .input = DIAGNOSED,
                 .out_x = out_x_file::link_to_dev_full,
                 .expected_stdout = HELLO + DIAGNOSTIC + "erreur2",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::unread,
                 .cannot = {.windows = NO_DEVICE_PATHS}},
        run_case{.name = "standard_output_on_a_full_disk",
                 .input = "3 5 17 42\n",
                 .started_with = {.descriptors = {opened(1, "/dev/full", O_WRONLY)}},
                 .expected_stdout = "",
                 .expected_status = 1,
                 .cells = EXAMPLE_CELL}),
    case_name);

// Numbers are taken in fours, a b x y, whatever white space parts them. A line end closes no
// record: 9 1 0 5 1 / 1 0 6 gives the records 9 1 0 5 and 1 1 0 6. The value y goes to cell {b -
// 1, a - 1} while b is at most 64, and to {128 - b, 127 - a} above that: 3 5 17 42 lands in {4, 2}
// and 1 127 0 8 in {1, 126}. Numbers are decimal even with a leading zero, so 010 is 10, and 3-5
// reads as 3 and -5.
INSTANTIATE_TEST_SUITE_P(layouts, end_to_end_test,
    testing::Values(
        run_case{.name = "empty_input", .input = "", .expected_stdout = HELLO},
        run_case{.name = "white_space_only", .input = " \n\t\r\n  \n", .expected_stdout = HELLO},
        run_case{.name = "empty_input_replaces_old_output",
                 .input = "",
                 .out_x = out_x_file::old,
                 .expected_stdout = HELLO},
        run_case{.name = "tab_separated", .input = "3\t5\t17\t42\n", .expected_stdout = HELLO, .cells = EXAMPLE_CELL},
        run_case{.name = "blank_separated", .input = "3 5 17 42\n", .expected_stdout = HELLO, .cells = EXAMPLE_CELL},
        run_case{.name = "one_number_a_line",
                 .input = "3\n5\n17\n42\n",
                 .expected_stdout = HELLO,
                 .cells = EXAMPLE_CELL},
        run_case{.name = "crlf_line_ends",
                 .input = "3\t5\t17\t42\r\n",
                 .expected_stdout = HELLO,
                 .cells = EXAMPLE_CELL},
        run_case{.name = "no_final_newline", .input = "3 5 17 42", .expected_stdout = HELLO, .cells = EXAMPLE_CELL},
        run_case{.name = "two_records_a_line",
                 .input = "3 5 17 42 1 127 0 8\n",
                 .expected_stdout = HELLO,
                 .cells = {{4, 2, 42}, {1, 126, 8}}},
        run_case{.name = "five_numbers_shift_the_groups",
                 .input = "9 1 0 5 1\n1 0 6\n",
                 .expected_stdout = HELLO,
                 .cells = {{0, 8, 5}, {0, 0, 6}}},
        run_case{.name = "leading_zeros_and_signs",
                 .input = "1 1 0 007\n2 1 0 +7\n3 1 0 -7\n4 1 0 010\n",
                 .expected_stdout = HELLO,
                 .cells = {{0, 0, 7}, {0, 1, 7}, {0, 2, -7}, {0, 3, 10}}},
        run_case{.name = "sign_begins_the_next_number",
                 .input = "1 3-5 0\n",
                 .expected_stdout = HELLO,
                 .cells = {{2, 0, 0}}},
        run_case{.name = "arguments_are_ignored",
                 .input = "3 5 17 42\n",
                 .arguments = {"--help", "other.txt"},
                 .expected_stdout = HELLO,
                 .cells = EXAMPLE_CELL}),
    case_name);

// A record with a + b above 128 has no cell and is reported with its index, counted from 0 over
// all records, unless x and y are both 0: of the five records in the second case, number 0 is
// dropped silently and 1, 3 and 4 are reported. Keys below 1 with a small sum are dropped without
// a word. The sum must be wider than 32 bits: 2147483647 twice would wrap to -2 and go unreported.
// Key -1 65 would fall in column 128 of a row that ends at 126, so it must not reach the table.
INSTANTIATE_TEST_SUITE_P(records, end_to_end_test,
    testing::Values(
        run_case{.name = "sum_of_128_is_stored_129_is_not",
                 .input = "1 127 0 5\n2 127 9 6\n",
                 .expected_stdout = HELLO + "1   a:2, b:127, x:9, y:6\n",
                 .cells = {{1, 126, 5}}},
        run_case{.name = "index_counts_every_record",
                 .input = "100 50 0 0\n100 50 0 3\n1 1 1 1\n200 1 5 0\n1 200 0 -1\n",
                 .expected_stdout = HELLO + "1   a:100, b:50, x:0, y:3\n3   a:200, b:1, x:5, y:0\n"
                                            "4   a:1, b:200, x:0, y:-1\n",
                 .cells = {{0, 0, 1}}},
        run_case{.name = "later_record_with_a_key_wins",
                 .input = "64 64 0 1\n63 65 0 2\n64 64 0 3\n",
                 .expected_stdout = HELLO,
                 .cells = {{63, 63, 3}, {63, 64, 2}}},
        run_case{.name = "negative_values",
                 .input = "-5 200 -7 -9\n1 65 0 -2147483648\n",
                 .expected_stdout = HELLO + "0   a:-5, b:200, x:-7, y:-9\n",
                 .cells = {{63, 126, -2147483648L}}},
        run_case{.name = "huge_sum_does_not_wrap",
                 .input = "2147483647 2147483647 1 0\n",
                 .expected_stdout = HELLO + "0   a:2147483647, b:2147483647, x:1, y:0\n"},
        run_case{.name = "keys_without_a_cell_are_dropped",
                 .input = "0 5 0 7\n5 0 0 7\n-2147483648 -2147483648 1 1\n-1 65 0 7\n",
                 .expected_stdout = HELLO}),
    case_name);

INSTANTIATE_TEST_SUITE_P(broken_input, end_to_end_test,
    testing::Values(
        run_case{.name = "comma_in_line_7",
                 .input = "1 1 0 1\n200 1 1 1\n\n\n\n\n3, 5 17 42\n",
                 .out_x = out_x_file::old,
                 .expected_stdout = HELLO + DIAGNOSTIC + "tableau.txt:7: expected a number, found ','\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty},
        run_case{.name = "letter",
                 .input = "1 1 0 1\nx\n",
                 .expected_stdout = HELLO + "tableau.txt:2: expected a number, found 'x'\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty},
        run_case{.name = "nul_byte",
                 .input = std::string("1 1 0 1\n\0", 9),
                 .expected_stdout = HELLO + "tableau.txt:2: expected a number, found byte 0x00\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty},
        run_case{.name = "sign_without_digit",
                 .input = "1 1 0 -\n",
                 .expected_stdout = HELLO + "tableau.txt:1: expected a digit after '-'\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty},
        run_case{.name = "number_out_of_range",
                 .input = "1 1 0 1\n1 1 0 2147483648\n",
                 .expected_stdout = HELLO + "tableau.txt:2: number out of range\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty},
        run_case{.name = "many_leading_zeros_are_in_range",
                 .input = "1 1 0 0000000000007\n",
                 .expected_stdout = HELLO,
                 .cells = {{0, 0, 7}}},
        run_case{.name = "incomplete_last_record",
                 .input = "1 1 0 1\n\n2 2\n",
                 .expected_stdout = HELLO + "tableau.txt:3: incomplete record: 2 of 4 numbers\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty},
        run_case{.name = "file_ends_in_a_sign",
                 .input = "1 1 0 1\n+",
                 .expected_stdout = HELLO + "tableau.txt:2: expected a digit after '+'\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty},
        run_case{.name = "file_ends_in_a_number_of_a_complete_record",
                 .input = "1 1 0 1\n2 1 0 12",
                 .expected_stdout = HELLO,
                 .cells = {{0, 0, 1}, {0, 1, 12}}},
        run_case{.name = "file_ends_in_a_number_of_an_incomplete_record",
                 .input = "1 1 0 1\n2 1 1",
                 .expected_stdout = HELLO + "tableau.txt:2: incomplete record: 3 of 4 numbers\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty},
        run_case{.name = "ten_thousand_leading_zeros",
                 .input = "1 1 0 -" + std::string(10000, '0') + "7\n",
                 .expected_stdout = HELLO,
                 .cells = {{0, 0, -7}}},
        run_case{.name = "ten_thousand_leading_zeros_then_too_many_digits",
                 .input = "1 1 0 " + std::string(10000, '0') + "10000000000\n",
                 .expected_stdout = HELLO + "tableau.txt:1: number out of range\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty}),
    case_name);

// Every key of the triangle once, with y the longest value: a table of
// 97,536 bytes, more than a pipe holds.
std::string every_key_input()
{
    std::string text;
    // The bound a + b <= 128 allows 127 values of b for a = 1 and one for a = 127, 8128 keys in
    // all. That is one for each of the 64 by 127 cells, so no record overwrites another and none
    // is diagnosed.
    for (int a = 1; a < 128; ++a)
        for (int b = 1; a + b <= 128; ++b)
            text += std::to_string(a) + " " + std::to_string(b) + " 0 -2147483648\n";
    // The longest value, -2147483648, takes 11 characters; with one more byte for each of the 8128
    // cells, that makes the 97,536 bytes.
    return text;
}

// Expected table for every_key_input(), with one value throughout. The triangle of keys fills a
// full rectangle because row r holds b = r + 1 in columns 0 to 126 - r and b = 128 - r in the
// rest: row 1 has b = 2 in columns 0 to 125 and b = 127 in column 126.
std::vector<cell> every_cell(long value)
{
    std::vector<cell> cells;
    for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 127; ++column)
            cells.push_back({row, column, value});
    return cells;
}

// Records enough diagnostic lines, 30 KB of them, to go out while both
// files are still open: a message written into either would show.
constexpr int MANY = 1000;

std::string many_diagnosed(int count = MANY)
{
    // The one record that is stored, and it has to come first: it takes index 0, so the record
    // made with i below has index i, the number many_diagnostics() prints for it.
    std::string text = "3 5 17 42\n";
    // The sum 200 + 1 is above 128 and y is at least 1, so each of these records is reported.
    // Since y differs from line to line, a lost, doubled or misplaced message shows in the
    // comparison.
    for (int i = 1; i <= count; ++i)
        text += "200 1 1 " + std::to_string(i) + "\n";
    return text;
}

// The text the converter prints for many_diagnosed() with its default count, index and y both
// being i. It has no count of its own: the case that asks for 3 * MANY records expects nothing on
// standard output. A change to the records there has to be made here too.
std::string many_diagnostics()
{
    std::string text;
    for (int i = 1; i <= MANY; ++i)
        text += std::to_string(i) + "   a:200, b:1, x:1, y:" + std::to_string(i) + "\n";
    return text;
}

// Emptying out_x.txt must never empty the input: the run refuses before it.
INSTANTIATE_TEST_SUITE_P(same_file_under_both_names, end_to_end_test,
    testing::Values(
        run_case{.name = "output_links_to_input",
                 .input = DIAGNOSED,
                 .out_x = out_x_file::link_to_input,
                 .expected_stdout = HELLO + "erreur2",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::input},
        run_case{.name = "input_links_to_output",
                 .input = DIAGNOSED,
                 .tableau = tableau_file::link_to_out_x,
                 .expected_stdout = HELLO + "erreur2",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::input},
        run_case{.name = "output_is_a_hard_link_to_input",
                 .input = DIAGNOSED,
                 .out_x = out_x_file::hard_link_to_input,
                 .expected_stdout = HELLO + "erreur2",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::input}),
    case_name);

// An input that never ends (a FIFO the run would itself write) or is not a
// file is refused; an output may be anything that takes the bytes.
INSTANTIATE_TEST_SUITE_P(files_that_are_not_regular, end_to_end_test,
    testing::Values(
        run_case{.name = "input_is_a_fifo",
                 .tableau = tableau_file::fifo,
                 .out_x = out_x_file::old,
                 .expected_stdout = HELLO + "erreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::old,
                 .cannot = {.windows = NO_FIFOS}},
        run_case{.name = "input_links_to_a_device",
                 .tableau = tableau_file::link_to_dev_null,
                 .out_x = out_x_file::old,
                 .expected_stdout = HELLO + "erreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::old,
                 .cannot = {.windows = NO_DEVICE_PATHS}},
        run_case{.name = "input_links_to_stdin_a_pipe",
                 .tableau = tableau_file::link_to_stdin,
                 .out_x = out_x_file::old,
                 .started_with = {.descriptors = {pipe_never_written(0)}},
                 .expected_stdout = HELLO + "erreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::old,
                 .cannot = {.windows = NO_DEVICE_PATHS}},
        run_case{.name = "output_links_to_dev_null",
                 .input = DIAGNOSED,
                 .out_x = out_x_file::link_to_dev_null,
                 .expected_stdout = HELLO + DIAGNOSTIC,
                 .expected_out_x = out_x_after::unread,
                 .cannot = {.windows = NO_DEVICE_PATHS}},
        run_case{.name = "output_links_to_dev_null_and_input_is_broken",
                 .input = "1 1 0 1\nx\n",
                 .out_x = out_x_file::link_to_dev_null,
                 .expected_stdout = HELLO + "tableau.txt:2: expected a number, found 'x'\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::unread,
                 .cannot = {.windows = NO_DEVICE_PATHS}},
        run_case{.name = "output_is_a_fifo",
                 .input = DIAGNOSED,
                 .out_x = out_x_file::fifo_read_after_the_run,
                 .expected_stdout = HELLO + DIAGNOSTIC,
                 .expected_out_x = out_x_after::table_through_fifo,
                 .cells = EXAMPLE_CELL,
                 .cannot = {.windows = NO_FIFOS}}),
    case_name);

// A FIFO out_x.txt is opened for writing only: the run is never its own
// reader.  With nobody reading, the table would be lost: the run is refused
// at once.  A reader that leaves before the whole table, larger than a pipe
// holds, has gone through fails the run.
INSTANTIATE_TEST_SUITE_P(fifo_readers, end_to_end_test,
    testing::Values(
        run_case{.name = "output_is_a_fifo_nobody_reads",
                 .input = DIAGNOSED,
                 .out_x = out_x_file::fifo_nobody_reads,
                 .expected_stdout = HELLO + "erreur2",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::unread,
                 .cannot = {.windows = NO_FIFOS}},
        run_case{.name = "output_is_a_fifo_read_whole",
                 .input = every_key_input(),
                 .out_x = out_x_file::fifo_read_whole,
                 .expected_stdout = HELLO,
                 .expected_out_x = out_x_after::table_through_reader,
                 .cells = every_cell(-2147483648L),
                 .cannot = {.windows = NO_FIFOS}},
        run_case{.name = "output_is_a_fifo_whose_reader_takes_1000_bytes_and_leaves",
                 .input = every_key_input(),
                 .out_x = out_x_file::fifo_whose_reader_takes_1000_bytes,
                 .expected_stdout = HELLO + "erreur2",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::first_1000_bytes_through_reader,
                 .cells = every_cell(-2147483648L),
                 .cannot = {.windows = NO_FIFOS}}),
    case_name);

// The files of the run never take a closed standard descriptor, so neither
// file receives a message.  A closed standard output fails the run, after
// the table.
INSTANTIATE_TEST_SUITE_P(standard_descriptors, end_to_end_test,
    testing::Values(
        run_case{.name = "stdin_closed",
                 .input = many_diagnosed(),
                 .out_x = out_x_file::old,
                 .started_with = {.descriptors = {closed(0)}},
                 .expected_stdout = HELLO + many_diagnostics(),
                 .cells = EXAMPLE_CELL,
                 .cannot = {.windows = NO_CLOSED_STANDARD}},
        run_case{.name = "stderr_closed",
                 .input = many_diagnosed(),
                 .out_x = out_x_file::old,
                 .started_with = {.descriptors = {closed(2)}},
                 .expected_stdout = HELLO + many_diagnostics(),
                 .cells = EXAMPLE_CELL,
                 .cannot = {.windows = NO_CLOSED_STANDARD}},
        run_case{.name = "stdout_closed",
                 .input = many_diagnosed(),
                 .out_x = out_x_file::old,
                 .started_with = {.descriptors = {closed(1)}},
                 .expected_stdout = "",
                 .expected_status = 1,
                 .cells = EXAMPLE_CELL,
                 .cannot = {.windows = NO_CLOSED_STANDARD}},
        run_case{.name = "stdin_and_stdout_closed",
                 .input = many_diagnosed(),
                 .out_x = out_x_file::old,
                 .started_with = {.descriptors = {closed(0), closed(1)}},
                 .expected_stdout = "",
                 .expected_status = 1,
                 .cells = EXAMPLE_CELL,
                 .cannot = {.windows = NO_CLOSED_STANDARD}},
        run_case{.name = "all_standard_descriptors_closed",
                 .input = many_diagnosed(),
                 .out_x = out_x_file::old,
                 .started_with = {.descriptors = {closed(0), closed(1), closed(2)}},
                 .expected_stdout = "",
                 .expected_status = 1,
                 .cells = EXAMPLE_CELL,
                 .cannot = {.windows = NO_CLOSED_STANDARD}},
        run_case{.name = "stdout_closed_and_input_is_broken",
                 .input = many_diagnosed() + "x\n",
                 .out_x = out_x_file::old,
                 .started_with = {.descriptors = {closed(0), closed(1)}},
                 .expected_stdout = "",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty,
                 .cannot = {.windows = NO_CLOSED_STANDARD}},
        run_case{.name = "stdout_to_a_closed_pipe",
                 .input = many_diagnosed(),
                 .out_x = out_x_file::old,
                 .started_with = {.descriptors = {pipe_without_reader(1)}},
                 .expected_stdout = "",
                 .expected_status = 1,
                 .cells = EXAMPLE_CELL},
        // More lines than the buffer holds, which would go out while the
        // input is read: nothing is written, not even the greeting.
        run_case{.name = "stdout_appends_to_input",
                 .input = many_diagnosed(3 * MANY),
                 .out_x = out_x_file::old,
                 .started_with = {.descriptors = {appending(1, "tableau.txt")}},
                 .expected_stdout = "",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::old},
        // A file other than the input takes them all, appended to.
        run_case{.name = "stdout_appends_to_a_log",
                 .input = many_diagnosed(),
                 .out_x = out_x_file::old,
                 .started_with = {.descriptors = {opened(1, "log.txt", O_WRONLY | O_CREAT | O_APPEND)}},
                 .expected_stdout = "",
                 .cells = EXAMPLE_CELL}),
    case_name);

// A write past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; the expected status
// 1 and "erreur2" require the run to outlive it and see a failed write. The part of the table that
// did fit must be gone too, hence out_x_after::empty. With a broken input the fault is met before
// any table is written, so the message is "erreur" instead. The 64 KiB stack also has to hold the
// arguments and environment, so large buffers cannot live there: 8128 values of four bytes would
// already take 32,512 bytes.
INSTANTIATE_TEST_SUITE_P(limits, end_to_end_test,
    testing::Values(
        run_case{.name = "file_size_limit_stops_the_table",
                 .input = DIAGNOSED,
                 .out_x = out_x_file::old,
                 .started_with = {.limits = {{RLIMIT_FSIZE, 8 * 1024}}},
                 .expected_stdout = HELLO + DIAGNOSTIC + "erreur2",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty,
                 .cannot = {.windows = NO_RLIMITS}},
        run_case{.name = "file_size_limit_with_a_broken_input",
                 .input = "1 1 0 1\nx\n",
                 .out_x = out_x_file::old,
                 .started_with = {.limits = {{RLIMIT_FSIZE, 8 * 1024}}},
                 .expected_stdout = HELLO + "tableau.txt:2: expected a number, found 'x'\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty,
                 .cannot = {.windows = NO_RLIMITS}},
        run_case{.name = "stack_limit_of_64_kib",
                 .input = DIAGNOSED,
                 .out_x = out_x_file::old,
                 .started_with = {.limits = {{RLIMIT_STACK, 64 * 1024}}},
                 .expected_stdout = HELLO + DIAGNOSTIC,
                 .cells = EXAMPLE_CELL,
                 .cannot = {.windows = NO_RLIMITS}},
        run_case{.name = "stack_limit_of_64_kib_with_a_broken_input",
                 .input = "1 1 0 1\n200 1 1 1\n1 x\n",
                 .out_x = out_x_file::old,
                 .started_with = {.limits = {{RLIMIT_STACK, 64 * 1024}}},
                 .expected_stdout = HELLO + DIAGNOSTIC + "tableau.txt:3: expected a number, found 'x'\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty,
                 .cannot = {.windows = NO_RLIMITS}}),
    case_name);

// The run needs two descriptors for out_x.txt beside the input's (and a
// third where out_x.txt would take a closed standard descriptor); it takes
// them all before out_x.txt may be created, so a run that cannot have them
// creates nothing.
INSTANTIATE_TEST_SUITE_P(open_files_limits, end_to_end_test,
    testing::Values(
        run_case{.name = "open_files_limit_of_5_creates_no_output",
                 .input = DIAGNOSED,
                 .started_with = {.limits = {{RLIMIT_NOFILE, 5}}},
                 .expected_stdout = HELLO + "erreur2",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::absent,
                 .cannot = {.windows = NO_RLIMITS}},
        run_case{.name = "open_files_limit_of_5_leaves_old_output",
                 .input = DIAGNOSED,
                 .out_x = out_x_file::old,
                 .started_with = {.limits = {{RLIMIT_NOFILE, 5}}},
                 .expected_stdout = HELLO + "erreur2",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::old,
                 .cannot = {.windows = NO_RLIMITS}},
        run_case{.name = "open_files_limit_of_6",
                 .input = DIAGNOSED,
                 .started_with = {.limits = {{RLIMIT_NOFILE, 6}}},
                 .expected_stdout = HELLO + DIAGNOSTIC,
                 .cells = EXAMPLE_CELL,
                 .cannot = {.windows = NO_RLIMITS}},
        run_case{.name = "stdin_closed_and_open_files_limit_of_5_creates_no_output",
                 .input = DIAGNOSED,
                 .started_with = {.descriptors = {closed(0)}, .limits = {{RLIMIT_NOFILE, 5}}},
                 .expected_stdout = HELLO + "erreur2",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::absent,
                 .cannot = {.windows = NO_RLIMITS}},
        run_case{.name = "stdin_closed_and_open_files_limit_of_6",
                 .input = DIAGNOSED,
                 .started_with = {.descriptors = {closed(0)}, .limits = {{RLIMIT_NOFILE, 6}}},
                 .expected_stdout = HELLO + DIAGNOSTIC,
                 .cells = EXAMPLE_CELL,
                 .cannot = {.windows = NO_RLIMITS}}),
    case_name);

// Inputs too large to spell out: written in pieces, run once each.
class large_input_test : public program_run {
protected:
    // Writes count copies of piece, after head, as tableau.txt.
    void write_input(const std::string& head, const std::string& piece, std::size_t count)
    {
        // Binary mode keeps the bytes as given; in text mode Windows would write each \n as \r\n.
        std::ofstream out(directory / "tableau.txt", std::ios::binary);
        out << head;
        std::string block;
        // Copies are gathered into a block of about 1 MiB, so a large file takes few writes and
        // little memory. The block ends on a whole copy: for the 6 bytes of "3,4 x\n" it stops at
        // 174,763 copies, 1,048,578 bytes. A small count ends the loop earlier, with all the
        // copies in one block.
        for (std::size_t i = 0; i < count && block.size() < (1 << 20); ++i)
            block += piece;
        // An exact division, as the block holds whole copies. It requires a piece that is not
        // empty.
        const std::size_t per_block = block.size() / piece.size();
        std::size_t left = count;
        // With a count of 0 the block is empty and per_block is 0; without the second condition
        // left >= per_block would then hold forever. A million copies of a 6-byte piece go out as
        // five blocks, 873,815 copies, and leave 126,185.
        for (; left >= per_block && per_block > 0; left -= per_block)
            out << block;
        // Fewer than per_block copies are left here, so the prefix lies within the block and again
        // ends on a whole copy: 126,185 copies of 6 bytes are its first 757,110 bytes.
        out << block.substr(0, left * piece.size());
        // The ASSERT macros return from the function they stand in and need it to return void, so
        // this method cannot hand back a result.
        ASSERT_TRUE(out.good());
        // Closing sends what the stream still buffers to the file, which has to be whole before
        // the converter opens it.
        out.close();
        // Under root the converter runs as another user. That user has to create out_x.txt in the
        // directory and, as read_only_input shows, needs write access to tableau.txt as well, so
        // both are handed over once the file is written.
        give_away(directory);
        give_away(directory / "tableau.txt");
    }

    // Whether tableau.txt still holds head and then only copies of piece,
    // count of them.
    void expect_input_unchanged(const std::string& head, const std::string& piece, std::size_t count)
    {
        // The file is compared one piece at a time instead of being loaded, as it may be hundreds
        // of megabytes long.
        std::ifstream in(directory / "tableau.txt", std::ios::binary);
        // The string is sized first because read() fills existing characters. With an empty head
        // nothing is read and the comparison holds. If the file is shorter than head, the
        // remaining characters stay zero, the comparison fails and the stream's failed state keeps
        // the loop below from running.
        std::string read(head.size(), '\0');
        in.read(read.data(), static_cast<std::streamsize>(read.size()));
        EXPECT_EQ(read, head);
        read.assign(piece.size(), '\0');
        std::size_t copies = 0;
        // A read that gets fewer bytes than a whole piece sets the fail bit and ends the loop, so
        // the body sees complete pieces.
        while (in.read(read.data(), static_cast<std::streamsize>(read.size()))) {
            // ASSERT and not EXPECT: one changed or shifted byte could make every later piece
            // differ, and the test would print millions of failures.
            ASSERT_EQ(read, piece) << "copy " << copies;
            ++copies;
        }
        // After the loop gcount() is the length of the last, short read. Zero means the file ended
        // exactly on a piece boundary; anything else is a cut piece or extra bytes.
        EXPECT_EQ(in.gcount(), 0);
        // Whole pieces removed from the end or added to it would pass every check above, so their
        // number is compared too.
        EXPECT_EQ(copies, count);
    }
};

// The same outcome as white_space_only, at a size that a reader holding the whole input in memory,
// or counting with too narrow a type, could stumble over.
TEST_F(large_input_test, hundreds_of_megabytes_of_white_space)
{
    // Blanks, tabs and a CR LF pair, 11 bytes in all, so the input is also some 27 million lines
    // long.
    const std::string piece = "  \t  \r\n  \t ";
    // The division rounds down to 27,272,727 copies, 299,999,997 bytes. The space check asks for
    // twice that.
    const std::size_t count = 300'000'000 / piece.size();
    // Some machines have little disk: a full one would fail the test for
    // the wrong reason.
    if (fs::space(root).available < 2 * count * piece.size())
        GTEST_SKIP() << "less than 600 MB free in " << root;
    write_input("", piece, count);
    const run_result result = run();
    // No records is a valid input: the run succeeds and writes the table for an empty list of
    // cells.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, HELLO);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(directory / "out_x.txt"), initializer_text({}));
    expect_input_unchanged("", piece, count);
}

TEST_F(large_input_test, only_the_first_of_a_million_faulty_lines_is_reported)
{
    const std::string head = "1 1 0 5\n200 1 1 1\n";
    // Each line holds two faults, the comma and the x, so a reader that went on after the first
    // would have plenty more to report.
    const std::string piece = "3,4 x\n";
    write_input(head, piece, 1'000'000);
    const run_result result = run();
    EXPECT_EQ(result.status, 1);
    // The diagnostic comes before the fault, in the order of the input, and a single fault line
    // follows although a million lines are broken.
    EXPECT_EQ(result.out, HELLO + "1   a:200, b:1, x:1, y:1\ntableau.txt:3: expected a number, found ','\nerreur");
    EXPECT_EQ(result.err, "");
    // Record 0 was read without fault, but no table is written from part of an input.
    EXPECT_EQ(read_file(directory / "out_x.txt"), "");
    expect_input_unchanged(head, piece, 1'000'000);
}

// An input of 3 GiB, more than a 32-bit offset reaches, is opened, read
// and its fault reported as any other: a 32-bit build without large-file
// support failed its first fstat (EOVERFLOW) and said nothing of why.
TEST_F(large_input_test, input_of_three_gibibytes_is_read_to_its_fault)
{
    write_sparse_input(directory / "tableau.txt");
    give_away(directory);
    give_away(directory / "tableau.txt");
    const run_result result = run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, HELLO + "tableau.txt:2: expected a number, found byte 0x00\nerreur");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(directory / "out_x.txt"), "");
    // The size stands in for a comparison of the contents, which would mean reading all 3 GiB
    // again. At 3,221,225,472 bytes it is beyond 2,147,483,647, the largest signed 32-bit offset.
    EXPECT_EQ(size_of_file(directory / "tableau.txt"), THREE_GIBIBYTES);
}

// out_x.txt is opened as before: created with the permissions the umask
// leaves of 0666, and written through a symbolic link.
TEST_F(program_run, output_is_created_with_the_default_permissions)
{
    // The test rests on POSIX permission bits, which NO_MODES marks as missing on Windows.
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.windows = NO_MODES});
    give_away(directory);
    write_file(directory / "tableau.txt", DIAGNOSED);
    give_away(directory / "tableau.txt");
    // The mask clears group write and all rights of others: 0666 without 027 is 0640, the three
    // permissions checked below. No out_x.txt may exist before the run, since an existing file
    // would keep the mode it had.
    const run_result result = run({}, {.umask = 027});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(fs::status(directory / "out_x.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(read_file(directory / "out_x.txt"), initializer_text(EXAMPLE_CELL));
}

TEST_F(program_run, output_is_written_through_a_symbolic_link)
{
    give_away(directory);
    write_file(directory / "tableau.txt", DIAGNOSED);
    give_away(directory / "tableau.txt");
    // The target starts with old contents, so the comparison at the end also shows that they were
    // replaced whole and not appended to or partly overwritten.
    write_file(directory / "table.txt", OLD_OUTPUT);
    give_away(directory / "table.txt");
    // A relative target is resolved from the directory of the link, so this names the table.txt
    // beside it wherever the test directory lies.
    fs::create_symlink("table.txt", directory / "out_x.txt");
    give_away(directory / "out_x.txt");
    const run_result result = run();
    EXPECT_EQ(result.status, 0);
    // Still a link after the run: a converter that wrote a new file and renamed it to out_x.txt
    // would have put a regular file in its place and left table.txt old.
    EXPECT_TRUE(fs::is_symlink(directory / "out_x.txt"));
    EXPECT_EQ(read_file(directory / "table.txt"), initializer_text(EXAMPLE_CELL));
}

// A valid run of the program built without the sanitizers, under memory
// limits from far below what it needs to start to above: once it runs it
// needs no memory but what it started with, so a limit either keeps it from
// starting at all (the loader fails, or the kernel ends it) or changes
// nothing it writes.  A run that fails for want of memory would say
// "erreur", as if the input were missing.
TEST_F(program_run, memory_limits_keep_the_program_from_starting_or_change_nothing)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.emulated = EMULATOR_MEMORY, .windows = NO_RLIMITS});
    // Sanitizers need far more memory than these limits allow, AddressSanitizer alone reserving a
    // vast address range for its shadow, so an instrumented program would not start at any step.
    program_name = "tableau2c-unsanitized";
    give_away(directory);
    write_file(directory / "tableau.txt", DIAGNOSED);
    give_away(directory / "tableau.txt");
    const fs::path output = directory / "out_x.txt";
    // One limited resource and the values to try, in bytes, with both ends included.
    struct sweep {
        int resource;
        const char* name;
        rlim_t from;
        rlim_t to;
        rlim_t step;
    };
    // RLIMIT_DATA is tried from 0 to 2 MiB in steps of 8 KiB, 257 runs, and RLIMIT_AS from 1 to 6
    // MiB in steps of 16 KiB, 321 runs. A smaller step looks closer at the edge where the program
    // begins to start, at the price of more runs.
    for (const sweep& limits :
         {sweep{.resource = RLIMIT_DATA, .name = "RLIMIT_DATA", .from = 0, .to = 2 << 20, .step = 8 << 10},
          sweep{.resource = RLIMIT_AS, .name = "RLIMIT_AS", .from = 1 << 20, .to = 6 << 20, .step = 16 << 10}}) {
        int started = 0;
        int not_started = 0;
        for (rlim_t limit = limits.from; limit <= limits.to; limit += limits.step) {
            // Without this the table left by an earlier limit could pass for the result of this
            // run.
            fs::remove(output);
            // The child is started and waited for by hand because here death by a signal is an
            // allowed outcome, and the raw wait status is needed to tell it from an exit.
            const pid_t child = start({.started_with = {.limits = {{limits.resource, limit}}}});
            int status = 0;
            // Waiting comes before reading the output, which is complete once the child has ended,
            // and it reaps the child, of which the sweep makes hundreds.
            ASSERT_EQ(waitpid(child, &status, 0), child);
            const std::string out = read_file(root / "stdout");
            // Added to the failure messages, since otherwise nothing would tell which of the many
            // limits failed or how that run ended.
            const std::string where = std::string(limits.name) + " " + std::to_string(limit) + ": " +
                                      describe_wait_status(status);
            // A run counts as not started if it printed nothing and did not exit with 0. Silence
            // with status 0 is counted as started, so it fails the comparison below. Any output at
            // all, be it "erreur" or a greeting cut short by a signal, also leads to the full
            // checks, so a failure halfway cannot hide among the runs that never began.
            if (out.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
                ++not_started;
                continue;
            }
            ++started;
            EXPECT_EQ(out, HELLO + DIAGNOSTIC) << where;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << where;
            EXPECT_EQ(read_file(output), initializer_text(EXAMPLE_CELL)) << where;
        }
        // The sweep reaches below what the program needs, and above.
        EXPECT_GT(started, 0);
        // Both counts are needed for each resource: if no run started, the checks in the loop were
        // never made, and if all did, the limits were too generous to test anything.
        EXPECT_GT(not_started, 0);
    }
    // One look after both sweeps is enough, as the input is written once before them and any run
    // that altered it would leave the change to be seen here.
    EXPECT_EQ(read_file(directory / "tableau.txt"), DIAGNOSED);
}

} // namespace
