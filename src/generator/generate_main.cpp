// tableau2c-generate INPUT OUTPUT: the table that tableau2c writes to
// out_x.txt, without its backspace and with a final newline, from any input
// to any output, for build tools.  The same scanner, table and writer as
// the converter; messages on standard error in the form compilers use, so
// that editors can jump to the byte.

#include <array>
#include <cstring>
#include <string_view>

#include "conversion/program_end.h"
#include "conversion/read_table.h"
#include "generator/generator_files.h"
#include "messages/message_buffer.h"
#include "messages/messages.h"
#include "messages/source_excerpt.h"
#include "system/files.h"
#include "system/program_entry.h"
#include "table/initializer_writer.h"
#include "vector/code_path.h"

namespace {

// The table's text, and memory for its comparison with the file already
// under OUTPUT.
struct table_text_memory {
    initializer_text text;
    std::array<unsigned char, SCAN_BUFFER_BYTES - INITIALIZER_LONGEST_BYTES> compared;
};

// The run's storage, which program_main owns and lends: static there, as
// the program allocates nothing and runs under a small stack limit.  The
// table and the scanner first, as in the converter, and the table's text
// in the scanner's memory once the input is read, as there.
struct generator_storage {
    packed_table table;
    union {
        record_scanner scanner;   // while the records are read
        table_text_memory output_text; // then
    };
    message_buffer messages;
    generator_output output;
    source_window fault_window; // the line of a fault, read again
};

// The exit status of a run on input_path and output_path, on the given
// code path.
int generate(const char* input_path, const char* output_path, const standard_descriptors& standard,
             generator_storage& storage, const path_operations& path)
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
    // Where a fault's line can be read again, taken before the input is.
    const source_input source = source_input_of(input.descriptor);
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
        held_line line;
        const bool shown = fault_source_line(scanner, source, fault, storage.fault_window, line);
        append_generator_fault(messages, input_path, fault, shown ? &line : nullptr);
        return 1;
    }
    if (output_failure != 0) {
        append_system_error(messages, output_path, output_failure);
        return 1;
    }
    if (output.is_input) {
        append_file_error(messages, output_path, SAME_FILE_AS_INPUT);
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
    const std::string_view text = write_initializer(table, ENDING_NEWLINE, storage.output_text.text);
    if (const int failure = put_generator_output(output, text, storage.output_text.compared); failure != 0) {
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

struct usage_check {
    usage_fault fault;
    const char* argument; // the argument at fault, if one is
};

// Checks the arguments of a run on two paths: "--" first when one could
// pass for an option, "-" being a path.  first is set to the first path.
usage_check check_arguments(int argc, char** argv, int& first)
{
    first = argc > 1 && std::strcmp(argv[1], "--") == 0 ? 2 : 1;
    for (int i = first; first == 1 && i < argc; ++i) {
        if (argv[i][0] != '-' || argv[i][1] == '\0')
            continue;
        // "--help" and "--version" stand alone.
        if (i == 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0))
            return {USAGE_UNEXPECTED_ARGUMENT, argv[2]};
        return {USAGE_UNKNOWN_OPTION, argv[i]};
    }
    if (argc - first > 2)
        return {USAGE_UNEXPECTED_ARGUMENT, argv[first + 2]};
    if (argc - first < 2)
        return {argc - first == 1 ? USAGE_MISSING_OUTPUT : USAGE_MISSING_INPUT_AND_OUTPUT, nullptr};
    return {USAGE_RIGHT, nullptr};
}

} // namespace

int program_main(int argc, char** argv)
{
    // Before anything is opened: no file of the run takes 0, 1 or 2.
    const standard_descriptors standard = claim_standard_descriptors();

    // "--help" and "--version" alone; otherwise two paths, "--" first when
    // one could pass for an option.  "-" is a path.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        const bool printed =
            print_to(standard, STANDARD_OUTPUT, GENERATOR_USAGE) && print_to(standard, STANDARD_OUTPUT, GENERATOR_HELP);
        return printed && close_descriptor(STANDARD_OUTPUT) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return print_to(standard, STANDARD_OUTPUT, GENERATOR_VERSION) && close_descriptor(STANDARD_OUTPUT) == 0 ? 0 : 1;
    // The run's one storage: every message goes to standard error through
    // its buffer, and the table, the scanner and OUTPUT's names are there.
    static generator_storage storage;
    message_buffer& messages = storage.messages;
    // The code path, chosen once for the whole run.
    const path_operations path = operations_of_path(fastest_code_path());
    message_buffer_start(messages, standard.open[STANDARD_ERROR] ? STANDARD_ERROR : -1, path.record_fields);
    int first = 1;
    const usage_check check = check_arguments(argc, argv, first);
    if (check.fault != USAGE_RIGHT) {
        append_usage_fault(messages, check.fault, check.argument != nullptr ? check.argument : "");
        flush_messages(messages);
        return 2;
    }
    return end_program(messages, standard, generate(argv[first], argv[first + 1], standard, storage, path));
}
