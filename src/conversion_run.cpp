#include "conversion_run.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "initializer_writer.h"
#include "packed_table.h"
#include "record_scanner.h"
#include "run_files.h"

namespace {

char* append_text(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Twenty bytes hold any 64-bit value with its sign.  The 32-bit fields
// have a conversion of their own, which is faster.
char* append_number(char* out, std::int64_t value)
{
    return std::to_chars(out, out + 20, value).ptr;
}

char* append_number(char* out, std::int32_t value)
{
    return std::to_chars(out, out + 11, value).ptr;
}

// Diagnostic lines are gathered here and handed to the stream a buffer at
// a time: a stream call for each line would cost more than its formatting.
struct diagnostic_lines {
    std::FILE* messages;
    std::size_t used;
    std::array<char, 1 << 14> text;
};

void flush_diagnostics(diagnostic_lines& lines)
{
    std::fwrite(lines.text.data(), 1, lines.used, lines.messages);
    lines.used = 0;
}

// The longest line: 20 bytes of index, four values of 11 bytes, 22 bytes of
// text.
constexpr std::size_t LONGEST_DIAGNOSTIC = 20 + 4 * 11 + 22;

// The line "%d   a:%d, b:%d, x:%d, y:%d\n" with the index and the record.
void print_diagnostic(diagnostic_lines& lines, std::int64_t record_index, const record& r)
{
    if (lines.text.size() - lines.used < LONGEST_DIAGNOSTIC)
        flush_diagnostics(lines);
    char* const start = lines.text.data() + lines.used;
    char* end = append_number(start, record_index);
    end = append_text(end, "   a:");
    end = append_number(end, r.a);
    end = append_text(end, ", b:");
    end = append_number(end, r.b);
    end = append_text(end, ", x:");
    end = append_number(end, r.x);
    end = append_text(end, ", y:");
    end = append_number(end, r.y);
    end = append_text(end, "\n");
    lines.used += static_cast<std::size_t>(end - start);
}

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

// Reads every record into the table.  False after a fault, which has been
// reported.
bool read_table(std::FILE* input, packed_table& table, std::FILE* messages)
{
    // The scanner and its 128 KiB buffer have static storage, as the table
    // has: the program allocates nothing, and runs under a small stack
    // limit.
    static record_scanner scanner;
    record_scanner_start(scanner, input);
    diagnostic_lines lines;
    lines.messages = messages;
    lines.used = 0;
    // Kept in 64 bits: an input of more than 2^31 records is allowed.
    std::int64_t record_index = 0;
    record current;
    scan_status status;
    while ((status = read_record(scanner, current)) == SCAN_RECORD) {
        // The exact sum: a 32-bit one would wrap for keys far outside.
        if (std::int64_t{current.a} + current.b > 128) {
            if (current.x != 0 || current.y != 0)
                print_diagnostic(lines, record_index, current);
        } else {
            packed_table_put(table, current.a, current.b, current.y);
        }
        ++record_index;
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
    static packed_table table;
    packed_table_fill(table);
    const bool complete = read_table(input, table, messages);
    // Nothing was written to the input, so closing it cannot lose data.
    std::fclose(input);
    if (!complete) {
        // A partial table must never pass for a good one: the output,
        // emptied when it was opened, stays empty.
        close_output(output, false);
        std::fputs("erreur", messages);
        return 1;
    }

    write_initializer(output, table);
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
