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

#include "code_path.h"
#include "decimal_text.h"
#include "diagnostic_lines.h"
#include "generate_files.h"
#include "initializer_writer.h"
#include "packed_table.h"
#include "record_scanner.h"
#include "stop_signals.h"
#include "table_stores.h"
#include "write_all.h"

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
    // Static, as in the converter: nothing is allocated.
    static packed_table table;
    packed_table_fill(table);
    static record_scanner scanner;
    // The output is opened only once the input is read whole: a faulty
    // input leaves it exactly as it was, and writes nothing to "-".
    if (!read_table(scanner, input, input_path, table, messages))
        return 1;

    static generator_output output;
    switch (open_generator_output(output, output_path, input, standard)) {
    case OUTPUT_OPEN:
        break;
    case OUTPUT_FAILED:
        print_system_error(messages, output_path, errno);
        return 1;
    case OUTPUT_IS_INPUT:
        print_message(messages, PROGRAM);
        print_message(messages, output_path);
        print_message(messages, ": the same file as the input\n");
        return 1;
    }
    // The messages come before a table that may take a while to reach its
    // reader.
    flush_diagnostics(messages);
    // The scanner's buffer, done with, lends the text memory and then the
    // memory that compares the table with the file already there.
    static_assert(INITIALIZER_TEXT_BYTES <= SCAN_BUFFER_BYTES);
    const bool written =
        write_initializer(output.descriptor, table,
                          initializer_text(reinterpret_cast<char*>(scanner.buffer.data()), INITIALIZER_TEXT_BYTES),
                          ENDING_NEWLINE);
    if (!finish_generator_output(output, written, {scanner.buffer.data(), SCAN_BUFFER_BYTES})) {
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
    int first = 1;
    bool option = false;
    for (int i = 1; i < argc && !option; ++i) {
        if (i == first && std::strcmp(argv[i], "--") == 0)
            first = 2;
        else if (first == 1 && argv[i][0] == '-' && argv[i][1] != '\0')
            option = true;
    }
    if (option || argc - first != 2) {
        print_to(standard, STDERR_FILENO, USAGE);
        return 2;
    }

    // Every message goes to standard error through this buffer: the run
    // allocates nothing.
    static diagnostic_lines messages;
    diagnostic_lines_start(messages, standard.open[STDERR_FILENO] ? STDERR_FILENO : -1);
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
