// Runs the converter on inputs saved by other systems' editors: a UTF-8
// byte order mark, UTF-16 text, lone CR line ends.  Cases of the
// converter's table (end_to_end_test, whose test is in
// converter_run_test.cpp), the generator held against it on each.

#include <gtest/gtest.h>

#include <string>

#include "program_run.h"

namespace {

using namespace harness;

// The whole standard output of a run refused for UTF-16. Both byte orders share it, so the message
// must not depend on which mark was found; the line is 1 because the mark opens the file, and no
// newline follows the last word.
const std::string UTF16_FAULT = HELLO + "tableau.txt:1: UTF-16 text, expected ASCII\nerreur";

INSTANTIATE_TEST_SUITE_P(saved_elsewhere, end_to_end_test,
    testing::Values(
        run_case{.name = "utf8_byte_order_mark",
                 .input = "\xEF\xBB\xBF" "3\t5\t17\t42\r\n200\t1\t1\t1\r\n",
                 .expected_stdout = HELLO + DIAGNOSTIC,
                 .cells = EXAMPLE_CELL},
        run_case{.name = "byte_order_mark_then_fault_on_line_two",
                 .input = "\xEF\xBB\xBF" "3 5 17 42\n3 5,",
                 .expected_stdout = HELLO + "tableau.txt:2: expected a number, found ','\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty},
        run_case{.name = "byte_order_mark_not_at_the_start",
                 .input = "3 5 17 42\n\xEF\xBB\xBF",
                 .expected_stdout = HELLO + "tableau.txt:2: expected a number, found byte 0xEF\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty},
        run_case{.name = "utf16_little_endian",
                 .input = std::string("\xFF\xFE" "3\0 \0" "5\0 \0" "1\0" "7\0 \0" "4\0" "2\0", 20),
                 .expected_stdout = UTF16_FAULT,
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty},
        run_case{.name = "utf16_big_endian",
                 .input = std::string("\xFE\xFF\0" "3\0 \0" "5\0 \0" "1\0" "7\0 \0" "4\0" "2", 20),
                 .expected_stdout = UTF16_FAULT,
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty},
        run_case{.name = "lone_cr_line_ends",
                 .input = "3 5 17 42\r200 1 1 1\r",
                 .expected_stdout = HELLO + DIAGNOSTIC,
                 .cells = EXAMPLE_CELL},
        run_case{.name = "fault_line_after_lone_cr",
                 .input = "3 5 17 42\r\r1 2 3 4\r5;",
                 .expected_stdout = HELLO + "tableau.txt:4: expected a number, found ';'\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty},
        run_case{.name = "fault_line_after_mixed_line_ends",
                 .input = "3 5\r\n17 42\n\r1\n\r\n2 x",
                 .expected_stdout = HELLO + "tableau.txt:6: expected a number, found 'x'\nerreur",
                 .expected_status = 1,
                 .expected_out_x = out_x_after::empty}),
    case_name);

} // namespace
