// libFuzzer target: the whole conversion on an in-memory input, checked
// against the plain reference: the exit status, every message, and the
// exact text of the output (the table after a complete run, nothing after a
// fault).  The run reads on the fastest path this processor runs.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "conversion_run.h"
#include "reference.h"
#include "text_descriptor.h"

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
    return 0;
}
