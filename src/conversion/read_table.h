#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "conversion/message_buffer.h"
#include "scanner/code_path.h"
#include "scanner/record_scanner.h"
#include "table/initializer_writer.h"
#include "table/packed_table.h"
#include "table/vector_stores.h"

// The conversion both programs run: the records of the input into the
// table, and the table's text.  Each program reports in its own form
// (README: "Messages and exit status", and "Use from builds") what
// read_table hands it: each record beyond the key triangle whose x or y
// is not zero, and the fault of the input.

// Fills the table and reads every record of the descriptor input into it
// (left open), in file order, on the given path (the program's entry
// chooses it once, for the whole run).
// Each record the table reports goes to report(batch_index, record_index,
// record), in file order; batch_index is its place in the scanner's last
// batch (for record_line and record_column).  Returns the fault that stopped the input
// (FAULT_NONE after its end); the records before it are stored.
template <typename record_report>
input_fault read_table(record_scanner& scanner, code_path path, int input, packed_table& table, record_report report)
{
    packed_table_fill(table);
    record_scanner_start(scanner, input, path);
    const record_stores_function stores = record_stores_on_path(path);
    // Kept in 64 bits: an input of more than 2^31 records is allowed.
    std::int64_t record_index = 0;
    const record* records;
    std::size_t count;
    scan_status status;
    while ((status = read_batch(scanner, records, count)) == SCAN_RECORD) {
        // The batch's stores first, then its reports in order: the stores
        // print nothing, so the output is that of one record at a time.
        std::uint64_t reported = stores(table, records, count);
        while (reported != 0) {
            const int i = std::countr_zero(reported);
            report(static_cast<std::size_t>(i), record_index + i, records[i]);
            reported &= reported - 1;
        }
        record_index += static_cast<std::int64_t>(count);
    }
    return status == SCAN_FAULT ? scanner_fault(scanner) : input_fault{FAULT_NONE, 0, 0, NO_FAULT_OFFSET, 0, 0, 0};
}

// The fault in a line of its own, "PATH:LINE" (only "PATH" for a read
// error, which has no line), then separator (what a program puts between
// its place and its words) and the fault in words.
void append_input_fault(message_buffer& messages, std::string_view path, const input_fault& fault,
                       std::string_view separator);

// The table's text with the given ending, formatted in the scanner's
// buffer, which the input is done with: the reads have touched its first
// pages already.  Valid until the scanner is started again.
std::string_view table_text(record_scanner& scanner, const packed_table& table, initializer_ending ending);

// The rest of the scanner's buffer, after the longest text: memory the
// caller may use beside the text.
std::span<unsigned char> memory_beside_table_text(record_scanner& scanner);
