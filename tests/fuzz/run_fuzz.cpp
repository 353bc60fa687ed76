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

namespace {

// What print_diagnostic and write_initializer write on path for the records
// (their values all 32-bit: the reference reads no others), or "" when the
// processor lacks the path.
std::string formatted_on(decimal_path path, const std::vector<std::array<std::int64_t, 4>>& records,
                         bool with_table)
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    if (stream == nullptr)
        std::abort();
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
        write_initializer(stream, table, memory, path);
    }
    std::fclose(stream);
    std::string formatted(text, size);
    std::free(text);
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
    std::FILE* input = fmemopen(text.data(), text.size(), "r");
    // The longest output, every value eleven bytes, is under 100,000 bytes;
    // the zero after it ends the text, which holds no zero byte.
    static std::array<char, 1 << 17> output_text;
    output_text.fill(0);
    std::FILE* output = fmemopen(output_text.data(), output_text.size(), "w+");
    char* message_text = nullptr;
    std::size_t message_size = 0;
    std::FILE* messages = open_memstream(&message_text, &message_size);
    if (input == nullptr || output == nullptr || messages == nullptr)
        std::abort();

    const int status = convert_table(input, output, messages);
    std::fclose(messages);
    const std::string produced_messages(message_text, message_size);
    std::free(message_text);
    const std::string produced_output(output_text.data(), std::strlen(output_text.data()));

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
