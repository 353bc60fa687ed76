#include "messages/messages.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "ground/decimal_text.h"
#include "messages/source_excerpt.h"
#include "system/files.h"

namespace {

// "PATH:LINE", or "PATH" alone for a read error, which has no line.
char* append_place(char* out, const input_fault& fault)
{
    if (fault.kind == FAULT_READ_ERROR)
        return out;
    *out++ = ':';
    return append_decimal(out, fault.line);
}

// The fault's words after its place and separator, and the line end.
void append_fault_words(message_buffer& messages, std::string_view place, std::string_view separator,
                        const input_fault& fault)
{
    std::array<char, FAULT_TEXT_BYTES> text;
    const std::size_t length = describe_fault(fault, text);
    append_message(messages, place);
    append_message(messages, separator);
    append_message(messages, {text.data(), length});
    append_message(messages, "\n");
}

constexpr std::string_view usage_reason(usage_fault fault)
{
    switch (fault) {
    case USAGE_RIGHT:
        break;
    case USAGE_UNKNOWN_OPTION:
        return "unknown option";
    case USAGE_UNEXPECTED_ARGUMENT:
        return "unexpected argument";
    case USAGE_MISSING_OUTPUT:
        return "missing OUTPUT";
    case USAGE_MISSING_INPUT_AND_OUTPUT:
        return "missing INPUT and OUTPUT";
    }
    return "";
}

} // namespace

std::size_t describe_fault(const input_fault& fault, std::array<char, FAULT_TEXT_BYTES>& text)
{
    const unsigned char c = fault.byte;
    int length = 0;
    switch (fault.kind) {
    case FAULT_NONE:
        break;
    case FAULT_UNEXPECTED_BYTE:
        // A byte that would not show, or would garble the terminal, is named
        // by its code.
        if (c > ' ' && c < 0x7F)
            length = std::snprintf(text.data(), text.size(), "expected a number, found '%c'", c);
        else
            length = std::snprintf(text.data(), text.size(), "expected a number, found byte 0x%02X", c);
        break;
    case FAULT_SIGN_WITHOUT_DIGIT:
        length = std::snprintf(text.data(), text.size(), "expected a digit after '%c'", c);
        break;
    case FAULT_OUT_OF_RANGE:
        length = std::snprintf(text.data(), text.size(), "number out of range");
        break;
    case FAULT_INCOMPLETE_RECORD:
        length = std::snprintf(text.data(), text.size(), "incomplete record: %d of 4 numbers", fault.numbers);
        break;
    case FAULT_READ_ERROR:
        length = std::snprintf(text.data(), text.size(), "read error");
        break;
    case FAULT_UTF16_TEXT:
        length = std::snprintf(text.data(), text.size(), "UTF-16 text, expected ASCII");
        break;
    }
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

void append_converter_fault(message_buffer& messages, std::string_view name, const input_fault& fault)
{
    std::array<char, 1 + DECIMAL_INT64_BYTES> place;
    const char* const end = append_place(place.data(), fault);
    append_message(messages, name);
    append_fault_words(messages, {place.data(), static_cast<std::size_t>(end - place.data())}, ": ", fault);
}

void append_generator_fault(message_buffer& messages, std::string_view path, const input_fault& fault,
                            const held_line* line)
{
    std::array<char, 2 * (1 + DECIMAL_INT64_BYTES)> place;
    char* end = append_place(place.data(), fault);
    *end++ = ':';
    end = append_decimal(end, fault.column);
    append_message(messages, path);
    append_fault_words(messages, {place.data(), static_cast<std::size_t>(end - place.data())}, ": error: ", fault);
    if (line != nullptr)
        append_source_excerpt(messages, fault.line, *line);
}

void append_file_error(message_buffer& messages, std::string_view path, std::string_view reason)
{
    append_message(messages, GENERATOR_PREFIX);
    append_message(messages, path);
    append_message(messages, ": ");
    append_message(messages, reason);
    append_message(messages, "\n");
}

void append_system_error(message_buffer& messages, std::string_view path, int error)
{
    error_text text;
    append_file_error(messages, path, system_error_text(error, text));
}

void append_usage_fault(message_buffer& messages, usage_fault fault, std::string_view argument)
{
    append_message(messages, GENERATOR_PREFIX);
    append_message(messages, usage_reason(fault));
    if (fault == USAGE_UNKNOWN_OPTION || fault == USAGE_UNEXPECTED_ARGUMENT) {
        append_message(messages, " '");
        append_message(messages, argument);
        append_message(messages, "'");
    }
    append_message(messages, "\n");
    append_message(messages, "Try 'tableau2c-generate --help'.\n");
}

extern const std::string_view GENERATOR_USAGE = "usage: tableau2c-generate INPUT OUTPUT\n";

extern const std::string_view GENERATOR_HELP =
    "Reads the records of INPUT and writes the table that tableau2c would\n"
    "write to out_x.txt to OUTPUT, without the backspace and with a final\n"
    "newline: a C initializer of int [TABLEAU2C_ROWS][TABLEAU2C_COLUMNS].\n"
    "- stands for standard input or standard output.  An OUTPUT whose text\n"
    "is unchanged is left alone.  Warnings and errors go to standard error\n"
    "as INPUT:LINE:COLUMN: warning: and INPUT:LINE:COLUMN: error:, the\n"
    "error with its line and a caret under the byte at fault.\n"
    "\n"
    "  --help     print this help\n"
    "  --version  print the version\n";

// The project's version, which the build defines.
extern const std::string_view GENERATOR_VERSION = "tableau2c-generate " TABLEAU2C_VERSION "\n";
