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

// What is wrong with the generator's command line.
enum usage_fault {
    USAGE_RIGHT,
    USAGE_UNKNOWN_OPTION,       // the argument
    USAGE_UNEXPECTED_ARGUMENT,  // the argument
    USAGE_MISSING_OUTPUT,
    USAGE_MISSING_INPUT_AND_OUTPUT,
};

// "tableau2c-generate: REASON 'ARGUMENT'\n" (the argument where there is
// one), then the way to the help.
void append_usage_fault(message_buffer& messages, usage_fault fault, std::string_view argument);

// The generator's --help, after its usage line, and --version.
extern const std::string_view GENERATOR_USAGE;
extern const std::string_view GENERATOR_HELP;
extern const std::string_view GENERATOR_VERSION;
