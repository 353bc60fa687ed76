/*
 * Formats what follows a read: a fault as one line of the messages, or the table's text at the
 * front of the scanner's buffer, whose remaining bytes are lent out.
 */
#include "conversion/read_table.h"

#include <array>
#include <cstdint>

#include "table/decimal_text.h"

void append_input_fault(message_buffer& messages, std::string_view path, const input_fault& fault,
                       std::string_view separator)
{
    append_message(messages, path);
    if (fault.kind != FAULT_READ_ERROR) {
        std::array<char, DECIMAL_INT64_BYTES> number;
        const char* const end = append_decimal(number.data(), fault.line);
        append_message(messages, ":");
        append_message(messages, {number.data(), static_cast<std::size_t>(end - number.data())});
    }
    std::array<char, FAULT_TEXT_BYTES> text;
    const std::size_t length = describe_fault(fault, text);
    append_message(messages, separator);
    append_message(messages, {text.data(), length});
    append_message(messages, "\n");
}

std::string_view table_text(record_scanner& scanner, const packed_table& table, initializer_ending ending)
{
    // Strictly less, so the span that memory_beside_table_text returns is not empty.
    static_assert(INITIALIZER_LONGEST_BYTES < SCAN_BUFFER_BYTES);
    char* const text = reinterpret_cast<char*>(scanner.buffer.data());
    return {text, format_initializer(table, whole_initializer_text(text, INITIALIZER_LONGEST_BYTES), ending)};
}

std::span<unsigned char> memory_beside_table_text(record_scanner& scanner)
{
    // The offset is the longest text's size, not the current one's, so the span is the same for
    // every table and can be taken before or after the text is formatted.
    return {scanner.buffer.data() + INITIALIZER_LONGEST_BYTES, SCAN_BUFFER_BYTES - INITIALIZER_LONGEST_BYTES};
}
