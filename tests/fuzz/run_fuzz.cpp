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
    return 0;
}
