// libFuzzer target: the whole conversion on an in-memory input, checked
// against the plain reference: the exit status, every message, and the
// exact text of the output (the table after a complete run, nothing after a
// fault).  The run formats on the fastest path; the diagnostic lines and the
// table of the input's records are then formatted again on every path this
// processor runs, and checked against the reference too.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "conversion_run.h"
#include "diagnostic_lines.h"
#include "initializer_writer.h"
#include "packed_table.h"
#include "reference.h"
#include "text_descriptor.h"

namespace {

// What print_diagnostic and write_initializer write on path for the records
// (their values all 32-bit: the reference reads no others), or "" when the
// processor lacks the path.
std::string formatted_on(decimal_path path, const std::vector<std::array<std::int64_t, 4>>& records,
                         bool with_table)
{
    const int stream = test_files::empty_descriptor();
    static diagnostic_lines lines;
    diagnostic_lines_start(lines, stream, path);
    static packed_table table;
    packed_table_fill(table);
    for (std::size_t index = 0; index < records.size(); ++index) {
        const record r = {static_cast<std::int32_t>(records[index][0]), static_cast<std::int32_t>(records[index][1]),
                          static_cast<std::int32_t>(records[index][2]), static_cast<std::int32_t>(records[index][3])};
        // As the run does: beyond the triangle a line when x or y is not
        // zero; else the cell, if the key has one.
        if (std::int64_t{r.a} + r.b > 128) {
            if (r.x != 0 || r.y != 0)
                print_diagnostic(lines, static_cast<std::int64_t>(index), r);
        } else {
            packed_table_put(table, r.a, r.b, r.y);
        }
    }
    flush_diagnostics(lines);
    if (with_table) {
        static std::array<char, INITIALIZER_TEXT_BYTES> memory;
        if (!write_initializer(stream, table, memory, path))
            std::abort();
    }
    if (lines.failed)
        std::abort();
    std::string formatted = test_files::text_of(stream);
    close(stream);
    return formatted;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!decimal_path_supported(DECIMAL_PATH_AVX512))
        std::fputs("run_fuzz: SKIPPED for the AVX-512 formatter: this processor lacks it\n", stderr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // convert_table closes input and output; duplicates keep the files.
    const int input = test_files::descriptor_holding(text);
    const int output = test_files::empty_descriptor();
    const int output_copy = dup(output);
    const int message_file = test_files::empty_descriptor();
    if (output_copy < 0)
        std::abort();
    static diagnostic_lines messages;
    diagnostic_lines_start(messages, message_file);

    const int status = convert_table(input, output, messages);
    flush_diagnostics(messages);
    if (messages.failed)
        std::abort();
    const std::string produced_messages = test_files::text_of(message_file);
    const std::string produced_output = test_files::text_of(output_copy);
    close(message_file);
    close(output_copy);

    const reference::outcome expected = reference::scan(text);
    std::string expected_messages = reference::diagnostics(expected.records);
    if (expected.faulted) {
        expected_messages +=
            "tableau.txt:" + std::to_string(expected.fault_line) + ": " + expected.message + "\nerreur";
        if (status != 1 || !produced_output.empty())
            std::abort();
    } else if (status != 0 || produced_output != reference::initializer(reference::fill(expected.records))) {
        std::abort();
    }
    if (produced_messages != expected_messages)
        std::abort();

    std::string expected_formatted = reference::diagnostics(expected.records);
    if (!expected.faulted)
        expected_formatted += reference::initializer(reference::fill(expected.records));
    for (const decimal_path path : {DECIMAL_PATH_SCALAR, DECIMAL_PATH_AVX512})
        if (decimal_path_supported(path) && formatted_on(path, expected.records, !expected.faulted) != expected_formatted)
            std::abort();
    return 0;
}
