// libFuzzer target: every vector path of the record scanner against the
// plain reference, on every input: the same records with the same lines
// and columns, and the same fault at the same line and column in the same
// words.  Each path this
// build has and the processor runs is checked, and the kernel over the
// emulated layers at both widths, on any machine.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "emulated_layers.h"
#include "messages/messages.h"
#include "scanner/record_scanner.h"
#include "reference.h"
#include "text_descriptor.h"

namespace {

struct scanned {
    std::vector<std::array<std::int64_t, 4>> records;
    std::vector<std::int64_t> lines;
    std::vector<std::int64_t> columns;
    bool faulted;
    std::int64_t fault_line;
    std::int64_t fault_column;
    std::string message;
};

scanned scan(std::string& text, const code_way& way)
{
    static record_scanner scanner;
    const int input = test_files::descriptor_holding(text);
    scanner_start_on(scanner, input, way);
    scanned result{};
    scan_status status;
    const record* records;
    std::size_t count;
    while ((status = read_batch(scanner, records, count)) == SCAN_RECORD) {
        for (std::size_t i = 0; i < count; ++i) {
            result.records.push_back({records[i].a, records[i].b, records[i].x, records[i].y});
            result.lines.push_back(record_line(scanner, i));
            result.columns.push_back(record_column(scanner, i));
        }
    }
    close(input);
    result.faulted = status == SCAN_FAULT;
    if (result.faulted) {
        std::array<char, FAULT_TEXT_BYTES> words;
        const input_fault fault = scanner_fault(scanner);
        result.message.assign(words.data(), describe_fault(fault, words));
        result.fault_line = fault.line;
        result.fault_column = fault.column;
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The vector path reads only from sixteen bytes into the buffer and where
    // 65 bytes lie ahead: most inputs come after plain records, some near
    // the first fill's edge, some as they are.
    // The padding to the edge is rare, as it slows each run down.
    std::string text;
    const unsigned choice = size > 0 ? data[0] % 16 : 0;
    if (choice == 1)
        text.assign(SCAN_START_FILL_BYTES - 100 - data[0], data[0] % 32 == 1 ? ' ' : '\n');
    else if (choice != 0)
        for (unsigned i = 0; i < 2 * choice; ++i)
            text += "12 -345 +6 7890\n";
    text.append(reinterpret_cast<const char*>(data), size);

    const reference::outcome expected = reference::scan(text);
    for (const code_way& way : every_code_way()) {
        if (!code_way_supported(way))
            continue;
        const scanned s = scan(text, way);
        if (s.records != expected.records || s.faulted != expected.faulted)
            std::abort();
        for (std::size_t i = 0; i < s.lines.size(); ++i)
            if (s.lines[i] != expected.record_lines[i] || s.columns[i] != expected.record_columns[i])
                std::abort();
        if (expected.faulted && (s.fault_line != expected.fault_line || s.fault_column != expected.fault_column ||
                                 s.message != expected.message))
            std::abort();
    }
    return 0;
}
