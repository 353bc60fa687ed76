#include "conversion/read_table.h"

#include <array>
#include <bit>
#include <cstdint>

#include "scanner/code_path.h"
#include "table/decimal_text.h"
#include "system/files.h"

namespace {

// "PATH:LINE", the place of a message.
void print_place(diagnostic_lines& messages, std::string_view path, std::int64_t line)
{
    std::array<char, DECIMAL_INT64_BYTES> number;
    const char* const end = append_decimal(number.data(), line);
    print_message(messages, path);
    print_message(messages, ":");
    print_message(messages, {number.data(), static_cast<std::size_t>(end - number.data())});
}

void print_fault(diagnostic_lines& messages, const record_scanner& scanner, std::string_view path,
                 message_style style)
{
    if (scanner.fault == FAULT_READ_ERROR && style == MESSAGES_COMPILER) {
        print_system_error(messages, path, scanner.read_error);
        return;
    }
    std::array<char, FAULT_TEXT_BYTES> text;
    const std::size_t length = describe_fault(scanner, text);
    if (scanner.fault == FAULT_READ_ERROR) {
        print_message(messages, path);
    } else {
        print_place(messages, path, scanner.fault_line);
        if (style == MESSAGES_COMPILER)
            print_message(messages, ": error");
    }
    print_message(messages, ": ");
    print_message(messages, {text.data(), length});
    print_message(messages, "\n");
}

} // namespace

bool read_table(record_scanner& scanner, int input, std::string_view path, message_style style,
                packed_table& table, diagnostic_lines& messages)
{
    packed_table_fill(table);
    // Chosen once, for the whole run.
    record_scanner_start(scanner, input, fastest_code_path());
    // Kept in 64 bits: an input of more than 2^31 records is allowed.
    std::int64_t record_index = 0;
    const record* records;
    std::size_t count;
    scan_status status;
    while ((status = read_record(scanner, records, count)) == SCAN_RECORD) {
        // The batch's stores first, then its messages in order: the stores
        // print nothing, so the output is that of one record at a time.
        std::uint64_t reported = store_records(table, records, count);
        while (reported != 0) {
            const int i = std::countr_zero(reported);
            // A line is counted only for a record that is warned of.
            if (style == MESSAGES_COMPILER)
                print_warning(messages, path, record_line(scanner, static_cast<std::size_t>(i)), record_index + i,
                              records[i]);
            else
                print_diagnostic(messages, record_index + i, records[i]);
            reported &= reported - 1;
        }
        record_index += static_cast<std::int64_t>(count);
    }
    if (status != SCAN_FAULT)
        return true;
    print_fault(messages, scanner, path, style);
    return false;
}

void print_file_error(diagnostic_lines& messages, std::string_view path, std::string_view reason)
{
    print_message(messages, COMPILER_STYLE_PROGRAM);
    print_message(messages, path);
    print_message(messages, ": ");
    print_message(messages, reason);
    print_message(messages, "\n");
}

void print_system_error(diagnostic_lines& messages, std::string_view path, int error)
{
    print_file_error(messages, path, system_error_text(error));
}

std::string_view table_text(record_scanner& scanner, const packed_table& table, initializer_ending ending)
{
    static_assert(INITIALIZER_LONGEST_BYTES < SCAN_BUFFER_BYTES);
    char* const text = reinterpret_cast<char*>(scanner.buffer.data());
    return {text, format_initializer(table, whole_initializer_text(text, INITIALIZER_LONGEST_BYTES), ending)};
}

std::span<unsigned char> memory_beside_table_text(record_scanner& scanner)
{
    return {scanner.buffer.data() + INITIALIZER_LONGEST_BYTES, SCAN_BUFFER_BYTES - INITIALIZER_LONGEST_BYTES};
}
