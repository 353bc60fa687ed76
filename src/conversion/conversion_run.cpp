#include "conversion/conversion_run.h"

#include <unistd.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>

#include "table/initializer_writer.h"
#include "table/packed_table.h"
#include "scanner/record_scanner.h"
#include "converter/run_files.h"

namespace {

void print_fault(diagnostic_lines& messages, const record_scanner& scanner)
{
    std::array<char, FAULT_TEXT_BYTES> text;
    const std::size_t length = describe_fault(scanner, text);
    // The name, a 64-bit line number and the fault's words.
    std::array<char, FAULT_TEXT_BYTES + 48> line;
    const int line_length =
        scanner.fault == FAULT_READ_ERROR
            ? std::snprintf(line.data(), line.size(), "tableau.txt: %.*s\n", static_cast<int>(length), text.data())
            : std::snprintf(line.data(), line.size(), "tableau.txt:%lld: %.*s\n",
                            static_cast<long long>(scanner.fault_line), static_cast<int>(length), text.data());
    if (line_length > 0)
        print_message(messages, {line.data(), static_cast<std::size_t>(line_length)});
}

// Reads every record into the table, on the given path.  False after a
// fault, which has been reported.
bool read_table(record_scanner& scanner, int input, code_path path, packed_table& table, diagnostic_lines& lines)
{
    record_scanner_start(scanner, input, path);
    // Kept in 64 bits: an input of more than 2^31 records is allowed.
    std::int64_t record_index = 0;
    const record* records;
    std::size_t count;
    scan_status status;
    while ((status = read_record(scanner, records, count)) == SCAN_RECORD) {
        // The batch's stores first, then its lines in order: the stores
        // print nothing, so the output is that of one record at a time.
        std::uint64_t diagnostics = store_records(table, records, count);
        while (diagnostics != 0) {
            const int i = std::countr_zero(diagnostics);
            print_diagnostic(lines, record_index + i, records[i]);
            diagnostics &= diagnostics - 1;
        }
        record_index += static_cast<std::int64_t>(count);
    }
    if (status == SCAN_FAULT) {
        print_fault(lines, scanner);
        return false;
    }
    return true;
}

} // namespace

int convert_table(int input, converter_output& output, diagnostic_lines& messages)
{
    // The table and the scanner with its 128 KiB buffer have static
    // storage, as the caller's diagnostic lines with theirs have: the
    // program allocates nothing, and runs under a small stack limit.
    static packed_table table;
    packed_table_fill(table);
    static record_scanner scanner;
    // Chosen once, for the whole run.
    const bool complete = read_table(scanner, input, fastest_code_path(), table, messages);
    // Nothing was written to the input, so closing it cannot lose data.
    close(input);
    if (!complete) {
        // A partial table must never pass for a good one: the output is
        // closed empty.
        close_output(output, false);
        print_message(messages, "erreur");
        return 1;
    }
    // What the user is told comes before a table that may take a while to
    // reach its reader (a FIFO); a short run writes its messages in one go
    // all the same.
    flush_diagnostics(messages);

    // From the table's first byte to the close, a stop signal waits.
    hold_output(output);
    // The text is formatted in the first pages of the scanner's buffer, done
    // with now: the fills of the input have touched them already, and a
    // page's first touch costs a page fault.
    static_assert(INITIALIZER_TEXT_BYTES <= SCAN_START_FILL_BYTES);
    const bool written =
        write_initializer(output.descriptor, table,
                          initializer_text(reinterpret_cast<char*>(scanner.buffer.data()), INITIALIZER_TEXT_BYTES),
                          ENDING_BACKSPACE);
    // Left empty unless the whole table reached it.
    const bool closed = close_output(output, written);
    if (!written || !closed) {
        print_message(messages, "erreur2");
        return 1;
    }
    return 0;
}
