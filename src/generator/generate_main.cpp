// tableau2c-generate INPUT OUTPUT: the table that tableau2c writes to
// out_x.txt, without its backspace and with a final newline, from any input
// to any output, for build tools.  The same scanner, table and writer as
// the converter; messages on standard error in the form compilers use, so
// that editors can jump to the byte.

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "conversion/program_end.h"
#include "conversion/read_table.h"
#include "generator/generator_files.h"
#include "generator/generator_options.h"
#include "messages/message_buffer.h"
#include "messages/messages.h"
#include "messages/source_excerpt.h"
#include "system/files.h"
#include "system/program_entry.h"
#include "table/declaration_writer.h"
#include "table/initializer_writer.h"
#include "vector/code_path.h"

namespace {

// The table's text, its declaration and header where the format asks for
// them, and memory for the comparison with the file already under OUTPUT.
struct table_text_memory {
    initializer_text text;
    declaration_text declaration;
    header_text header;
    std::array<unsigned char, SCAN_BUFFER_BYTES - INITIALIZER_LONGEST_BYTES> compared;
};

// Where a key was first set, for duplicate-key; line 0 for a key not set.
struct key_place {
    std::int64_t line;
    std::int64_t column;
};
using first_places = std::array<std::array<key_place, PACKED_COLUMNS>, PACKED_ROWS>;

// The warnings of the run in their words, and whether one made an error
// was reported.
struct run_warnings {
    std::array<warning_words, WARNING_KINDS> words;
    std::array<bool, WARNING_KINDS> enabled;
    std::array<bool, WARNING_KINDS> error;
    bool failed; // a warning made an error was reported
};

// The run's storage, which program_main owns and lends: static there, as
// the program allocates nothing and runs under a small stack limit.  The
// table and the scanner first, as in the converter, and the table's text
// in the scanner's memory once the input is read, as there.
struct generator_storage {
    packed_table table;
    first_places first; // beside the table, while the records are read
    union {
        record_scanner scanner;   // while the records are read
        table_text_memory output_text; // then
    };
    message_buffer messages;
    generator_output output;
    generator_output header;
    source_window fault_window; // the line of a fault, read again
};

// The run's options and warnings, beside the storage: their words are
// views, which a static inside a function would guard at its first use.
generator_options run_options;
run_warnings warnings_of_run;

void start_warnings(run_warnings& warnings, const generator_options& options, bool color)
{
    warnings.failed = false;
    for (std::size_t k = 0; k < WARNING_KINDS; ++k) {
        const warning_kind kind = static_cast<warning_kind>(k);
        warnings.enabled[k] = options.enabled[k];
        warnings.error[k] = options.enabled[k] && warning_is_error(options, kind);
        make_warning_words(warnings.words[k], kind, warnings.error[k], color);
    }
}

// Whether any warning but beyond-triangle, which the stores find alone,
// is on: then every record is looked at.
bool checks_every_record(const run_warnings& warnings)
{
    return warnings.enabled[WARNING_DUPLICATE_KEY] || warnings.enabled[WARNING_NO_CELL] ||
           warnings.enabled[WARNING_FILL_VALUE];
}

// Reads the input into the table with the run's warnings.
input_fault read_with_warnings(generator_storage& storage, const path_operations& path, int input,
                               std::string_view input_name, run_warnings& warnings)
{
    message_buffer& messages = storage.messages;
    record_scanner& scanner = storage.scanner;
    const auto warn = [&](warning_kind kind, std::size_t batch_index, std::int64_t index, const record& r) {
        const std::size_t k = static_cast<std::size_t>(kind);
        append_warning_in_words(messages, input_name, record_line(scanner, batch_index),
                                record_column(scanner, batch_index), index, r, warnings.words[k]);
        warnings.failed |= warnings.error[k];
    };
    if (!checks_every_record(warnings)) {
        // "PATH:LINE:COLUMN: warning: INDEX   a:... [-Wbeyond-triangle]" for
        // each record reported, its line and column counted only then.
        // The default run's words are constants.
        const bool beyond = warnings.enabled[WARNING_BEYOND_TRIANGLE];
        if (beyond && !warnings.error[WARNING_BEYOND_TRIANGLE] && !messages.color) {
            return read_table(scanner, path, input, storage.table,
                              [&](std::size_t batch_index, std::int64_t index, const record& r) {
                                  append_warning(messages, input_name, record_line(scanner, batch_index),
                                                 record_column(scanner, batch_index), index, r);
                              });
        }
        return read_table(scanner, path, input, storage.table,
                          [&](std::size_t batch_index, std::int64_t index, const record& r) {
                              if (beyond)
                                  warn(WARNING_BEYOND_TRIANGLE, batch_index, index, r);
                          });
    }
    first_places& first = storage.first;
    for (auto& row : first)
        row.fill({0, 0});
    return read_table_checked(
        scanner, path, input, storage.table,
        [&](std::size_t batch_index, std::int64_t index, const record& r, bool reported) {
            if (reported) {
                if (warnings.enabled[WARNING_BEYOND_TRIANGLE])
                    warn(WARNING_BEYOND_TRIANGLE, batch_index, index, r);
                return;
            }
            if (!tableau2c_in_triangle(r.a, r.b)) {
                // Beyond the triangle with x and y zero, or on its near side.
                const bool near_side = std::int64_t{r.a} + r.b <= 128;
                if (near_side && warnings.enabled[WARNING_NO_CELL])
                    warn(WARNING_NO_CELL, batch_index, index, r);
                return;
            }
            key_place& place = first[static_cast<std::size_t>(tableau2c_row(r.a, r.b))]
                                    [static_cast<std::size_t>(tableau2c_column(r.a, r.b))];
            if (place.line == 0) {
                if (warnings.enabled[WARNING_DUPLICATE_KEY])
                    place = {record_line(scanner, batch_index), record_column(scanner, batch_index)};
            } else {
                warn(WARNING_DUPLICATE_KEY, batch_index, index, r);
                append_first_set_note(messages, input_name, place.line, place.column);
            }
            if (r.y == FILL_VALUE && warnings.enabled[WARNING_FILL_VALUE])
                warn(WARNING_FILL_VALUE, batch_index, index, r);
        });
}

// The declaration's form of the options.
declaration_form form_of(const generator_options& options)
{
    return {.cplusplus = options.format == FORMAT_CPLUSPLUS,
            .is_static = options.is_static,
            .name = options.name,
            .name_space = options.name_space,
            .header_path = options.header != nullptr ? std::string_view{options.header} : std::string_view{},
            .input_path = options.input};
}

// Finds OUTPUT and the header, and takes their locks in one order for
// every run, so that two runs naming the two files in either role cannot
// each hold the lock the other waits for.  The order is that of the paths'
// text: the files' identities change at every replacement, and two runs
// that read them at different moments would order them differently.  (One
// file under two names is refused before.)  Returns OUTPUT's error and
// sets header_failure to the header's.
int find_outputs(generator_storage& storage, const generator_options& options, int input,
                 const standard_descriptors& standard, int& header_failure)
{
    header_failure = 0;
    if (options.header == nullptr)
        return find_generator_output(storage.output, options.output, input, standard);
    const bool header_first = std::strcmp(options.header, options.output) < 0;
    if (header_first)
        header_failure = find_generator_output(storage.header, options.header, input, standard);
    const int output_failure = find_generator_output(storage.output, options.output, input, standard);
    if (!header_first)
        header_failure = find_generator_output(storage.header, options.header, input, standard);
    return output_failure;
}

// Whether OUTPUT and the header name one file.  Another run may replace
// either file between the two looks, and a file it removes may give its
// identity to the next one made: OUTPUT is looked at again after the
// header, and only an identity that held throughout counts.
bool one_file_under_both_names(const generator_options& options)
{
    file_status output;
    file_status header;
    file_status output_again;
    return path_status(options.output, output) == 0 && path_status(options.header, header) == 0 &&
           path_status(options.output, output_again) == 0 && output.kind == FILE_REGULAR &&
           same_file(output.identity, header.identity) && same_file(output.identity, output_again.identity);
}

// The exit status of a run of the options, on the given code path.
int generate(const generator_options& options, const standard_descriptors& standard, generator_storage& storage,
             const path_operations& path, bool color)
{
    const char* const input_path = options.input;
    const char* const output_path = options.output;
    message_buffer& messages = storage.messages;
    record_scanner& scanner = storage.scanner;
    // One file under two names would be locked twice, and the second lock
    // wait for the first.
    if (options.header != nullptr && !options.check && one_file_under_both_names(options)) {
        append_usage_fault(messages, USAGE_HEADER_IS_OUTPUT, options.header);
        return 2;
    }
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
    // met is told after the input's messages.  --check has no OUTPUT.
    int header_failure = 0;
    const int output_failure =
        options.check ? 0 : find_outputs(storage, options, input.descriptor, standard, header_failure);
    // A faulty input leaves OUTPUT exactly as it was, and writes nothing
    // to "-".
    // Where a fault's line can be read again, taken before the input is.
    const source_input source = source_input_of(input.descriptor);
    run_warnings& warnings = warnings_of_run;
    start_warnings(warnings, options, color);
    messages.color = color;
    const input_fault fault = read_with_warnings(storage, path, input.descriptor, input_path, warnings);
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
    if (warnings.failed)
        return 1;
    if (options.check) {
        flush_messages(messages);
        return messages.failed ? 1 : 0;
    }
    if (output_failure != 0) {
        append_system_error(messages, output_path, output_failure);
        return 1;
    }
    if (storage.output.is_input) {
        append_file_error(messages, output_path, SAME_FILE_AS_INPUT);
        return 1;
    }
    if (header_failure != 0) {
        append_system_error(messages, options.header, header_failure);
        return 1;
    }
    if (options.header != nullptr && storage.header.is_input) {
        append_file_error(messages, options.header, SAME_FILE_AS_INPUT);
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
    table_text_memory& memory = storage.output_text;
    std::string_view text = write_initializer(storage.table, ENDING_NEWLINE, memory.text);
    const declaration_form form = form_of(options);
    if (options.format != FORMAT_INITIALIZER)
        text = write_declaration(form, text, memory.declaration);
    // Both texts made before either file is touched; the header first, so
    // that OUTPUT, which the build waits for, comes last.
    if (options.header != nullptr) {
        const std::string_view header = write_declaration_header(form, memory.header);
        if (const int failure = put_generator_output(storage.header, header, memory.compared); failure != 0) {
            append_system_error(messages, options.header, failure);
            return 1;
        }
    }
    if (const int failure = put_generator_output(storage.output, text, memory.compared); failure != 0) {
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

// Whether the messages are coloured: always, or under auto where standard
// error is a terminal that shows the sequences, TERM is not "dumb" and
// NO_COLOR is unset or empty.  A console is asked to show them under
// always too.
bool colours_messages(color_choice choice, const standard_descriptors& standard)
{
    if (choice == COLOR_NEVER || !standard.open[STANDARD_ERROR])
        return choice == COLOR_ALWAYS;
    const bool terminal = colour_terminal(STANDARD_ERROR);
    if (choice == COLOR_ALWAYS)
        return true;
    const char* const term = std::getenv("TERM");
    const char* const no_color = std::getenv("NO_COLOR");
    return terminal && (term == nullptr || std::strcmp(term, "dumb") != 0) &&
           (no_color == nullptr || no_color[0] == '\0');
}

} // namespace

int program_main(int argc, char** argv)
{
    // Before anything is opened: no file of the run takes 0, 1 or 2.
    const standard_descriptors standard = claim_standard_descriptors();

    // The run's one storage: every message goes to standard error through
    // its buffer, and the table, the scanner and OUTPUT's names are there.
    static generator_storage storage;
    message_buffer& messages = storage.messages;
    // The code path, chosen once for the whole run.
    const path_operations path = operations_of_path(fastest_code_path());
    message_buffer_start(messages, standard.open[STANDARD_ERROR] ? STANDARD_ERROR : -1, path.record_fields);
    generator_options& options = run_options;
    std::string_view argument;
    if (const usage_fault fault = read_options(argc, argv, options, argument); fault != USAGE_RIGHT) {
        append_usage_fault(messages, fault, argument);
        flush_messages(messages);
        return 2;
    }
    // "--help" and "--version" stand alone.
    if (options.help) {
        const bool printed =
            print_to(standard, STANDARD_OUTPUT, GENERATOR_USAGE) && print_to(standard, STANDARD_OUTPUT, GENERATOR_HELP);
        return printed && close_descriptor(STANDARD_OUTPUT) == 0 ? 0 : 1;
    }
    if (options.version)
        return print_to(standard, STANDARD_OUTPUT, GENERATOR_VERSION) && close_descriptor(STANDARD_OUTPUT) == 0 ? 0 : 1;
    const bool color = colours_messages(options.color, standard);
    return end_program(messages, standard, generate(options, standard, storage, path, color));
}
