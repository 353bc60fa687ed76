// libFuzzer target: the record scanner against the plain reference, on
// every input: the same records, and the same fault at the same line and
// column in the same words, its line held as the text has it.  Half the
// inputs, by their second byte, are read as the generator reads them, each
// record's line and column asked for and checked.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "messages/messages.h"
#include "scanner/record_scanner.h"
#include "reference.h"
#include "text_descriptor.h"
#include "vector/code_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One input in eight, by its first byte, is moved to end just past the
    // first fill's edge, so that refills meet every part of the format;
    // not more, as the padding slows each run down.
    std::string text;
    if (size > 0 && data[0] % 8 == 1)
        text.assign(SCAN_START_FILL_BYTES - data[0], data[0] % 16 == 1 ? ' ' : '\n');
    text.append(reinterpret_cast<const char*>(data), size);

    static record_scanner scanner;
    const int input = test_files::descriptor_holding(text);
    const bool asking_lines = size > 1 && data[1] % 2 == 1;
    record_scanner_start(scanner, input, operations_of_path(fastest_code_path()).scanner);
    const reference::outcome expected = reference::scan(text);

    std::size_t index = 0;
    const record* records;
    std::size_t count;
    scan_status status;
    while ((status = read_batch(scanner, records, count)) == SCAN_RECORD) {
        for (std::size_t i = 0; i < count; ++i, ++index) {
            const record& r = records[i];
            if (index == expected.records.size() ||
                expected.records[index] != std::array<std::int64_t, 4>{r.a, r.b, r.x, r.y})
                std::abort();
            if (asking_lines && (record_line(scanner, i) != expected.record_lines[index] ||
                                 record_column(scanner, i) != expected.record_columns[index]))
                std::abort();
        }
    }
    close(input);
    if (index != expected.records.size() || (status == SCAN_FAULT) != expected.faulted)
        std::abort();
    if (expected.faulted) {
        std::array<char, FAULT_TEXT_BYTES> words;
        const input_fault fault = scanner_fault(scanner);
        const std::size_t length = describe_fault(fault, words);
        if (fault.line != expected.fault_line || fault.column != expected.fault_column ||
            std::string(words.data(), length) != expected.message)
            std::abort();
        // A fault keeps its offset and byte, so that a regular file's line
        // can be read again there, its start dropped or not.
        if (expected.fault_offset == std::string::npos
                ? fault.offset != NO_FAULT_OFFSET
                : fault.offset != expected.fault_offset ||
                      fault.byte != static_cast<unsigned char>(text[expected.fault_offset]))
            std::abort();
        // The line shown is the text's own, up to the byte at fault, all of
        // it where the first fill held the input whole.
        held_line line;
        if (fault_held_line(scanner, fault, line)) {
            if (expected.fault_offset == std::string::npos || line.at > expected.fault_offset ||
                text.compare(expected.fault_offset - line.at, line.length,
                             reinterpret_cast<const char*>(line.text), line.length) != 0)
                std::abort();
            if (text.size() < SCAN_START_FILL_BYTES && !(line.from_line_start && line.to_line_end))
                std::abort();
        } else if (expected.fault_offset != std::string::npos && text.size() < SCAN_START_FILL_BYTES) {
            std::abort();
        }
    }
    return 0;
}
