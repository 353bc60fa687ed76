#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "ground/record.h"
#include "scanner/record_scanner.h"
#include "table/packed_table.h"
#include "vector/code_path.h"

// The conversion both programs run: the records of the input into the
// table.  Each program reports in its own form
// (README: "Messages and exit status", and "Use from builds") what
// read_table hands it: each record beyond the key triangle whose x or y
// is not zero, and the fault of the input.

// Fills the table and reads every record of the descriptor input into it
// (left open), in file order, with the path's operations (the program's
// entry chooses the path once, for the whole run): each batch is stored,
// then handed to batch(records, count, first_index, reported), reported
// holding bit i for each of records[i] that needs a diagnostic line.
// Returns the fault that stopped the input (FAULT_NONE after its end); the
// records before it are stored.
template <typename batch_handler>
input_fault read_table_batches(record_scanner& scanner, const path_operations& path, int input, packed_table& table,
                               batch_handler batch)
{
    packed_table_fill(table);
    record_scanner_start(scanner, input, path.scanner);
    const record_stores_function stores = path.store_records;
    // Kept in 64 bits: an input of more than 2^31 records is allowed.
    std::int64_t record_index = 0;
    const record* records;
    std::size_t count;
    scan_status status;
    while ((status = read_batch(scanner, records, count)) == SCAN_RECORD) {
        // The batch's stores first, then its reports in order: the stores
        // print nothing, so the output is that of one record at a time.
        batch(records, count, record_index, stores(table, records, count));
        record_index += static_cast<std::int64_t>(count);
    }
    return status == SCAN_FAULT ? scanner_fault(scanner) : NO_INPUT_FAULT;
}

// The read of both programs: each record the table reports goes to
// report(batch_index, record_index, record), in file order; batch_index is
// its place in the scanner's last batch (for record_line and
// record_column).
template <typename record_report>
input_fault read_table(record_scanner& scanner, const path_operations& path, int input, packed_table& table,
                       record_report report)
{
    return read_table_batches(scanner, path, input, table,
                              [&](const record* records, std::size_t, std::int64_t first, std::uint64_t reported) {
                                  while (reported != 0) {
                                      const int i = std::countr_zero(reported);
                                      report(static_cast<std::size_t>(i), first + i, records[i]);
                                      reported &= reported - 1;
                                  }
                              });
}

// The same, for a run that checks every record: each(batch_index,
// record_index, record, reported) for every record in order, reported
// where read_table would report it.  Slower than read_table, which looks
// at the reported records alone.
template <typename record_check>
input_fault read_table_checked(record_scanner& scanner, const path_operations& path, int input, packed_table& table,
                               record_check each)
{
    return read_table_batches(
        scanner, path, input, table,
        [&](const record* records, std::size_t count, std::int64_t first, std::uint64_t reported) {
            for (std::size_t i = 0; i < count; ++i)
                each(i, first + static_cast<std::int64_t>(i), records[i], (reported >> i & 1) != 0);
        });
}
