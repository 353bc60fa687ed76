#pragma once

#include <span>
#include <string_view>

#include "conversion/diagnostic_lines.h"
#include "scanner/record_scanner.h"
#include "table/initializer_writer.h"
#include "table/packed_table.h"

// The conversion both programs run: the records of the input into the
// table, with a message for each record beyond the key triangle whose x or
// y is not zero and for a fault of the input, and the table's text.  The
// programs differ only in how their messages read (README: "Messages and
// exit status", and "Use from builds").

enum message_style {
    // tableau2c's: "INDEX   a:A, b:B, x:X, y:Y", "PATH:LINE: MESSAGE" and
    // "PATH: read error".
    MESSAGES_CONVERTER,
    // A compiler's, for build tools: "PATH:LINE: warning: INDEX   a:...",
    // "PATH:LINE: error: MESSAGE" and "tableau2c-generate: PATH: REASON".
    MESSAGES_COMPILER,
};

// Fills the table and reads every record of the descriptor input into it
// (left open), in file order, on the fastest path the processor runs; path
// names the input in the messages.  False after a fault of the input or a
// failed read, which has been reported; the records before it are stored.
bool read_table(record_scanner& scanner, int input, std::string_view path, message_style style,
                packed_table& table, diagnostic_lines& messages);

// How the compilers' style begins a message of the program's own.
inline constexpr char COMPILER_STYLE_PROGRAM[] = "tableau2c-generate: ";

// "tableau2c-generate: PATH: REASON", a file the program refused, in the
// compilers' style; print_system_error gives the system's reason.
void print_file_error(diagnostic_lines& messages, std::string_view path, std::string_view reason);
void print_system_error(diagnostic_lines& messages, std::string_view path, int error);

// The table's text with the given ending, formatted in the scanner's
// buffer, which the input is done with: the reads have touched its first
// pages already.  Valid until the scanner is started again.
std::string_view table_text(record_scanner& scanner, const packed_table& table, initializer_ending ending);

// The rest of the scanner's buffer, after the longest text: memory the
// caller may use beside the text.
std::span<unsigned char> memory_beside_table_text(record_scanner& scanner);
