#include "conversion_run.h"

#include <array>
#include <bit>
#include <cstdint>

#include "diagnostic_lines.h"
#include "initializer_writer.h"
#include "packed_table.h"
#include "record_scanner.h"
#include "run_files.h"
#include "table_stores.h"

namespace {

void print_fault(std::FILE* messages, const record_scanner& scanner)
{
    std::array<char, FAULT_TEXT_BYTES> text;
    const std::size_t length = describe_fault(scanner, text);
    if (scanner.fault == FAULT_READ_ERROR)
        std::fprintf(messages, "tableau.txt: %.*s\n", static_cast<int>(length), text.data());
    else
        std::fprintf(messages, "tableau.txt:%lld: %.*s\n", static_cast<long long>(scanner.fault_line),
                     static_cast<int>(length), text.data());
}

// Reads every record into the table, on the given path.  False after a
// fault, which has been reported.
bool read_table(record_scanner& scanner, std::FILE* input, code_path path, packed_table& table, std::FILE* messages)
{
    record_scanner_start(scanner, input, path);
    static diagnostic_lines lines;
    diagnostic_lines_start(lines, messages);
    // Kept in 64 bits: an input of more than 2^31 records is allowed.
    std::int64_t record_index = 0;
    const record* records;
    std::size_t count;
    scan_status status;
    while ((status = read_records(scanner, records, count)) == SCAN_RECORD) {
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
    flush_diagnostics(lines);
    if (status == SCAN_FAULT) {
        print_fault(messages, scanner);
        return false;
    }
    return true;
}

} // namespace

int convert_table(std::FILE* input, std::FILE* output, std::FILE* messages)
{
    // The table and the scanner with its 128 KiB buffer have static
    // storage, as the diagnostic lines with theirs (read_table) have: the
    // program allocates nothing, and runs under a small stack limit.
    static packed_table table;
    packed_table_fill(table);
    static record_scanner scanner;
    // Chosen once, for the whole run.
    const bool complete = read_table(scanner, input, fastest_code_path(), table, messages);
    // Nothing was written to the input, so closing it cannot lose data.
    std::fclose(input);
    if (!complete) {
        // A partial table must never pass for a good one: the output,
        // emptied when it was opened, stays empty.
        close_output(output, false);
        std::fputs("erreur", messages);
        return 1;
    }

    // The text is formatted in the first pages of the scanner's buffer, done
    // with now: the fills of the input have touched them already, and a
    // page's first touch costs a page fault, dear on a virtual machine.
    static_assert(INITIALIZER_TEXT_BYTES <= SCAN_START_FILL_BYTES);
    write_initializer(output, table,
                      initializer_text(reinterpret_cast<char*>(scanner.buffer.data()), INITIALIZER_TEXT_BYTES));
    // A full disk shows only when the buffered text reaches the file.
    const bool written = std::fflush(output) == 0 && std::ferror(output) == 0;
    // Left empty unless the whole table reached it.
    const bool closed = close_output(output, written);
    if (!written || !closed) {
        std::fputs("erreur2", messages);
        return 1;
    }
    return 0;
}
