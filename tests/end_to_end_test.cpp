// Runs the built programs in fresh directories and compares every byte they
// leave: standard output, standard error, exit status, out_x.txt and
// tableau.txt.  The harness (program_run.h) runs each as the unprivileged
// user 65534 when the tests run as root; each case states what surrounds
// its run (closed standard descriptors, limits, links between the two
// files, signal actions) and the tests below that hold a run with ptrace,
// send it signals or start a second run say so where they start it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

using namespace harness;

class end_to_end_test : public run_case_test {};

TEST_P(end_to_end_test, run_leaves_exactly_the_expected_bytes)
{
    SKIP_WHERE_IT_CANNOT_RUN(GetParam().cannot);
    run_the_case();
}

const std::string DIAGNOSED = "3 5 17 42\n200 1 1 1\n";
const std::string DIAGNOSTIC = "1   a:200, b:1, x:1, y:1\n";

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
    for (int a = 1; a < 128; ++a)
        for (int b = 1; a + b <= 128; ++b)
            text += std::to_string(a) + " " + std::to_string(b) + " 0 -2147483648\n";
    return text;
}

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
    std::string text = "3 5 17 42\n";
    for (int i = 1; i <= count; ++i)
        text += "200 1 1 " + std::to_string(i) + "\n";
    return text;
}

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
        std::ofstream out(directory / "tableau.txt", std::ios::binary);
        out << head;
        std::string block;
        for (std::size_t i = 0; i < count && block.size() < (1 << 20); ++i)
            block += piece;
        const std::size_t per_block = block.size() / piece.size();
        std::size_t left = count;
        for (; left >= per_block && per_block > 0; left -= per_block)
            out << block;
        out << block.substr(0, left * piece.size());
        ASSERT_TRUE(out.good());
        out.close();
        give_away(directory);
        give_away(directory / "tableau.txt");
    }

    // Whether tableau.txt still holds head and then only copies of piece,
    // count of them.
    void expect_input_unchanged(const std::string& head, const std::string& piece, std::size_t count)
    {
        std::ifstream in(directory / "tableau.txt", std::ios::binary);
        std::string read(head.size(), '\0');
        in.read(read.data(), static_cast<std::streamsize>(read.size()));
        EXPECT_EQ(read, head);
        read.assign(piece.size(), '\0');
        std::size_t copies = 0;
        while (in.read(read.data(), static_cast<std::streamsize>(read.size()))) {
            ASSERT_EQ(read, piece) << "copy " << copies;
            ++copies;
        }
        EXPECT_EQ(in.gcount(), 0);
        EXPECT_EQ(copies, count);
    }
};

TEST_F(large_input_test, hundreds_of_megabytes_of_white_space)
{
    const std::string piece = "  \t  \r\n  \t ";
    const std::size_t count = 300'000'000 / piece.size();
    // Some machines have little disk: a full one would fail the test for
    // the wrong reason.
    if (fs::space(root).available < 2 * count * piece.size())
        GTEST_SKIP() << "less than 600 MB free in " << root;
    write_input("", piece, count);
    const run_result result = run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, HELLO);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(directory / "out_x.txt"), initializer_text({}));
    expect_input_unchanged("", piece, count);
}

TEST_F(large_input_test, only_the_first_of_a_million_faulty_lines_is_reported)
{
    const std::string head = "1 1 0 5\n200 1 1 1\n";
    const std::string piece = "3,4 x\n";
    write_input(head, piece, 1'000'000);
    const run_result result = run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, HELLO + "1   a:200, b:1, x:1, y:1\ntableau.txt:3: expected a number, found ','\nerreur");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(directory / "out_x.txt"), "");
    expect_input_unchanged(head, piece, 1'000'000);
}

// An input of 3 GiB, more than a 32-bit offset reaches, is opened, read
// and its fault reported as any other: a 32-bit build without large-file
// support failed its first fstat (EOVERFLOW) and said nothing of why.
// Sparse: a record, then zeros that take no disk.
constexpr off_t THREE_GIBIBYTES = off_t{3} << 30;

void write_sparse_input(const fs::path& path)
{
    write_file(path, "1 1 0 1\n");
    ASSERT_EQ(truncate(path.c_str(), THREE_GIBIBYTES), 0) << std::strerror(errno);
}

off_t size_of_file(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << std::strerror(errno);
    return status.st_size;
}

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
    EXPECT_EQ(size_of_file(directory / "tableau.txt"), THREE_GIBIBYTES);
}

// out_x.txt is opened as before: created with the permissions the umask
// leaves of 0666, and written through a symbolic link.
TEST_F(program_run, output_is_created_with_the_default_permissions)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.windows = NO_MODES});
    give_away(directory);
    write_file(directory / "tableau.txt", DIAGNOSED);
    give_away(directory / "tableau.txt");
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
    write_file(directory / "table.txt", OLD_OUTPUT);
    give_away(directory / "table.txt");
    fs::create_symlink("table.txt", directory / "out_x.txt");
    give_away(directory / "out_x.txt");
    const run_result result = run();
    EXPECT_EQ(result.status, 0);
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
    program_name = "tableau2c-unsanitized";
    give_away(directory);
    write_file(directory / "tableau.txt", DIAGNOSED);
    give_away(directory / "tableau.txt");
    const fs::path output = directory / "out_x.txt";
    struct sweep {
        int resource;
        const char* name;
        rlim_t from;
        rlim_t to;
        rlim_t step;
    };
    for (const sweep& limits :
         {sweep{.resource = RLIMIT_DATA, .name = "RLIMIT_DATA", .from = 0, .to = 2 << 20, .step = 8 << 10},
          sweep{.resource = RLIMIT_AS, .name = "RLIMIT_AS", .from = 1 << 20, .to = 6 << 20, .step = 16 << 10}}) {
        int started = 0;
        int not_started = 0;
        for (rlim_t limit = limits.from; limit <= limits.to; limit += limits.step) {
            fs::remove(output);
            const pid_t child = start({.started_with = {.limits = {{limits.resource, limit}}}});
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            const std::string out = read_file(root / "stdout");
            const std::string where = std::string(limits.name) + " " + std::to_string(limit) + ": " +
                                      describe_wait_status(status);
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
        EXPECT_GT(not_started, 0);
    }
    EXPECT_EQ(read_file(directory / "tableau.txt"), DIAGNOSED);
}

// Whether process waits in the system call number: /proc/PID/syscall begins
// with the number while it does.
bool waits_in(pid_t process, long number)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/syscall");
    std::string first;
    in >> first;
    return first == std::to_string(number);
}

// Whether descriptor, in process, is a pipe whose other end the process
// holds too.
bool descriptor_is_own_pipe(pid_t process, const std::string& descriptor)
{
    const fs::path descriptors = "/proc/" + std::to_string(process) + "/fd";
    std::error_code error;
    const fs::path pipe = fs::read_symlink(descriptors / descriptor, error);
    if (error || !pipe.string().starts_with("pipe:"))
        return false;
    int ends = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(descriptors, error))
        ends += fs::read_symlink(entry.path(), error) == pipe;
    return ends >= 2;
}

// Whether process waits for the lock of the file at path, which it holds
// open.  A Linux program waits in flock; a Windows program under Wine in
// the read of the pipe on which Wine's server wakes a thread that waits
// for an object, both of its ends the process's own.
bool waits_for_the_lock(pid_t process, const fs::path& path)
{
    if (!WINDOWS_PROGRAMS)
        return waits_in(process, SYS_flock);
    std::ifstream in("/proc/" + std::to_string(process) + "/syscall");
    std::string number;
    std::string descriptor;
    in >> number >> descriptor;
    if (number != std::to_string(SYS_read) || !descriptor.starts_with("0x"))
        return false;
    bool holds_path = false;
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", error))
        holds_path = holds_path || fs::equivalent(entry.path(), path, error);
    return holds_path && descriptor_is_own_pipe(process, std::to_string(std::stoul(descriptor, nullptr, 16)));
}

// Waits until process, a run started after another, waits for the lock of
// the file at path; false, with its wait status, if it ends first.  Under
// Wine the sign must hold over polls a while apart: a Windows run waits on
// its own pipe for a moment in other calls too.
bool waits_for_the_lock_until_it_ends(pid_t process, const fs::path& path, int& status)
{
    const int polls = WINDOWS_PROGRAMS ? 20 : 1;
    for (int seen = 0; seen < polls;) {
        if (waitpid(process, &status, WNOHANG) == process)
            return false;
        seen = waits_for_the_lock(process, path) ? seen + 1 : 0;
        if (seen < polls)
            usleep(1000);
    }
    return true;
}

// Whether a run started after another waits for the lock of the file at
// path, as it must: a failure, with its end, when it ended first.
bool second_run_waits(pid_t second, const fs::path& path)
{
    int status = 0;
    const bool waits = waits_for_the_lock_until_it_ends(second, path, status);
    EXPECT_TRUE(waits) << "the second run did not wait: " << describe_wait_status(status);
    return waits;
}

// Where a traced run is stopped, at the entry of a system call.
enum class stop_point {
    locking,     // flock: out_x.txt is open, not yet emptied
    reading,     // the first read of tableau.txt: out_x.txt is locked and emptied
    first_write, // the first write to out_x.txt: the table is being written
    closing,     // the first close of out_x.txt after a write to it: the whole table is in it
    // tableau2c-generate's stretch with a temporary file:
    temporary_write, // the first write to the temporary file
    renaming,        // the rename of the temporary file over the table
};

// Whether descriptor, in process, is a temporary file of tableau2c-generate.
bool descriptor_is_temporary(pid_t process, std::uint64_t descriptor)
{
    std::error_code error;
    const fs::path target = fs::read_symlink(
        "/proc/" + std::to_string(process) + "/fd/" + std::to_string(descriptor), error);
    return !error && target.filename().string().starts_with(".tableau2c-generate.");
}

// Whether descriptor, in process, is the file at path.
bool descriptor_is(pid_t process, std::uint64_t descriptor, const fs::path& path)
{
    const std::string link = "/proc/" + std::to_string(process) + "/fd/" + std::to_string(descriptor);
    struct stat of_descriptor;
    struct stat of_path;
    return stat(link.c_str(), &of_descriptor) == 0 && stat(path.c_str(), &of_path) == 0 &&
           of_descriptor.st_dev == of_path.st_dev && of_descriptor.st_ino == of_path.st_ino;
}

// output_written: a write to output has been seen.  Wine closes
// descriptors of its own on out_x.txt before the table is written, so only
// a close after the table counts as the close.
bool reached(pid_t child, stop_point point, const __ptrace_syscall_info& call, const fs::path& output,
             bool output_written)
{
    switch (point) {
    case stop_point::locking:
        return call.entry.nr == SYS_flock;
    case stop_point::reading:
        return call.entry.nr == SYS_read && descriptor_is(child, call.entry.args[0], output.parent_path() / "tableau.txt");
    case stop_point::first_write:
        return call.entry.nr == SYS_write && descriptor_is(child, call.entry.args[0], output);
    case stop_point::closing:
        return output_written && call.entry.nr == SYS_close && descriptor_is(child, call.entry.args[0], output);
    case stop_point::temporary_write:
        return call.entry.nr == SYS_write && descriptor_is_temporary(child, call.entry.args[0]);
    case stop_point::renaming:
        // The calls the processor has: AArch64 has no rename, riscv64
        // renameat2 alone.
#ifdef SYS_rename
        if (call.entry.nr == SYS_rename)
            return true;
#endif
#ifdef SYS_renameat
        if (call.entry.nr == SYS_renameat)
            return true;
#endif
        return call.entry.nr == SYS_renameat2;
    }
    return false;
}

// Runs a child started traced on to the entry of the first system call at
// point, where it stays stopped.  False, with its wait status in
// end_status, when it ended before.
bool run_to(pid_t child, stop_point point, const fs::path& output, int& end_status)
{
    end_status = 0;
    int status = 0;
    // The stop the child made itself before it runs the program.
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return false;
    const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    if (ptrace(PTRACE_SETOPTIONS, child, nullptr, options) != 0)
        return false;
    long signal_to_pass = 0;
    bool output_written = false;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, signal_to_pass) != 0)
            return false;
        signal_to_pass = 0;
        if (waitpid(child, &status, 0) != child)
            return false;
        if (!WIFSTOPPED(status)) {
            end_status = status;
            return false;
        }
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info call{};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call) <= 0)
                return false;
            if (call.op != PTRACE_SYSCALL_INFO_ENTRY)
                continue;
            if (reached(child, point, call, output, output_written))
                return true;
            output_written = output_written || reached(child, stop_point::first_write, call, output, false);
        } else if (status >> 16 == 0) {
            // A signal sent to the child, not a stop of the tracing itself.
            signal_to_pass = WSTOPSIG(status);
        }
    }
}

// run_to for a test: a run that ends before the point is a failure, and
// gone.
bool hold_at(pid_t child, stop_point point, const fs::path& output)
{
    int end_status = 0;
    if (run_to(child, point, output, end_status))
        return true;
    ADD_FAILURE() << "the run never reached the stop: " << describe_wait_status(end_status);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return false;
}

// STATUS_CONTROL_C_EXIT (0xC000013A), as an exit status reads it: modulo
// 256.
constexpr int CONTROL_C_EXIT = 0x3A;

// A Windows program gets SIGINT as Ctrl-C, on a thread that the system
// starts for it whenever it runs, and holds it off while it puts a table in
// place: the run ends with STATUS_CONTROL_C_EXIT, or as usual where it was
// done first.  Either way the file holds what it held before the table
// (before) or the whole table, never a part.
void expect_ended_by_ctrl_c(int status, const std::string& left, const std::string& before, const std::string& table)
{
    ASSERT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == CONTROL_C_EXIT || WEXITSTATUS(status) == 0))
        << describe_wait_status(status);
    if (WEXITSTATUS(status) == 0)
        EXPECT_EQ(left, table) << "a run that ended as usual";
    else
        EXPECT_TRUE(left == before || left == table) << "a part of a table: " << left.size() << " bytes";
}

struct interrupt_case {
    std::string name;
    int signal_number;
    stop_point point;
    out_x_after expected_out_x;
    cannot_run cannot;
};

void PrintTo(const interrupt_case& c, std::ostream* out)
{
    *out << c.name;
}

// Runs of the converter held with ptrace at a point of their life, there to
// be sent a signal or to meet a second run.
class held_run : public program_run {
protected:
    // Starts a run as how says, traced, and holds it at point; false, the
    // run gone, if it ends before.
    bool start_held_at(stop_point point, pid_t& child, start_options how = {})
    {
        how.traced = true;
        child = start(how);
        return hold_at(child, point, directory / "out_x.txt");
    }

    // A stop signal that the run started with ignored or blocked, sent
    // while the table is written, changes nothing.
    void expect_signal_changes_nothing(const surroundings& started_with, int signal_number)
    {
        const fs::path output = directory / "out_x.txt";
        give_away(directory);
        write_file(directory / "tableau.txt", DIAGNOSED);
        give_away(directory / "tableau.txt");
        pid_t child = 0;
        if (!start_held_at(stop_point::first_write, child, {.started_with = started_with}))
            return;
        ASSERT_EQ(kill(child, signal_number), 0);
        ASSERT_EQ(ptrace(PTRACE_DETACH, child, nullptr, nullptr), 0);
        const run_result result = finish(child);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, HELLO + DIAGNOSTIC);
        EXPECT_EQ(read_file(output), initializer_text(EXAMPLE_CELL));
    }
};

// A run stopped by a signal at a given point of its life: it ends by that
// signal, and out_x.txt holds the old file, nothing, or the whole table,
// never a part of one.  The run is held with ptrace at the point, sent the
// signal and let go.
class interrupted_run_test : public held_run, public testing::WithParamInterface<interrupt_case> {};

TEST_P(interrupted_run_test, run_ends_by_the_signal_and_leaves_no_part_of_a_table)
{
    SKIP_WHERE_IT_CANNOT_RUN(GetParam().cannot);
    const interrupt_case& c = GetParam();
    const fs::path input = directory / "tableau.txt";
    const fs::path output = directory / "out_x.txt";
    give_away(directory);
    write_file(input, DIAGNOSED);
    give_away(input);
    write_file(output, OLD_OUTPUT);
    give_away(output);

    pid_t child = 0;
    if (!start_held_at(c.point, child))
        return;
    ASSERT_EQ(kill(child, c.signal_number), 0);
    ASSERT_EQ(ptrace(PTRACE_DETACH, child, nullptr, nullptr), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(read_file(input), DIAGNOSED) << "tableau.txt changed";
    if (WINDOWS_PROGRAMS) {
        // Emptied by then, at each point that a Windows run is held at.
        expect_ended_by_ctrl_c(status, read_file(output), "", initializer_text(EXAMPLE_CELL));
        return;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << describe_wait_status(status);

    switch (c.expected_out_x) {
    case out_x_after::old:
        EXPECT_EQ(read_file(output), OLD_OUTPUT);
        break;
    case out_x_after::empty:
        EXPECT_EQ(read_file(output), "");
        break;
    default:
        EXPECT_EQ(read_file(output), initializer_text(EXAMPLE_CELL));
        break;
    }
}

auto interrupt_case_name = [](const testing::TestParamInfo<interrupt_case>& info) { return info.param.name; };

std::vector<interrupt_case> interrupt_cases()
{
    const std::array<std::pair<const char*, int>, 4> signals{
        {{"sigint", SIGINT}, {"sigterm", SIGTERM}, {"sighup", SIGHUP}, {"sigquit", SIGQUIT}}};
    std::vector<interrupt_case> cases;
    for (const auto& [name, number] : signals) {
        const std::string prefix = name;
        const cannot_run cannot = {.emulated = NO_PTRACE, .windows = number == SIGINT ? "" : NO_POSIX_SIGNALS};
        cases.push_back({.name = prefix + "_before_out_x_is_emptied_leaves_it_untouched",
                         .signal_number = number,
                         .point = stop_point::locking,
                         .expected_out_x = out_x_after::old,
                         .cannot = {.emulated = NO_PTRACE, .windows = number == SIGINT ? WINE_SERVER_CALL : NO_POSIX_SIGNALS}});
        cases.push_back({.name = prefix + "_while_the_table_is_written_leaves_out_x_empty",
                         .signal_number = number,
                         .point = stop_point::first_write,
                         .expected_out_x = out_x_after::empty,
                         .cannot = cannot});
        cases.push_back({.name = prefix + "_at_the_close_leaves_the_whole_table",
                         .signal_number = number,
                         .point = stop_point::closing,
                         .expected_out_x = out_x_after::table,
                         .cannot = cannot});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(signals, interrupted_run_test, testing::ValuesIn(interrupt_cases()), interrupt_case_name);

// Every signal sent from outside whose default action ends the process,
// the two real-time signals below the C library's SIGRTMIN included: it
// keeps them for itself, yet anyone may send them.
std::vector<std::pair<std::string, int>> stop_signals()
{
    std::vector<std::pair<std::string, int>> signals{
        {"sighup", SIGHUP},       {"sigint", SIGINT},   {"sigquit", SIGQUIT}, {"sigterm", SIGTERM},
        {"sigalrm", SIGALRM},     {"sigusr1", SIGUSR1}, {"sigusr2", SIGUSR2}, {"sigxcpu", SIGXCPU},
        {"sigvtalrm", SIGVTALRM}, {"sigprof", SIGPROF}, {"sigio", SIGIO},     {"sigpwr", SIGPWR},
        {"sigsys", SIGSYS},       {"signal_32", 32},    {"signal_33", 33}};
#ifdef SIGSTKFLT // not on mips
    signals.emplace_back("sigstkflt", SIGSTKFLT);
#endif
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        signals.emplace_back("sigrtmin_plus_" + std::to_string(number - SIGRTMIN), number);
    return signals;
}

// The same for the whole list: empty while the input is read and while the
// table is written, whole at the close.  (The four above have their cases
// at the write and at the close already.)
std::vector<interrupt_case> every_stop_signal_cases()
{
    std::vector<interrupt_case> cases;
    for (const auto& [name, number] : stop_signals()) {
        const cannot_run cannot = {.emulated = NO_PTRACE, .windows = number == SIGINT ? "" : NO_POSIX_SIGNALS};
        cases.push_back({.name = name + "_while_the_input_is_read_leaves_out_x_empty",
                         .signal_number = number,
                         .point = stop_point::reading,
                         .expected_out_x = out_x_after::empty,
                         .cannot = cannot});
        if (number == SIGINT || number == SIGTERM || number == SIGHUP || number == SIGQUIT)
            continue;
        cases.push_back({.name = name + "_while_the_table_is_written_leaves_out_x_empty",
                         .signal_number = number,
                         .point = stop_point::first_write,
                         .expected_out_x = out_x_after::empty,
                         .cannot = {.emulated = cannot.emulated,
                                    .windows = cannot.windows,
                                    .posix = number == 32 || number == 33 ? POSIX_KEPT_SIGNALS : ""}});
        cases.push_back({.name = name + "_at_the_close_leaves_the_whole_table",
                         .signal_number = number,
                         .point = stop_point::closing,
                         .expected_out_x = out_x_after::table,
                         .cannot = cannot});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(every_stop_signal, interrupted_run_test, testing::ValuesIn(every_stop_signal_cases()),
                         interrupt_case_name);

struct kept_signal_case {
    std::string name;
    surroundings started_with;
    int signal_number;
    cannot_run cannot = {.emulated = NO_PTRACE, .windows = NO_SIGNAL_ACTIONS};
};

void PrintTo(const kept_signal_case& c, std::ostream* out)
{
    *out << c.name;
}

// A stop signal ignored or blocked when the run starts stays so: sent while
// the table is written, it changes nothing.
class kept_signal_test : public held_run, public testing::WithParamInterface<kept_signal_case> {};

TEST_P(kept_signal_test, run_ends_as_usual)
{
    SKIP_WHERE_IT_CANNOT_RUN(GetParam().cannot);
    expect_signal_changes_nothing(GetParam().started_with, GetParam().signal_number);
}

INSTANTIATE_TEST_SUITE_P(signals, kept_signal_test,
    testing::Values(
        kept_signal_case{.name = "ignored_sigusr1",
                         .started_with = {.ignored_signals = {SIGUSR1}},
                         .signal_number = SIGUSR1},
        kept_signal_case{.name = "ignored_sigrtmax",
                         .started_with = {.ignored_signals = {SIGRTMAX}},
                         .signal_number = SIGRTMAX},
        kept_signal_case{.name = "blocked_sigusr1",
                         .started_with = {.blocked_signals = {SIGUSR1}},
                         .signal_number = SIGUSR1}),
    [](const testing::TestParamInfo<kept_signal_case>& info) { return info.param.name; });

// A run started to ignore SIGHUP, as nohup starts it, keeps ignoring it
// while it writes.
TEST_F(interrupted_run_test, ignored_sighup_stays_ignored)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.emulated = NO_PTRACE, .windows = NO_SIGNAL_ACTIONS});
    expect_signal_changes_nothing({.ignored_signals = {SIGHUP}}, SIGHUP);
}

// Two runs at once on one out_x.txt: the second waits until the first has
// closed its table, then leaves its own, whole.  The first is held at its
// first write to out_x.txt; tableau.txt, which it has read by then, is
// replaced for the second.
TEST_F(interrupted_run_test, second_run_waits_for_the_first_and_leaves_its_whole_table)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.emulated = NO_PTRACE});
    const fs::path input = directory / "tableau.txt";
    const fs::path output = directory / "out_x.txt";
    give_away(directory);
    write_file(input, DIAGNOSED);
    give_away(input);

    pid_t first = 0;
    if (!start_held_at(stop_point::first_write, first, {.name = "first"}))
        return;
    const std::string second_input = "1 1 0 7\n";
    write_file(input, second_input);
    const pid_t second = start({.name = "second"});
    const bool second_ended = !second_run_waits(second, output);
    EXPECT_EQ(read_file(output), "") << "written while the first run holds it";
    // What it has to say so far is out before it waits.
    EXPECT_EQ(read_file(root / "secondout"), HELLO);

    ASSERT_EQ(ptrace(PTRACE_DETACH, first, nullptr, nullptr), 0);
    const run_result first_result = finish(first, "first");
    EXPECT_EQ(first_result.status, 0);
    EXPECT_EQ(first_result.out, HELLO + DIAGNOSTIC);
    if (!second_ended) {
        const run_result second_result = finish(second, "second");
        EXPECT_EQ(second_result.status, 0);
        EXPECT_EQ(second_result.out, HELLO);
    }
    EXPECT_EQ(read_file(output), initializer_text({{0, 0, 7}}));
    EXPECT_EQ(read_file(input), second_input);
}

// tableau2c-generate INPUT OUTPUT: the converter's table for build tools.
// Its tables and messages are held against the converter's on every input
// above (end_to_end_test); here, what is its own.

const std::string GENERATOR_USAGE = "usage: tableau2c-generate INPUT OUTPUT\n";
const std::string GENERATOR_WARNING = "tableau.txt:2:1: warning: 1   a:200, b:1, x:1, y:1\n";

class generator_run : public program_run {
protected:
    void SetUp() override
    {
        program_run::SetUp();
        program_name = "tableau2c-generate";
        give_away(directory);
        write_file(directory / "tableau.txt", DIAGNOSED);
        give_away(directory / "tableau.txt");
    }

    // The names in directory, each with its inode: what a run must leave
    // as it was.
    std::vector<std::pair<std::string, ino_t>> listing()
    {
        std::vector<std::pair<std::string, ino_t>> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
            struct stat status;
            EXPECT_EQ(lstat(entry.path().c_str(), &status), 0);
            names.emplace_back(fs::relative(entry.path(), directory).string(), status.st_ino);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(generator_run, read_only_input_in_a_read_only_tree)
{
    const fs::path build = root / "build";
    fs::create_directory(build);
    give_away(build);
    fs::permissions(directory / "tableau.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    const run_result result = run({"tableau.txt", (build / "table.inc").string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, GENERATOR_WARNING);
    EXPECT_EQ(read_file(build / "table.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
    EXPECT_EQ(read_file(directory / "tableau.txt"), DIAGNOSED);
}

// The same table again leaves the file alone, so that nothing including it
// is rebuilt; another one replaces it whole, with the mode it had.
TEST_F(generator_run, unchanged_table_is_left_alone_and_a_changed_one_replaced)
{
    const fs::path table = directory / "table.inc";
    ASSERT_EQ(run({"tableau.txt", "table.inc"}).status, 0);
    fs::permissions(table, fs::perms::owner_read | fs::perms::owner_write);
    const auto long_ago = fs::last_write_time(table) - std::chrono::hours(24);
    fs::last_write_time(table, long_ago);
    const auto before = listing();

    // With no descriptor to spare, too: the comparison needs none of its
    // own.
    // (Windows has no limit on open files to set.)
    std::vector<surroundings> runs{surroundings{}};
    if (!WINDOWS_PROGRAMS)
        runs.push_back({.limits = {{RLIMIT_NOFILE, 5}}});
    for (const surroundings& started_with : runs) {
        const run_result again = run({"tableau.txt", "table.inc"}, started_with);
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.err, GENERATOR_WARNING);
        EXPECT_EQ(listing(), before) << "a file replaced, left behind or added";
        EXPECT_EQ(fs::last_write_time(table), long_ago);
    }

    write_file(directory / "tableau.txt", "1 1 0 7\n");
    const run_result changed = run({"tableau.txt", "table.inc"});
    EXPECT_EQ(changed.status, 0);
    EXPECT_EQ(changed.err, "");
    EXPECT_EQ(read_file(table), generated_text(initializer_text({{0, 0, 7}})));
    EXPECT_EQ(listing().size(), before.size()) << "a temporary file left behind";
    // (Windows has no modes to keep.)
    if (!WINDOWS_PROGRAMS) {
        EXPECT_EQ(fs::status(table).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
}

// A replaced file keeps its whole mode, the set-ID bits too, which a write
// by anyone but root would clear.
TEST_F(generator_run, replaced_table_keeps_its_set_id_bits)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.windows = NO_MODES});
    const fs::path table = directory / "table.inc";
    write_file(table, OLD_OUTPUT);
    give_away(table);
    const fs::perms mode = fs::perms::set_uid | fs::perms::set_gid | fs::perms::owner_all | fs::perms::group_read |
                           fs::perms::group_exec;
    fs::permissions(table, mode);
    const run_result result = run({"tableau.txt", "table.inc"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(table), generated_text(initializer_text(EXAMPLE_CELL)));
    EXPECT_EQ(fs::status(table).permissions(), mode);
}

// Any OUTPUT the kernel takes: here a path of 4,082 characters, which
// leaves no room for a temporary file's name beside it in one path.
TEST_F(generator_run, output_path_as_long_as_the_kernel_takes)
{
    fs::create_directory(directory / "tables");
    give_away(directory / "tables");
    std::string path = "table.inc";
    while (path.size() + 7 < 4082)
        path = "./" + path;
    path = "tables/" + path;
    ASSERT_EQ(path.size(), 4082u);
    const run_result result = run({"tableau.txt", path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, GENERATOR_WARNING);
    EXPECT_EQ(read_file(directory / "tables" / "table.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
    EXPECT_EQ(std::distance(fs::directory_iterator(directory / "tables"), fs::directory_iterator{}), 1);
}

// A symbolic link in a path of more than 260 characters, the old limit of
// a Windows path, stays a link too: its target, beside it, gets the table.
TEST_F(generator_run, link_in_a_long_path_stays_a_link)
{
    fs::path tables = directory;
    std::string path;
    for (int depth = 0; depth < 6; ++depth) {
        const std::string name = "directory_of_tables_" + std::string(30, static_cast<char>('a' + depth));
        tables /= name;
        path += name + "/";
        fs::create_directory(tables);
        give_away(tables);
    }
    write_file(tables / "real.inc", OLD_OUTPUT);
    give_away(tables / "real.inc");
    fs::create_symlink("real.inc", tables / "link.inc");
    give_away(tables / "link.inc");
    path += "link.inc";
    ASSERT_GT((directory / path).string().size(), 260u);
    const run_result result = run({"tableau.txt", path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, GENERATOR_WARNING);
    EXPECT_TRUE(fs::is_symlink(tables / "link.inc")) << "the link replaced";
    EXPECT_EQ(read_file(tables / "real.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
    EXPECT_EQ(std::distance(fs::directory_iterator(tables), fs::directory_iterator{}), 2);
}

// A new table gets 0666 less the umask; through a symbolic link, the
// link's target is replaced and the link stays.
TEST_F(generator_run, new_table_has_the_default_permissions_and_links_are_followed)
{
    const run_result created = run({"tableau.txt", "table.inc"}, {.umask = 027});
    EXPECT_EQ(created.status, 0);
    // (Windows has no umask.)
    if (!WINDOWS_PROGRAMS) {
        EXPECT_EQ(fs::status(directory / "table.inc").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }

    fs::create_directory(directory / "tables");
    give_away(directory / "tables");
    write_file(directory / "tables" / "real.inc", OLD_OUTPUT);
    give_away(directory / "tables" / "real.inc");
    fs::create_symlink("tables/real.inc", directory / "link.inc");
    give_away(directory / "link.inc");
    const run_result linked = run({"tableau.txt", "link.inc"});
    EXPECT_EQ(linked.status, 0);
    EXPECT_TRUE(fs::is_symlink(directory / "link.inc"));
    EXPECT_EQ(read_file(directory / "tables" / "real.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
    EXPECT_EQ(std::distance(fs::directory_iterator(directory / "tables"), fs::directory_iterator{}), 1);
}

// "-" reads standard input and writes standard output; a faulty input
// writes nothing there either.
TEST_F(generator_run, standard_input_and_output)
{
    const run_result whole = run({"-", "-"}, {.descriptors = {opened(0, "tableau.txt", O_RDONLY)}});
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.out, generated_text(initializer_text(EXAMPLE_CELL)));
    EXPECT_EQ(whole.err, "-:2:1: warning: 1   a:200, b:1, x:1, y:1\n");

    write_file(directory / "tableau.txt", "1 1 0 1\n\n3, 5 17 42\n");
    const run_result faulty = run({"-", "-"}, {.descriptors = {opened(0, "tableau.txt", O_RDONLY)}});
    EXPECT_EQ(faulty.status, 1);
    EXPECT_EQ(faulty.out, "");
    EXPECT_EQ(faulty.err, "-:3:2: error: expected a number, found ','\n"
                          "    3 | 3, 5 17 42\n"
                          "      |  ^\n");
}

// No file of the run takes a closed standard descriptor: the table goes to
// its file and the input is left as it was.  A warning that cannot reach a
// closed standard error fails the run before the table, which is not
// written.
TEST_F(generator_run, closed_standard_descriptors_take_no_file)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.windows = NO_CLOSED_STANDARD});
    for (const std::string& input : {std::string("1 1 0 7\n"), DIAGNOSED}) {
        write_file(directory / "tableau.txt", input);
        const run_result result = run({"tableau.txt", "table.inc"}, {.descriptors = {closed(0), closed(1), closed(2)}});
        EXPECT_EQ(result.status, input == DIAGNOSED ? 1 : 0);
        EXPECT_EQ(result.out + result.err, "");
        if (input == DIAGNOSED)
            EXPECT_FALSE(fs::exists(directory / "table.inc"));
        else
            EXPECT_EQ(read_file(directory / "table.inc"), generated_text(initializer_text({{0, 0, 7}})));
        EXPECT_EQ(read_file(directory / "tableau.txt"), input);
        fs::remove(directory / "table.inc");
    }
}

// A FIFO for input is read to its end, as a pipe from another program.
TEST_F(generator_run, input_from_a_fifo)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.windows = NO_FIFOS});
    const fs::path fifo = directory / "records";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    give_away(fifo);
    const pid_t writer = new_process();
    if (writer == 0) {
        alarm(WATCHDOG_SECONDS);
        const int end = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        _exit(end >= 0 && write(end, DIAGNOSED.data(), DIAGNOSED.size()) == static_cast<ssize_t>(DIAGNOSED.size())
                  ? 0
                  : 1);
    }
    const run_result result = run({"records", "table.inc"});
    int writer_status = 0;
    EXPECT_EQ(waitpid(writer, &writer_status, 0), writer);
    EXPECT_EQ(writer_status, 0);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "records:2:1: warning: 1   a:200, b:1, x:1, y:1\n");
    EXPECT_EQ(read_file(directory / "table.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
}

// OUTPUT is followed, and locked, before INPUT is read, and all the while
// the run's working directory stays the one it was started in: a run never
// moves into OUTPUT's directory.
TEST_F(generator_run, working_directory_stays_while_the_input_is_read)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.windows = NO_FIFOS});
    const fs::path fifo = directory / "records";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    give_away(fifo);
    fs::create_directories(directory / "sub" / "deeper");
    give_away(directory / "sub");
    give_away(directory / "sub" / "deeper");
    fs::create_symlink("deeper/table.inc", directory / "sub" / "link.inc");
    const pid_t child = start({.arguments = {"records", "sub/link.inc"}});
    const int end = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(end, 0);
    // The first record read: the run is past OUTPUT, blocked on the rest.
    ASSERT_EQ(write(end, "1 1 0 7\n", 8), 8);
    int queued = 1;
    for (int tries = 0; tries < 10000 && ioctl(end, FIONREAD, &queued) == 0 && queued != 0; ++tries)
        usleep(1000);
    EXPECT_EQ(queued, 0) << "the run did not read its input";
    std::error_code error;
    const fs::path working = fs::read_symlink("/proc/" + std::to_string(child) + "/cwd", error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(working, fs::canonical(directory));
    close(end);
    const run_result result = finish(child);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(directory / "sub" / "deeper" / "table.inc"), generated_text(initializer_text({{0, 0, 7}})));
}

// A fault in the input leaves the output exactly as it was: an old table
// untouched, an absent one absent.
TEST_F(generator_run, faulty_input_leaves_the_output_as_it_was)
{
    write_file(directory / "tableau.txt", "1 1 0 1\n200 1 1 1\n2 2");
    write_file(directory / "old.inc", OLD_OUTPUT);
    give_away(directory / "old.inc");
    const auto before = listing();
    for (const char* output : {"old.inc", "new.inc"}) {
        const run_result result = run({"tableau.txt", output});
        EXPECT_EQ(result.status, 1) << output;
        EXPECT_EQ(result.out, "") << output;
        EXPECT_EQ(result.err, GENERATOR_WARNING + "tableau.txt:3:1: error: incomplete record: 2 of 4 numbers\n"
                                                  "    3 | 2 2\n"
                                                  "      | ^\n");
        EXPECT_EQ(listing(), before) << output;
        EXPECT_EQ(read_file(directory / "old.inc"), OLD_OUTPUT);
    }
}

// An error points at the byte at fault, PATH:LINE:COLUMN:, and shows the
// line with a caret under that byte, as compilers do, from a file and
// from a pipe alike: the line comes from what the scanner holds, never
// from a second read.  A warning points at its record's first number and
// shows no line.
struct pointed_case {
    std::string name;
    std::string input;
    std::string err; // after "PATH:"
};

void PrintTo(const pointed_case& c, std::ostream* out)
{
    *out << c.name;
}

class generator_error_test : public generator_run, public testing::WithParamInterface<pointed_case> {
protected:
    void SetUp() override
    {
        generator_run::SetUp();
        write_file(directory / "tableau.txt", GetParam().input);
    }

    void expect_pointed(const run_result& result, const std::string& path)
    {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, path + ":" + GetParam().err);
        EXPECT_EQ(read_file(directory / "tableau.txt"), GetParam().input);
        EXPECT_FALSE(fs::exists(directory / "table.inc"));
    }
};

TEST_P(generator_error_test, points_at_the_byte)
{
    expect_pointed(run({"tableau.txt", "table.inc"}), "tableau.txt");
}

TEST_P(generator_error_test, points_at_the_byte_of_a_pipe)
{
    expect_pointed(run({"-", "table.inc"}, {.descriptors = {pipe_fed_from(0, "tableau.txt")}}), "-");
}

// 160,000 bytes of records on one line, more than the scanner's buffer.
std::string long_line()
{
    std::string line;
    while (line.size() < 160000)
        line += "1 2 3 4 ";
    return line;
}

INSTANTIATE_TEST_SUITE_P(faults, generator_error_test, testing::Values(
    pointed_case{"comma", "1 1 0 1\n2 2,\n",
                 "2:4: error: expected a number, found ','\n"
                 "    2 | 2 2,\n"
                 "      |    ^\n"},
    pointed_case{"tabs_before_the_byte", "1 1 0 1\n\t1\t2 \tx 3\n",
                 "2:7: error: expected a number, found 'x'\n"
                 "    2 | \t1\t2 \tx 3\n"
                 "      | \t \t  \t^\n"},
    pointed_case{"sign_alone", "1 1 0 1\r\n5 6 - 7\r\n",
                 "2:5: error: expected a digit after '-'\n"
                 "    2 | 5 6 - 7\n"
                 "      |     ^\n"},
    pointed_case{"number_out_of_range", "1 1 0 1\n1 1 0 -2147483649\n",
                 "2:7: error: number out of range\n"
                 "    2 | 1 1 0 -2147483649\n"
                 "      |       ^\n"},
    pointed_case{"record_ends_too_soon", "1 1 0 1\n\n  7 8\n9\n",
                 "3:3: error: incomplete record: 3 of 4 numbers\n"
                 "    3 |   7 8\n"
                 "      |   ^\n"},
    pointed_case{"byte_that_does_not_print", std::string("1 1 0 1 \x01\0 7\n", 14),
                 "1:9: error: expected a number, found byte 0x01\n"
                 "    1 | 1 1 0 1 ?? 7\n"
                 "      |         ^\n"},
    pointed_case{"line_of_160000_bytes", long_line() + ",\n",
                 "1:" + std::to_string(long_line().size() + 1) + ": error: expected a number, found ','\n"
                 "    1 | ..." + long_line().substr(long_line().size() - 60) + ",\n"
                 "      |    " + std::string(60, ' ') + "^\n"},
    pointed_case{"long_line_cut_after_the_byte", "1 1 0 1 x" + long_line(),
                 "1:9: error: expected a number, found 'x'\n"
                 "    1 | 1 1 0 1 x" + long_line().substr(0, 39) + "...\n"
                 "      |         ^\n"},
    pointed_case{"utf16_shows_no_line", std::string("\xFF\xFE" "1\0 \0", 6),
                 "1:1: error: UTF-16 text, expected ASCII\n"}),
    [](const testing::TestParamInfo<pointed_case>& info) { return info.param.name; });

TEST_F(generator_run, warnings_carry_the_column_of_the_first_number)
{
    write_file(directory / "tableau.txt", "1 1 0 1\n\t 200 1\n1 1 3 3 0 0+200 1 1 1\r\n  +100 100 0 1\n");
    const run_result result = run({"tableau.txt", "table.inc"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "tableau.txt:2:3: warning: 1   a:200, b:1, x:1, y:1\n"
                          "tableau.txt:3:12: warning: 3   a:200, b:1, x:1, y:1\n"
                          "tableau.txt:4:3: warning: 4   a:100, b:100, x:0, y:1\n");
}

TEST_F(generator_run, input_of_three_gibibytes_is_read_to_its_fault)
{
    write_sparse_input(directory / "tableau.txt");
    const run_result result = run({"tableau.txt", "table.inc"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tableau.txt:2:1: error: expected a number, found byte 0x00\n"
                          "    2 | " + std::string(40, '?') + "...\n"
                          "      | ^\n");
    EXPECT_FALSE(fs::exists(directory / "table.inc"));
    EXPECT_EQ(size_of_file(directory / "tableau.txt"), THREE_GIBIBYTES);
}

// Standard error with the reason of each system error, which the Windows
// programs take from the system, as REASON there: the rest of each line is
// the same on both.  The generator's own reason stays.
std::string system_reasons_masked(const std::string& messages)
{
    if (!WINDOWS_PROGRAMS)
        return messages;
    const std::string program = "tableau2c-generate: ";
    std::string masked;
    std::size_t start = 0;
    while (start < messages.size()) {
        std::size_t end = messages.find('\n', start);
        end = end == std::string::npos ? messages.size() : end + 1;
        std::string line = messages.substr(start, end - start);
        const std::size_t reason = line.rfind(": ");
        if (line.starts_with(program) && reason > program.size() - 2 &&
            line.substr(reason) != ": the same file as the input\n")
            line = line.substr(0, reason) + ": REASON\n";
        masked += line;
        start = end;
    }
    return masked;
}

struct generator_failure_case {
    std::string name;
    std::vector<std::string> arguments;
    surroundings started_with = {};
    std::string expected_err = "";
    cannot_run cannot = {};
};

void PrintTo(const generator_failure_case& c, std::ostream* out)
{
    *out << c.name;
}

class generator_failure_test : public generator_run, public testing::WithParamInterface<generator_failure_case> {};

// A file that cannot be read or written: the system's reason, exit status
// 1, and nothing left behind, no temporary file either.  The directory
// "locked" is one the user may not write, whoever runs the tests; "old.inc"
// holds an old table.
TEST_P(generator_failure_test, fails_with_the_reason_and_leaves_everything_as_it_was)
{
    SKIP_WHERE_IT_CANNOT_RUN(GetParam().cannot);
    const generator_failure_case& c = GetParam();
    // Not writable by the user the program runs as, whoever runs the tests.
    fs::create_directory(directory / "locked");
    fs::permissions(directory / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::create_symlink("tableau.txt", directory / "input_link.inc");
    give_away(directory / "input_link.inc");
    write_file(directory / "old.inc", OLD_OUTPUT);
    give_away(directory / "old.inc");
    const auto before = listing();
    const run_result result = run(c.arguments, c.started_with);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(system_reasons_masked(result.err), system_reasons_masked(c.expected_err));
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(read_file(directory / "tableau.txt"), DIAGNOSED);
    EXPECT_EQ(read_file(directory / "old.inc"), OLD_OUTPUT);
}

auto generator_failure_name = [](const testing::TestParamInfo<generator_failure_case>& info) {
    return info.param.name;
};

INSTANTIATE_TEST_SUITE_P(files, generator_failure_test,
    testing::Values(
        generator_failure_case{.name = "missing_input",
                               .arguments = {"missing.txt", "old.inc"},
                               .expected_err = "tableau2c-generate: missing.txt: No such file or directory\n"},
        generator_failure_case{.name = "input_is_a_directory",
                               .arguments = {"locked", "old.inc"},
                               .expected_err = "tableau2c-generate: locked: Is a directory\n"},
        generator_failure_case{.name = "closed_standard_input",
                               .arguments = {"-", "old.inc"},
                               .started_with = {.descriptors = {closed(0)}},
                               .expected_err = "tableau2c-generate: -: Bad file descriptor\n",
                               .cannot = {.windows = NO_CLOSED_STANDARD}},
        generator_failure_case{.name = "output_on_a_full_disk",
                               .arguments = {"tableau.txt", "/dev/full"},
                               .expected_err = GENERATOR_WARNING +
                                               "tableau2c-generate: /dev/full: No space left on device\n",
                               .cannot = {.windows = NO_DEVICE_PATHS}},
        generator_failure_case{.name = "output_beyond_the_file_size_limit",
                               .arguments = {"tableau.txt", "old.inc"},
                               .started_with = {.limits = {{RLIMIT_FSIZE, 8 * 1024}}},
                               .expected_err = GENERATOR_WARNING + "tableau2c-generate: old.inc: File too large\n",
                               .cannot = {.windows = NO_RLIMITS}},
        generator_failure_case{.name = "output_in_a_directory_not_the_users",
                               .arguments = {"tableau.txt", "locked/table.inc"},
                               .expected_err = GENERATOR_WARNING +
                                               "tableau2c-generate: locked/table.inc: Permission denied\n"},
        generator_failure_case{.name = "output_in_a_missing_directory",
                               .arguments = {"tableau.txt", "missing/table.inc"},
                               .expected_err = GENERATOR_WARNING +
                                               "tableau2c-generate: missing/table.inc: No such file or directory\n"},
        generator_failure_case{.name = "output_is_a_directory",
                               .arguments = {"tableau.txt", "locked"},
                               .expected_err = GENERATOR_WARNING + "tableau2c-generate: locked: Is a directory\n"},
        generator_failure_case{.name = "closed_standard_output",
                               .arguments = {"tableau.txt", "-"},
                               .started_with = {.descriptors = {closed(1)}},
                               .expected_err = GENERATOR_WARNING + "tableau2c-generate: -: Bad file descriptor\n",
                               .cannot = {.windows = NO_CLOSED_STANDARD}},
        generator_failure_case{.name = "output_is_the_input",
                               .arguments = {"tableau.txt", "tableau.txt"},
                               .expected_err = GENERATOR_WARNING +
                                               "tableau2c-generate: tableau.txt: the same file as the input\n"},
        generator_failure_case{.name = "output_links_to_the_input",
                               .arguments = {"tableau.txt", "input_link.inc"},
                               .expected_err = GENERATOR_WARNING +
                                               "tableau2c-generate: input_link.inc: the same file as the input\n"},
        generator_failure_case{.name = "standard_input_is_the_output",
                               .arguments = {"-", "tableau.txt"},
                               .started_with = {.descriptors = {opened(0, "tableau.txt", O_RDONLY)}},
                               .expected_err = "-:2:1: warning: 1   a:200, b:1, x:1, y:1\n"
                                               "tableau2c-generate: tableau.txt: the same file as the input\n"},
        // A descriptor named by its link fails as "-" does.
        generator_failure_case{.name = "dev_stdout_closed",
                               .arguments = {"tableau.txt", "/dev/stdout"},
                               .started_with = {.descriptors = {closed(1)}},
                               .expected_err = GENERATOR_WARNING +
                                               "tableau2c-generate: /dev/stdout: Bad file descriptor\n",
                               .cannot = {.windows = NO_DEVICE_PATHS}},
        generator_failure_case{.name = "dev_stdout_is_the_input",
                               .arguments = {"tableau.txt", "/dev/stdout"},
                               .started_with = {.descriptors = {appending(1, "tableau.txt")}},
                               .expected_err = GENERATOR_WARNING +
                                               "tableau2c-generate: /dev/stdout: the same file as the input\n",
                               .cannot = {.windows = NO_DEVICE_PATHS}},
        // A warning that standard error does not take fails the run before
        // OUTPUT is touched; a standard error that is the input takes none.
        generator_failure_case{.name = "warning_to_a_full_standard_error",
                               .arguments = {"tableau.txt", "old.inc"},
                               .started_with = {.descriptors = {opened(2, "/dev/full", O_WRONLY)}}},
        generator_failure_case{.name = "warning_to_a_full_standard_error_and_a_new_output",
                               .arguments = {"tableau.txt", "new.inc"},
                               .started_with = {.descriptors = {opened(2, "/dev/full", O_WRONLY)}}},
        generator_failure_case{.name = "warning_to_a_closed_standard_error",
                               .arguments = {"tableau.txt", "old.inc"},
                               .started_with = {.descriptors = {closed(2)}},
                               .cannot = {.windows = NO_CLOSED_STANDARD}},
        generator_failure_case{.name = "standard_error_is_the_input",
                               .arguments = {"tableau.txt", "old.inc"},
                               .started_with = {.descriptors = {appending(2, "tableau.txt")}}},
        generator_failure_case{.name = "standard_error_is_the_input_read_as_standard_input",
                               .arguments = {"-", "old.inc"},
                               .started_with = {.descriptors = {opened(0, "tableau.txt", O_RDONLY),
                                                                appending(2, "tableau.txt")}}}),
    generator_failure_name);

// Where a table written through a descriptor lands.
enum class table_place {
    standard_output,
    standard_error,      // after the warning
    log_after_its_text,  // log.txt, "precious\n" kept before the table
    the_pipe,            // read from the pipe's other end
    the_deleted_file,    // read through a descriptor the test kept
    other_process_file,  // other.txt, open in another process: appended to
};

struct generator_descriptor_case {
    std::string name;
    std::string output; // "" for the other process's descriptor, known once it runs
    surroundings started_with;
    table_place place;
    cannot_run cannot = {.windows = NO_DEVICE_PATHS};
};

void PrintTo(const generator_descriptor_case& c, std::ostream* out)
{
    *out << c.name;
}

class generator_descriptor_test : public generator_run,
                                  public testing::WithParamInterface<generator_descriptor_case> {};

const std::string PRECIOUS = "precious\n";

// Starts a process, as the user the program runs as, that holds other.txt
// open for reading and writing at descriptor 3, at its start, until it is
// killed.  Its /proc/PID/fd/3, or "" when it did not start.
std::string start_other_holder(const fs::path& directory, pid_t& holder)
{
    std::array<int, 2> ready;
    if (pipe2(ready.data(), O_CLOEXEC) != 0)
        return "";
    holder = new_process();
    if (holder == 0) {
        alarm(WATCHDOG_SECONDS);
        if (chdir(directory.c_str()) != 0 ||
            (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED) != 0 || setuid(UNPRIVILEGED) != 0)))
            _exit(1);
        // Its descriptors are open to the same user once it has dropped root.
        prctl(PR_SET_DUMPABLE, 1);
        open_as("other.txt", O_RDWR, 3);
        if (write(ready[1], "r", 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char byte = 0;
    const bool started = holder > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return started ? "/proc/" + std::to_string(holder) + "/fd/3" : "";
}

// An OUTPUT that names an open descriptor through a link of /proc (or of
// /dev that leads there) is written through it as "-" is: a pipe works, an
// append stays an append, a deleted file gets the table and no file is
// made under the kernel's name for it.  Another process's descriptor is
// opened through its link and appended to.
TEST_P(generator_descriptor_test, table_goes_through_the_descriptor)
{
    SKIP_WHERE_IT_CANNOT_RUN(GetParam().cannot);
    const generator_descriptor_case& c = GetParam();
    const std::string table = generated_text(initializer_text(EXAMPLE_CELL));
    write_file(directory / "log.txt", PRECIOUS);
    give_away(directory / "log.txt");
    write_file(directory / "other.txt", PRECIOUS);
    give_away(directory / "other.txt");
    write_file(directory / "gone.txt", "");
    give_away(directory / "gone.txt");
    const int gone = open((directory / "gone.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(gone, 0);
    std::array<int, 2> ends{-1, -1};
    ASSERT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
    test_pipe = ends[1];
    pid_t holder = -1;
    std::string output = c.output;
    if (c.place == table_place::other_process_file) {
        output = start_other_holder(directory, holder);
        ASSERT_NE(output, "");
    }
    auto expected_listing = listing();
    if (c.place == table_place::the_deleted_file)
        std::erase_if(expected_listing, [](const auto& entry) { return entry.first == "gone.txt"; });

    const run_result result = run({"tableau.txt", output}, c.started_with);
    close(ends[1]);
    test_pipe = -1;
    if (holder > 0) {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.place == table_place::standard_output ? table : "");
    EXPECT_EQ(result.err, GENERATOR_WARNING + (c.place == table_place::standard_error ? table : ""));
    EXPECT_EQ(listing(), expected_listing) << "a file made or replaced";
    EXPECT_EQ(read_file(directory / "log.txt"), PRECIOUS + (c.place == table_place::log_after_its_text ? table : ""));
    EXPECT_EQ(read_file(directory / "other.txt"),
              PRECIOUS + (c.place == table_place::other_process_file ? table : ""));
    std::string piped(table.size() + 1, '\0');
    const ssize_t length = read(ends[0], piped.data(), piped.size());
    close(ends[0]);
    EXPECT_EQ(piped.substr(0, static_cast<std::size_t>(std::max<ssize_t>(length, 0))),
              c.place == table_place::the_pipe ? table : "");
    std::string kept(table.size() + 1, '\0');
    const ssize_t kept_length = pread(gone, kept.data(), kept.size(), 0);
    close(gone);
    EXPECT_EQ(kept.substr(0, static_cast<std::size_t>(std::max<ssize_t>(kept_length, 0))),
              c.place == table_place::the_deleted_file ? table : "");
    EXPECT_EQ(read_file(directory / "tableau.txt"), DIAGNOSED);
}

INSTANTIATE_TEST_SUITE_P(descriptors, generator_descriptor_test,
    testing::Values(
        generator_descriptor_case{.name = "dev_stdout",
                                  .output = "/dev/stdout",
                                  .started_with = {},
                                  .place = table_place::standard_output},
        generator_descriptor_case{.name = "dev_stdout_a_pipe",
                                  .output = "/dev/stdout",
                                  .started_with = {.descriptors = {the_test_pipe(1)}},
                                  .place = table_place::the_pipe},
        generator_descriptor_case{.name = "dev_stdout_appending",
                                  .output = "/dev/stdout",
                                  .started_with = {.descriptors = {appending(1, "log.txt")}},
                                  .place = table_place::log_after_its_text},
        generator_descriptor_case{.name = "dev_stdout_a_deleted_file",
                                  .output = "/dev/stdout",
                                  .started_with = {.descriptors = {opened_then_deleted(1, "gone.txt")}},
                                  .place = table_place::the_deleted_file},
        generator_descriptor_case{.name = "dev_stderr",
                                  .output = "/dev/stderr",
                                  .started_with = {},
                                  .place = table_place::standard_error},
        generator_descriptor_case{.name = "dev_fd_3_appending",
                                  .output = "/dev/fd/3",
                                  .started_with = {.descriptors = {appending(3, "log.txt")}},
                                  .place = table_place::log_after_its_text},
        generator_descriptor_case{.name = "proc_self_fd_3_appending",
                                  .output = "/proc/self/fd/3",
                                  .started_with = {.descriptors = {appending(3, "log.txt")}},
                                  .place = table_place::log_after_its_text},
        generator_descriptor_case{.name = "proc_thread_self_fd_1_a_pipe",
                                  .output = "/proc/thread-self/fd/1",
                                  .started_with = {.descriptors = {the_test_pipe(1)}},
                                  .place = table_place::the_pipe,
                                  .cannot = {.windows = NO_DEVICE_PATHS, .posix = POSIX_THREAD_SELF}},
        generator_descriptor_case{.name = "another_process_descriptor",
                                  .output = "",
                                  .started_with = {},
                                  .place = table_place::other_process_file,
                                  .cannot = {.windows = NO_DEVICE_PATHS, .posix = POSIX_OTHER_PROCESS}}),
    [](const testing::TestParamInfo<generator_descriptor_case>& info) { return info.param.name; });

// Wrong usage: the argument at fault and where help is, on standard error,
// exit status 2, nothing read or written.
TEST_F(generator_run, wrong_usage_names_the_argument_and_points_to_help)
{
    const auto before = listing();
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "missing INPUT and OUTPUT"},
        {{"tableau.txt"}, "missing OUTPUT"},
        {{"tableau.txt", "a.inc", "b.inc"}, "unexpected argument 'b.inc'"},
        {{"-o", "tableau.txt"}, "unknown option '-o'"},
        {{"tableau.txt", "--x"}, "unknown option '--x'"},
        {{"tableau.txt", "-x", "-y"}, "unknown option '-x'"},
        {{"--help", "tableau.txt"}, "unexpected argument 'tableau.txt'"},
        {{"--version", "x"}, "unexpected argument 'x'"},
        {{"--", "tableau.txt"}, "missing OUTPUT"},
        {{"--", "-", "-", "-"}, "unexpected argument '-'"},
    };
    for (const auto& [arguments, fault] : cases) {
        std::string words;
        for (const std::string& argument : arguments)
            words += " '" + argument + "'";
        const run_result result = run(arguments);
        EXPECT_EQ(result.status, 2) << words;
        EXPECT_EQ(result.out, "") << words;
        EXPECT_EQ(result.err, "tableau2c-generate: " + fault + "\nTry 'tableau2c-generate --help'.\n") << words;
    }
    EXPECT_EQ(listing(), before);
}

TEST_F(generator_run, help_version_and_paths_after_double_dash)
{
    const run_result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(GENERATOR_USAGE)) << help.out;
    EXPECT_TRUE(help.out.find("--version") != std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    const run_result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tableau2c-generate 1.3.0\n");
    EXPECT_EQ(version.err, "");

    fs::rename(directory / "tableau.txt", directory / "-input");
    const run_result dashed = run({"--", "-input", "--table.inc"});
    EXPECT_EQ(dashed.status, 0);
    EXPECT_EQ(dashed.err, "-input:2:1: warning: 1   a:200, b:1, x:1, y:1\n");
    EXPECT_EQ(read_file(directory / "--table.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
}

struct generator_signal_case {
    std::string name;
    int signal_number;
    stop_point point;
    cannot_run cannot;
};

void PrintTo(const generator_signal_case& c, std::ostream* out)
{
    *out << c.name;
}

class generator_signal_test : public generator_run, public testing::WithParamInterface<generator_signal_case> {};

// Every stop signal, while the temporary file is written and at its rename:
// the run ends by the signal, leaves no temporary file, and the table is the
// old one or the whole new one.  Held with ptrace at the point, sent the
// signal and let go.
TEST_P(generator_signal_test, run_ends_by_the_signal_and_leaves_no_temporary_file)
{
    SKIP_WHERE_IT_CANNOT_RUN(GetParam().cannot);
    const generator_signal_case& c = GetParam();
    const fs::path table = directory / "table.inc";
    write_file(table, OLD_OUTPUT);
    give_away(table);
    const pid_t child = start({.arguments = {"tableau.txt", "table.inc"}, .traced = true});
    if (!hold_at(child, c.point, table))
        return;
    ASSERT_EQ(kill(child, c.signal_number), 0);
    ASSERT_EQ(ptrace(PTRACE_DETACH, child, nullptr, nullptr), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator{}), 2)
        << "a temporary file left behind";
    if (WINDOWS_PROGRAMS) {
        expect_ended_by_ctrl_c(status, read_file(table), OLD_OUTPUT, generated_text(initializer_text(EXAMPLE_CELL)));
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << describe_wait_status(status);
        EXPECT_EQ(read_file(table), c.point == stop_point::renaming ? generated_text(initializer_text(EXAMPLE_CELL))
                                                                    : OLD_OUTPUT);
    }
    EXPECT_EQ(read_file(directory / "tableau.txt"), DIAGNOSED);
}

std::vector<generator_signal_case> generator_signal_cases()
{
    std::vector<generator_signal_case> cases;
    for (const auto& [name, number] : stop_signals()) {
        const std::string_view windows = number == SIGINT ? "" : NO_POSIX_SIGNALS;
        cases.push_back({.name = name + "_while_the_temporary_file_is_written_leaves_the_old_table",
                         .signal_number = number,
                         .point = stop_point::temporary_write,
                         .cannot = {.emulated = NO_PTRACE,
                                    .windows = windows,
                                    .posix = number == 32 || number == 33 ? POSIX_KEPT_SIGNALS : ""}});
        cases.push_back({.name = name + "_at_the_rename_leaves_the_whole_new_table",
                         .signal_number = number,
                         .point = stop_point::renaming,
                         .cannot = {.emulated = NO_PTRACE, .windows = number == SIGINT ? WINE_SERVER_CALL : windows}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(every_stop_signal, generator_signal_test, testing::ValuesIn(generator_signal_cases()),
                         [](const testing::TestParamInfo<generator_signal_case>& info) { return info.param.name; });

// Two runs at once on one OUTPUT: the one that reads INPUT later leaves its
// table.  The first is held at its first write to its temporary file, its
// input read; the second, started then on another input, with the table of
// that input already in place, waits for the first to be done and then
// puts its own table back.
TEST_F(generator_run, of_two_runs_at_once_the_later_reader_leaves_its_table)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.emulated = NO_PTRACE});
    const fs::path input = directory / "tableau.txt";
    const fs::path table = directory / "table.inc";
    const std::string second_input = "1 1 0 7\n";
    const std::string second_table = generated_text(initializer_text({{0, 0, 7}}));
    write_file(table, second_table);
    give_away(table);

    const pid_t first = start({.arguments = {"tableau.txt", "table.inc"}, .name = "first", .traced = true});
    if (!hold_at(first, stop_point::temporary_write, table))
        return;
    write_file(input, second_input);
    const pid_t second = start({.arguments = {"tableau.txt", "table.inc"}, .name = "second"});
    const bool second_ended = !second_run_waits(second, table);

    ASSERT_EQ(ptrace(PTRACE_DETACH, first, nullptr, nullptr), 0);
    const run_result first_result = finish(first, "first");
    EXPECT_EQ(first_result.status, 0);
    EXPECT_EQ(first_result.err, GENERATOR_WARNING);
    if (!second_ended) {
        const run_result second_result = finish(second, "second");
        EXPECT_EQ(second_result.status, 0);
        EXPECT_EQ(second_result.err, "");
    }
    EXPECT_EQ(read_file(table), second_table);
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator{}), 2)
        << "a temporary file left behind";
}

// Which program a run is.
enum class program { converter, generator };

struct two_programs_case {
    std::string name;
    program first;  // held with the lock taken and its input read
    program second; // started then: it waits for the lock
};

void PrintTo(const two_programs_case& c, std::ostream* out)
{
    *out << c.name;
}

// Both programs at once on one out_x.txt: the converter on tableau.txt,
// the generator on an input of its own with out_x.txt for OUTPUT.
class two_programs_test : public program_run, public testing::WithParamInterface<two_programs_case> {
protected:
    pid_t start_program(program which, const std::string& name, bool traced)
    {
        program_name = which == program::converter ? "tableau2c" : "tableau2c-generate";
        const pid_t child =
            start({.arguments = which == program::converter ? std::vector<std::string>{}
                                                            : std::vector<std::string>{"generated.txt", "out_x.txt"},
                   .name = name,
                   .traced = traced});
        program_name = "tableau2c";
        return child;
    }
};

// The first is held with ptrace where it has the lock and its input read
// (the converter at its first write to out_x.txt, the generator at its
// first write to its temporary file); the second, started then, waits for
// the lock.  Once the first is let go and done, the second leaves its own
// table, whole, under the name out_x.txt, with status 0: after a
// generator, whose rename has put another file under the name, as after a
// converter.
TEST_P(two_programs_test, the_later_run_leaves_its_own_table)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.emulated = NO_PTRACE});
    const two_programs_case& c = GetParam();
    const fs::path output = directory / "out_x.txt";
    give_away(directory);
    for (const auto& [name, text] : {std::pair<const char*, const char*>{"tableau.txt", "1 1 0 11\n"},
                                     {"generated.txt", "1 1 0 22\n"},
                                     {"out_x.txt", "old table\n"}}) {
        write_file(directory / name, text);
        give_away(directory / name);
    }
    // What out_x.txt holds, in a word: a table is long.
    const auto whose = [](const std::string& text) -> std::string {
        if (text == initializer_text({{0, 0, 11}}))
            return "the converter's table";
        if (text == generated_text(initializer_text({{0, 0, 22}})))
            return "the generator's table";
        return std::to_string(text.size()) + " bytes of neither table";
    };

    const pid_t first = start_program(c.first, "first", true);
    if (!hold_at(first, c.first == program::converter ? stop_point::first_write : stop_point::temporary_write,
                 output))
        return;
    const pid_t second = start_program(c.second, "second", false);
    const bool second_ended = !second_run_waits(second, output);

    ASSERT_EQ(ptrace(PTRACE_DETACH, first, nullptr, nullptr), 0);
    const run_result first_result = finish(first, "first");
    EXPECT_EQ(first_result.status, 0);
    EXPECT_EQ(first_result.out + first_result.err, c.first == program::converter ? HELLO : "");
    if (!second_ended) {
        const run_result second_result = finish(second, "second");
        EXPECT_EQ(second_result.status, 0);
        EXPECT_EQ(second_result.out + second_result.err, c.second == program::converter ? HELLO : "");
    }
    EXPECT_EQ(whose(read_file(output)), c.second == program::converter ? "the converter's table"
                                                                        : "the generator's table");
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator{}), 3)
        << "a temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(two_runs, two_programs_test,
    testing::Values(two_programs_case{.name = "converter_behind_a_generator",
                                      .first = program::generator,
                                      .second = program::converter},
                    two_programs_case{.name = "generator_behind_a_converter",
                                      .first = program::converter,
                                      .second = program::generator}),
    [](const testing::TestParamInfo<two_programs_case>& info) { return info.param.name; });

struct crowd_case {
    std::string name;
    bool output_exists; // at the start of each round
};

void PrintTo(const crowd_case& c, std::ostream* out)
{
    *out << c.name;
}

class generator_crowd_test : public generator_run, public testing::WithParamInterface<crowd_case> {};

constexpr int CROWD = 8;
constexpr int CROWD_ROUNDS = 12;

// Rounds of eight runs at once on one OUTPUT, each on an input of its own:
// every run ends with status 0, OUTPUT is the whole table of one of them,
// and no temporary file is left beside it.
TEST_P(generator_crowd_test, every_run_leaves_a_whole_table)
{
    const fs::path table = directory / "table.inc";
    std::vector<std::string> tables;
    for (int run_number = 0; run_number < CROWD; ++run_number) {
        const fs::path input = directory / ("input" + std::to_string(run_number));
        write_file(input, "1 1 0 " + std::to_string(run_number + 1) + "\n");
        give_away(input);
        tables.push_back(generated_text(initializer_text({{0, 0, run_number + 1}})));
    }
    for (int round = 0; round < CROWD_ROUNDS; ++round) {
        fs::remove(table);
        if (GetParam().output_exists) {
            write_file(table, OLD_OUTPUT);
            give_away(table);
        }
        std::vector<pid_t> runs;
        for (int run_number = 0; run_number < CROWD; ++run_number)
            runs.push_back(start({.arguments = {"input" + std::to_string(run_number), "table.inc"},
                                  .name = "run" + std::to_string(run_number)}));
        for (int run_number = 0; run_number < CROWD; ++run_number) {
            const run_result result =
                finish(runs[static_cast<std::size_t>(run_number)], "run" + std::to_string(run_number));
            EXPECT_EQ(result.status, 0) << "round " << round << ", run " << run_number << ": " << result.err;
            EXPECT_EQ(result.out + result.err, "") << "round " << round << ", run " << run_number;
        }
        EXPECT_NE(std::find(tables.begin(), tables.end(), read_file(table)), tables.end())
            << "round " << round << ": not a whole table of a run";
        std::string left_beside;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            if (name != "tableau.txt" && name != "table.inc" && !name.starts_with("input"))
                left_beside += " " + name;
        }
        EXPECT_EQ(left_beside, "") << "round " << round << ": files left beside OUTPUT";
    }
}

INSTANTIATE_TEST_SUITE_P(concurrent, generator_crowd_test,
    testing::Values(crowd_case{.name = "on_an_existing_output", .output_exists = true},
                    crowd_case{.name = "on_a_new_output", .output_exists = false}),
    [](const testing::TestParamInfo<crowd_case>& info) { return info.param.name; });

// Whether process blocks signal_number, from /proc/PID/status: a mask in
// hexadecimal, its last digit for signals 1 to 4, of 16 digits or (mips) 32.
bool blocks(pid_t process, int signal_number)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("SigBlk:")) {
            const std::string mask = line.substr(line.find_first_not_of(" \t", 7));
            const auto place = static_cast<std::size_t>(signal_number - 1);
            const std::string digit(1, mask[mask.size() - 1 - place / 4]);
            return (std::stoi(digit, nullptr, 16) >> (place % 4) & 1) != 0;
        }
    return false;
}

// A run whose standard error nobody reads waits in writing its last
// warnings, with no temporary file made and no signal held: a stop signal
// ends it at once, and OUTPUT is as it was.  2,000 warnings fill the
// messages' buffer once and a pipe's worth more.
TEST_F(generator_run, stop_signal_ends_a_run_blocked_on_its_warnings)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.emulated = EMULATOR_PROC});
    std::string input = "3 5 17 42\n";
    for (int i = 1; i <= 2000; ++i)
        input += "200 1 1 " + std::to_string(i) + "\n";
    write_file(directory / "tableau.txt", input);
    write_file(directory / "old.inc", OLD_OUTPUT);
    give_away(directory / "old.inc");
    const auto before = listing();
    std::array<int, 2> ends{-1, -1};
    ASSERT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
    test_pipe = ends[1];
    const pid_t child = start({.arguments = {"tableau.txt", "old.inc"},
                               .started_with = {.descriptors = {the_test_pipe(2)}}});
    close(ends[1]);
    test_pipe = -1;
    // Blocked in a write once the pipe is full: the first buffer has gone.
    int status = 0;
    bool ended = false;
    int queued = 0;
    while (!(ended = waitpid(child, &status, WNOHANG) == child) &&
           !(ioctl(ends[0], FIONREAD, &queued) == 0 && queued > 60000 && waits_in(child, SYS_write)))
        usleep(1000);
    ASSERT_FALSE(ended) << "the run did not wait for its reader: " << describe_wait_status(status);
    // A Windows program has no signal mask to read, and gets Ctrl-C alone:
    // held, it would end when the watchdog stops it.
    const bool held = !WINDOWS_PROGRAMS && blocks(child, SIGTERM);
    EXPECT_FALSE(held) << "the stop signals are held while the warnings wait for their reader";
    if (held)
        close(ends[0]); // the write fails, and the run ends by itself
    ASSERT_EQ(kill(child, WINDOWS_PROGRAMS ? SIGINT : SIGTERM), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WINDOWS_PROGRAMS)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == CONTROL_C_EXIT) << describe_wait_status(status);
    else
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe_wait_status(status);
    if (!held)
        close(ends[0]);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(read_file(directory / "old.inc"), OLD_OUTPUT);
}

} // namespace
