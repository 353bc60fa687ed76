// tableau2c-generate INPUT OUTPUT: the table that tableau2c writes to
// out_x.txt, without its backspace and with a final newline, from any input
// to any output, for build tools.  The same scanner, table and writer as
// the converter; messages on standard error in the form compilers use, so
// that editors can jump to the line.

#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scanner/code_path.h"
#include "table/decimal_text.h"
#include "conversion/diagnostic_lines.h"
#include "generator/generate_files.h"
#include "table/initializer_writer.h"
#include "table/packed_table.h"
#include "scanner/record_scanner.h"
#include "system/stop_signals.h"
#include "system/write_all.h"

namespace {

constexpr std::string_view USAGE = "usage: tableau2c-generate INPUT OUTPUT\n";

constexpr std::string_view HELP =
    "Reads the records of INPUT and writes the table that tableau2c would\n"
    "write to out_x.txt to OUTPUT, without the backspace and with a final\n"
    "newline: a C initializer of int [TABLEAU2C_ROWS][TABLEAU2C_COLUMNS].\n"
    "- stands for standard input or standard output.  An OUTPUT whose text\n"
    "is unchanged is left alone.  Warnings and errors go to standard error\n"
    "as INPUT:LINE: warning: and INPUT:LINE: error:.\n"
    "\n"
    "  --help     print this help\n"
    "  --version  print the version\n";

constexpr std::string_view TRY_HELP = "Try 'tableau2c-generate --help'.\n";

constexpr std::string_view VERSION = "tableau2c-generate 1.1.0\n";

constexpr std::string_view PROGRAM = "tableau2c-generate: ";

void print_line_number(diagnostic_lines& messages, std::int64_t line)
{
    std::array<char, DECIMAL_INT64_BYTES> text;
    const char* const end = append_decimal(text.data(), line);
    print_message(messages, {text.data(), static_cast<std::size_t>(end - text.data())});
}

// "PATH:LINE: KIND: ", the start of a compiler's message.
void print_place(diagnostic_lines& messages, const char* path, std::int64_t line, std::string_view kind)
{
    print_message(messages, path);
    print_message(messages, ":");
    print_line_number(messages, line);
    print_message(messages, kind);
}

// "tableau2c-generate: PATH: REASON", for a file the system refused.
void print_system_error(diagnostic_lines& messages, const char* path, int error)
{
    print_message(messages, PROGRAM);
    print_message(messages, path);
    print_message(messages, ": ");
    print_message(messages, std::strerror(error));
    print_message(messages, "\n");
}

// Reads every record of input into the table, on the fastest path, warning
// of each one that the converter gives a diagnostic line.  False after a
// fault, which has been reported.
bool read_table(record_scanner& scanner, int input, const char* path, packed_table& table,
                diagnostic_lines& messages)
{
    record_scanner_start(scanner, input, fastest_code_path());
    std::int64_t record_index = 0;
    const record* records;
    std::size_t count;
    scan_status status;
    while ((status = read_record(scanner, records, count)) == SCAN_RECORD) {
        // As the converter: the batch's stores, then its warnings in order,
        // each line counted only for a record that gets one.
        std::uint64_t warned = store_records(table, records, count);
        while (warned != 0) {
            const int i = std::countr_zero(warned);
            print_place(messages, path, record_line(scanner, static_cast<std::size_t>(i)), ": warning: ");
            print_diagnostic(messages, record_index + i, records[i]);
            warned &= warned - 1;
        }
        record_index += static_cast<std::int64_t>(count);
    }
    if (status != SCAN_FAULT)
        return true;
    if (scanner.fault == FAULT_READ_ERROR) {
        print_system_error(messages, path, scanner.read_error);
        return false;
    }
    std::array<char, FAULT_TEXT_BYTES> text;
    const std::size_t length = describe_fault(scanner, text);
    print_place(messages, path, scanner.fault_line, ": error: ");
    print_message(messages, {text.data(), length});
    print_message(messages, "\n");
    return false;
}

// The exit status of a run on input_path and output_path.
int generate(const char* input_path, const char* output_path, const standard_descriptors& standard,
             diagnostic_lines& messages)
{
    const int input = open_generator_input(input_path, standard);
    if (input < 0) {
        print_system_error(messages, input_path, errno);
        return 1;
    }
    // A message would change the input: nothing is written.
    if (standard_error_is_input(input, standard))
        return 1;
    // Static, as in the converter: nothing is allocated.
    static packed_table table;
    packed_table_fill(table);
    static record_scanner scanner;
    // Found, and locked, before the input is read: of two runs on one
    // OUTPUT, the one that reads INPUT later leaves its table.  What it
    // met is told after the input's messages.
    static generator_output output;
    find_generator_output(output, output_path, input, standard);
    // A faulty input leaves OUTPUT exactly as it was, and writes nothing
    // to "-".
    if (!read_table(scanner, input, input_path, table, messages))
        return 1;
    if (output.failure != 0) {
        print_system_error(messages, output_path, output.failure);
        return 1;
    }
    if (output.is_input) {
        print_message(messages, PROGRAM);
        print_message(messages, output_path);
        print_message(messages, ": the same file as the input\n");
        return 1;
    }
    // Every message is out before a temporary file exists, while the stop
    // signals act at once; one that could not be written fails the run
    // with OUTPUT as it was.
    flush_diagnostics(messages);
    if (messages.failed)
        return 1;
    if (input != STDIN_FILENO)
        close(input);
    // The scanner's buffer, done with, holds the whole table and then
    // lends the rest to the comparison with the file already there.
    static_assert(INITIALIZER_LONGEST_BYTES < SCAN_BUFFER_BYTES);
    char* const text = reinterpret_cast<char*>(scanner.buffer.data());
    const std::size_t length =
        format_initializer(table, whole_initializer_text(text, INITIALIZER_LONGEST_BYTES), ENDING_NEWLINE);
    const std::span<unsigned char> scratch(scanner.buffer.data() + INITIALIZER_LONGEST_BYTES,
                                           SCAN_BUFFER_BYTES - INITIALIZER_LONGEST_BYTES);
    if (!put_generator_output(output, {text, length}, scratch)) {
        print_system_error(messages, output_path, errno);
        return 1;
    }
    return 0;
}

// Writes text to a standard descriptor that was open at the start.
bool print_to(const standard_descriptors& standard, int descriptor, std::string_view text)
{
    return standard.open[static_cast<std::size_t>(descriptor)] && write_all(descriptor, text.data(), text.size());
}

struct usage_fault {
    const char* reason;   // nullptr when the arguments are right
    const char* argument; // the argument at fault, if one is
};

// Checks the arguments of a run on two paths: "--" first when one could
// pass for an option, "-" being a path.  first is set to the first path.
usage_fault check_arguments(int argc, char** argv, int& first)
{
    first = argc > 1 && std::strcmp(argv[1], "--") == 0 ? 2 : 1;
    for (int i = first; first == 1 && i < argc; ++i) {
        if (argv[i][0] != '-' || argv[i][1] == '\0')
            continue;
        // "--help" and "--version" stand alone.
        if (i == 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0))
            return {"unexpected argument", argv[2]};
        return {"unknown option", argv[i]};
    }
    if (argc - first > 2)
        return {"unexpected argument", argv[first + 2]};
    if (argc - first < 2)
        return {argc - first == 1 ? "missing OUTPUT" : "missing INPUT and OUTPUT", nullptr};
    return {nullptr, nullptr};
}

} // namespace

int main(int argc, char** argv)
{
    set_signal_actions();
    const standard_descriptors standard = claim_standard_descriptors();

    // "--help" and "--version" alone; otherwise two paths, "--" first when
    // one could pass for an option.  "-" is a path.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        const bool printed = print_to(standard, STDOUT_FILENO, USAGE) && print_to(standard, STDOUT_FILENO, HELP);
        return printed && close(STDOUT_FILENO) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return print_to(standard, STDOUT_FILENO, VERSION) && close(STDOUT_FILENO) == 0 ? 0 : 1;
    // Every message goes to standard error through this buffer: the run
    // allocates nothing.
    static diagnostic_lines messages;
    diagnostic_lines_start(messages, standard.open[STDERR_FILENO] ? STDERR_FILENO : -1);
    int first = 1;
    const usage_fault fault = check_arguments(argc, argv, first);
    if (fault.reason != nullptr) {
        print_message(messages, PROGRAM);
        print_message(messages, fault.reason);
        if (fault.argument != nullptr) {
            print_message(messages, " '");
            print_message(messages, fault.argument);
            print_message(messages, "'");
        }
        print_message(messages, "\n");
        print_message(messages, TRY_HELP);
        flush_diagnostics(messages);
        return 2;
    }
    int status = generate(argv[first], argv[first + 1], standard, messages);
    flush_diagnostics(messages);
    // A message that could not be written must not pass for success, nor a
    // table on standard output that its close did not take.
    if (messages.failed)
        status = 1;
    if (standard.open[STDOUT_FILENO] && close(STDOUT_FILENO) != 0)
        status = 1;
    return status;
}
