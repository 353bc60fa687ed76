// tableau2c-generate INPUT OUTPUT: the table that tableau2c writes to
// out_x.txt, without its backspace and with a final newline, from any input
// to any output, for build tools.  The same scanner, table and writer as
// the converter; messages on standard error in the form compilers use, so
// that editors can jump to the byte.

#include <array>
#include <cstring>
#include <string_view>

#include "conversion/message_buffer.h"
#include "conversion/program_end.h"
#include "conversion/read_table.h"
#include "generator/source_excerpt.h"
#include "system/files.h"
#include "generator/generator_files.h"
#include "system/program_entry.h"
#include "table/decimal_text.h"

namespace {

constexpr char USAGE[] = "usage: tableau2c-generate INPUT OUTPUT\n";

constexpr char HELP[] =
    "Reads the records of INPUT and writes the table that tableau2c would\n"
    "write to out_x.txt to OUTPUT, without the backspace and with a final\n"
    "newline: a C initializer of int [TABLEAU2C_ROWS][TABLEAU2C_COLUMNS].\n"
    "- stands for standard input or standard output.  An OUTPUT whose text\n"
    "is unchanged is left alone.  Warnings and errors go to standard error\n"
    "as INPUT:LINE:COLUMN: warning: and INPUT:LINE:COLUMN: error:, the\n"
    "error with its line and a caret under the byte at fault.\n"
    "\n"
    "  --help     print this help\n"
    "  --version  print the version\n";

constexpr char TRY_HELP[] = "Try 'tableau2c-generate --help'.\n";

// How the generator begins a message of its own.
constexpr char PROGRAM[] = "tableau2c-generate: ";

// "tableau2c-generate: PATH: REASON", a file the program refused;
// append_system_error gives the system's reason.
void append_file_error(message_buffer& messages, std::string_view path, std::string_view reason)
{
    append_message(messages, PROGRAM);
    append_message(messages, path);
    append_message(messages, ": ");
    append_message(messages, reason);
    append_message(messages, "\n");
}

void append_system_error(message_buffer& messages, std::string_view path, int error)
{
    error_text text;
    append_file_error(messages, path, system_error_text(error, text));
}

// "PATH:LINE:COLUMN: error: MESSAGE", the fault's place with its column,
// then the line and the caret under its byte where the scanner still
// holds them.
void append_input_error(message_buffer& messages, std::string_view path, const input_fault& fault,
                        const record_scanner& scanner)
{
    constexpr std::string_view ERROR = ": error: ";
    std::array<char, 1 + DECIMAL_INT64_BYTES + ERROR.size()> separator;
    separator[0] = ':';
    const char* const end = append_text(append_decimal(separator.data() + 1, fault.column), ERROR);
    append_input_fault(messages, path, fault, {separator.data(), static_cast<std::size_t>(end - separator.data())});
    if (held_line line; fault_held_line(scanner, fault, line))
        append_source_excerpt(messages, fault.line, line);
}

// The project's version, which the build defines.
constexpr char VERSION[] = "tableau2c-generate " TABLEAU2C_VERSION "\n";

// The run's storage, which program_main owns and lends: static there, as
// the program allocates nothing and runs under a small stack limit.  The
// table and the scanner first, as in the converter.
struct generator_storage {
    packed_table table;
    record_scanner scanner;
    message_buffer messages;
    generator_output output;
};

// The exit status of a run on input_path and output_path, on the given
// code path.
int generate(const char* input_path, const char* output_path, const standard_descriptors& standard,
             generator_storage& storage, code_path path)
{
    message_buffer& messages = storage.messages;
    packed_table& table = storage.table;
    record_scanner& scanner = storage.scanner;
    generator_output& output = storage.output;
    const opened_file input = open_generator_input(input_path, standard);
    if (input.descriptor < 0) {
        append_system_error(messages, input_path, input.error);
        return 1;
    }
    // A message would change the input: nothing is written.
    if (standard_error_is_input(input.descriptor, standard))
        return 1;
    // Found, and locked, before the input is read: of two runs on one
    // OUTPUT, the one that reads INPUT later leaves its table.  What it
    // met is told after the input's messages.
    const int output_failure = find_generator_output(output, output_path, input.descriptor, standard);
    // A faulty input leaves OUTPUT exactly as it was, and writes nothing
    // to "-".
    // "PATH:LINE:COLUMN: warning: INDEX   a:..." for each record reported,
    // its line and column counted only then, and "PATH:LINE:COLUMN: error:
    // MESSAGE" for a fault.
    // The path's length taken once, not at each warning.
    const std::string_view input_name = input_path;
    const input_fault fault = read_table(scanner, path, input.descriptor, table,
                                         [&](std::size_t batch_index, std::int64_t index, const record& r) {
                                             append_warning(messages, input_name, record_line(scanner, batch_index),
                                                            record_column(scanner, batch_index), index, r);
                                         });
    if (fault.kind == FAULT_READ_ERROR) {
        append_system_error(messages, input_path, fault.read_error);
        return 1;
    }
    if (fault.kind != FAULT_NONE) {
        append_input_error(messages, input_path, fault, scanner);
        return 1;
    }
    if (output_failure != 0) {
        append_system_error(messages, output_path, output_failure);
        return 1;
    }
    if (output.is_input) {
        append_file_error(messages, output_path, "the same file as the input");
        return 1;
    }
    // Every message is out before a temporary file exists, while the stop
    // signals act at once; one that could not be written fails the run
    // with OUTPUT as it was.
    flush_messages(messages);
    if (messages.failed)
        return 1;
    if (input.descriptor != STANDARD_INPUT)
        close_descriptor(input.descriptor);
    // The text fills the start of the scanner's buffer, done with, and the
    // rest is lent to the comparison with the file already there.
    const std::string_view text = table_text(scanner, table, ENDING_NEWLINE);
    if (const int failure = put_generator_output(output, text, memory_beside_table_text(scanner)); failure != 0) {
        append_system_error(messages, output_path, failure);
        return 1;
    }
    return 0;
}

// Writes text to a standard descriptor that was open at the start.
bool print_to(const standard_descriptors& standard, int descriptor, std::string_view text)
{
    return standard.open[static_cast<std::size_t>(descriptor)] && write_all(descriptor, text.data(), text.size()) == 0;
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

int program_main(int argc, char** argv)
{
    // Before anything is opened: no file of the run takes 0, 1 or 2.
    const standard_descriptors standard = claim_standard_descriptors();

    // "--help" and "--version" alone; otherwise two paths, "--" first when
    // one could pass for an option.  "-" is a path.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        const bool printed = print_to(standard, STANDARD_OUTPUT, USAGE) && print_to(standard, STANDARD_OUTPUT, HELP);
        return printed && close_descriptor(STANDARD_OUTPUT) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return print_to(standard, STANDARD_OUTPUT, VERSION) && close_descriptor(STANDARD_OUTPUT) == 0 ? 0 : 1;
    // The run's one storage: every message goes to standard error through
    // its buffer, and the table, the scanner and OUTPUT's names are there.
    static generator_storage storage;
    message_buffer& messages = storage.messages;
    // The code path, chosen once for the whole run.
    const code_path path = fastest_code_path();
    message_buffer_start(messages, standard.open[STANDARD_ERROR] ? STANDARD_ERROR : -1, path);
    int first = 1;
    const usage_fault fault = check_arguments(argc, argv, first);
    if (fault.reason != nullptr) {
        append_message(messages, PROGRAM);
        append_message(messages, fault.reason);
        if (fault.argument != nullptr) {
            append_message(messages, " '");
            append_message(messages, fault.argument);
            append_message(messages, "'");
        }
        append_message(messages, "\n");
        append_message(messages, TRY_HELP);
        flush_messages(messages);
        return 2;
    }
    return end_program(messages, standard, generate(argv[first], argv[first + 1], standard, storage, path));
}
