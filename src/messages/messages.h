#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "messages/message_buffer.h"
#include "scanner/record_scanner.h"
#include "messages/diagnostic_line.h"

// Every word the user sees, in both programs' forms, and how each message
// is put together.  A message is reworded here alone (and in the tests'
// reference reader); the scanner hands its fault as a value, the programs
// say which message, and the vector formatter takes the diagnostic line's
// labels as data.

// The converter's, on standard output: the greeting, first on every run,
// and the failure words, each with no line end after it.
inline constexpr std::string_view GREETING = "bonjour\n";
inline constexpr std::string_view INPUT_FAILURE = "erreur";
inline constexpr std::string_view OUTPUT_FAILURE = "erreur2";

// The diagnostic line's words are in diagnostic_line.h, which the vector
// paths include too.

// The word of a warning, "PATH:LINE:COLUMN: warning: " before the
// diagnostic line.
inline constexpr std::string_view WARNING_WORD = ": warning: ";

// The end of a default warning, that of a record beyond the key triangle,
// in place of the line's line end: its name.
inline constexpr std::string_view DEFAULT_WARNING_END = " [-Wbeyond-triangle]\n";

// The fault in words, such as "expected a number, found ','", without
// place or line end.  Returns the length written into text.
inline constexpr std::size_t FAULT_TEXT_BYTES = 64;
std::size_t describe_fault(const input_fault& fault, std::array<char, FAULT_TEXT_BYTES>& text);

// The converter's fault, "NAME:LINE: MESSAGE\n" ("NAME: read error\n" for
// a read error, which has no line); name is the input's.
void append_converter_fault(message_buffer& messages, std::string_view name, const input_fault& fault);

// The generator's fault, "PATH:LINE:COLUMN: error: MESSAGE\n", then the
// line and the caret under its byte (source_excerpt.h) where line is not
// null.
void append_generator_fault(message_buffer& messages, std::string_view path, const input_fault& fault,
                            const held_line* line);

// The generator's own messages begin with its name.
inline constexpr std::string_view GENERATOR_PREFIX = "tableau2c-generate: ";

// "tableau2c-generate: PATH: REASON\n", a file the generator refused.
void append_file_error(message_buffer& messages, std::string_view path, std::string_view reason);

// The same with the system's words for error.
void append_system_error(message_buffer& messages, std::string_view path, int error);

// OUTPUT names the file INPUT is.
inline constexpr std::string_view SAME_FILE_AS_INPUT = "the same file as the input";

// What is wrong with the generator's command line; "the argument" where
// the message names one.
enum usage_fault {
    USAGE_RIGHT,
    USAGE_UNKNOWN_OPTION,       // the argument
    USAGE_UNEXPECTED_ARGUMENT,  // the argument
    USAGE_MISSING_OUTPUT,
    USAGE_MISSING_INPUT_AND_OUTPUT,
    USAGE_MISSING_INPUT,
    USAGE_MISSING_VALUE,        // the option
    USAGE_UNKNOWN_FORMAT,       // the value
    USAGE_UNKNOWN_COLOR,        // the value
    USAGE_NOT_IDENTIFIER,       // the value
    USAGE_KEYWORD,              // the value
    USAGE_NAME_TOO_LONG,        // the value
    USAGE_EMPTY_PATH,
    USAGE_NEEDS_FORMAT_C,       // the option
    USAGE_NAMESPACE_NEEDS_CPLUSPLUS,
    USAGE_STATIC_WITH_HEADER,
    USAGE_CHECK_WITH_OUTPUT,    // the argument
    USAGE_CHECK_WITH_HEADER,
    USAGE_HEADER_IS_OUTPUT,
    USAGE_HEADER_IS_INPUT,
    USAGE_HEADER_AND_OUTPUT_STANDARD,
};

// "tableau2c-generate: REASON\n", the reason naming the argument where it
// does, then the way to the help.
void append_usage_fault(message_buffer& messages, usage_fault fault, std::string_view argument);

// The generator's warnings, each named in brackets after its message,
// "[-WNAME]", or "[-Werror=NAME]" when made an error.
enum warning_kind {
    WARNING_BEYOND_TRIANGLE, // a record beyond the key triangle with x or y not zero
    WARNING_DUPLICATE_KEY,   // a key set again
    WARNING_NO_CELL,         // a + b <= 128 but a or b below 1: dropped
    WARNING_FILL_VALUE,      // a stored y that cannot be told from an unset cell
    WARNING_KINDS,
};
inline constexpr std::array<std::string_view, WARNING_KINDS> WARNING_NAMES = {"beyond-triangle", "duplicate-key",
                                                                              "no-cell", "fill-value"};

// A warning's words (message_buffer.h): "PATH:LINE:COLUMN: warning: LINE
// [-WNAME]", or "error:" and "[-Werror=NAME]" for one made an error, in
// GCC's colours where color is.
void make_warning_words(warning_words& words, warning_kind kind, bool error, bool color);

// "PATH:LINE:COLUMN: note: first set here\n", the first place of a key set
// again.  The generator's notes and faults take the buffer's colours.
void append_first_set_note(message_buffer& messages, std::string_view path, std::int64_t line, std::int64_t column);

// The generator's --help, after its usage line, and --version.
extern const std::string_view GENERATOR_USAGE;
extern const std::string_view GENERATOR_HELP;
extern const std::string_view GENERATOR_VERSION;
