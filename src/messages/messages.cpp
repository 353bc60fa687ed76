/*
 * Turns faults, warnings and command-line mistakes into the wording the user sees, and appends it
 * piece by piece to the shared message_buffer. Input faults take their sentence from
 * describe_fault and get a place in front, with or without a column depending on the program that
 * reports them. Warnings work differently: make_warning_words prepares fixed-size pieces
 * beforehand, and append_warning_in_words later copies them around a record's line. Text stays in
 * the buffer until it fills or the owner calls flush_messages, and a failed write shows up in
 * messages.failed, not in a return value here.
 */
#include "messages/messages.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "ground/decimal_text.h"
#include "messages/colours.h"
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
    // A local array is enough here, because append_message copies its text into the buffer or
    // writes it out before returning.
    std::array<char, FAULT_TEXT_BYTES> text;
    const std::size_t length = describe_fault(fault, text);
    append_message(messages, place);
    append_message(messages, separator);
    append_message(messages, {text.data(), length});
    append_message(messages, "\n");
}

// The reason's words before and after the argument, where it names one.
struct usage_words {
    std::string_view before;
    std::string_view after;
    bool names_argument;
};

// Gives the two halves that append_usage_fault puts around the argument, so USAGE_MISSING_VALUE
// with --name reads "option '--name' needs a value". The switch has no default, which lets a
// compiler that checks enum switches point out an enumerator without words; such a value would
// fall through to the empty words at the end.
constexpr usage_words usage_reason(usage_fault fault)
{
    switch (fault) {
    // No fault, so it shares the empty words below the switch.
    case USAGE_RIGHT:
        break;
    case USAGE_UNKNOWN_OPTION:
        return {"unknown option '", "'", true};
    case USAGE_UNEXPECTED_ARGUMENT:
        return {"unexpected argument '", "'", true};
    case USAGE_MISSING_OUTPUT:
        return {"missing OUTPUT", "", false};
    case USAGE_MISSING_INPUT_AND_OUTPUT:
        return {"missing INPUT and OUTPUT", "", false};
    case USAGE_MISSING_INPUT:
        return {"missing INPUT", "", false};
    case USAGE_MISSING_VALUE:
        return {"option '", "' needs a value", true};
    case USAGE_UNKNOWN_FORMAT:
        return {"unknown format '", "' (initializer, c or c++)", true};
    case USAGE_UNKNOWN_COLOR:
        return {"unknown colour choice '", "' (auto, always or never)", true};
    case USAGE_NOT_IDENTIFIER:
        return {"'", "' is not a C identifier", true};
    case USAGE_KEYWORD:
        return {"'", "' is a keyword of C or C++", true};
    case USAGE_NAME_TOO_LONG:
        return {"'", "' is longer than a name may be", true};
    case USAGE_EMPTY_PATH:
        return {"--header needs a path", "", false};
    case USAGE_NEEDS_FORMAT_C:
        return {"option '", "' needs --format=c", true};
    case USAGE_NAMESPACE_NEEDS_CPLUSPLUS:
        return {"--namespace needs --format=c++", "", false};
    case USAGE_STATIC_WITH_HEADER:
        return {"--static and --header contradict: the header declares the table for other files", "", false};
    case USAGE_CHECK_WITH_OUTPUT:
        return {"--check writes nothing and takes no OUTPUT: '", "'", true};
    case USAGE_CHECK_WITH_HEADER:
        return {"--check writes nothing and takes no --header", "", false};
    case USAGE_HEADER_IS_OUTPUT:
        return {"--header names OUTPUT", "", false};
    case USAGE_HEADER_IS_INPUT:
        return {"--header names INPUT", "", false};
    case USAGE_HEADER_AND_OUTPUT_STANDARD:
        return {"--header and OUTPUT cannot both be standard output", "", false};
    }
    return {"", "", false};
}

// The words of a place and its kind, coloured (colours.h).
constexpr std::string_view COLORED_ERROR_WORD = ":\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror: \x1b[m\x1b[K";
constexpr std::string_view COLORED_WARNING_WORD = ":\x1b[m\x1b[K \x1b[01;35m\x1b[Kwarning: \x1b[m\x1b[K";

} // namespace

// Fills words for one kind of warning, so that the choice of name, severity and colour is made
// here and not again for each record. Every piece has to fit in WARNING_WORDS_BYTES, 48. The
// tightest is the coloured end of an error: for beyond-triangle it takes 2 + 11 + 8 + 15 + 6 + 2 =
// 44 bytes, so a name of more than 19 characters would not fit.
void make_warning_words(warning_words& words, warning_kind kind, bool error, bool color)
{
    // The enumerator's value is the index, so WARNING_NAMES must stay in the order of
    // warning_kind.
    const std::string_view name = WARNING_NAMES[static_cast<std::size_t>(kind)];
    // append_words copies all 48 bytes whatever the length, so the bytes behind the words need a
    // value as well. They do not show: the next piece overwrites them, or they lie past the
    // buffer's used part.
    words.start.fill('\0');
    words.word.fill('\0');
    words.end.fill('\0');
    char* end = words.end.data();
    end = append_text(end, " [");
    if (color)
        end = append_text(end, error ? COLOR_ERROR : COLOR_WARNING);
    end = append_text(append_text(end, error ? "-Werror=" : "-W"), name);
    if (color)
        end = append_text(end, COLOR_END);
    end = append_text(end, "]\n");
    // The length is what counts as text: an uncoloured no-cell warning gives " [-Wno-cell]" and
    // the line end, 2 + 2 + 7 + 2 = 13 bytes.
    words.end_length = static_cast<std::size_t>(end - words.end.data());
    // Without colour the start is empty and its length 0, which append_warning_of takes as the
    // sign to skip that copy.
    const std::string_view start = color ? COLOR_PLACE : "";
    const std::string_view word = color ? (error ? COLORED_ERROR_WORD : COLORED_WARNING_WORD)
                                        : (error ? std::string_view{": error: "} : WARNING_WORD);
    words.start_length = static_cast<std::size_t>(append_text(words.start.data(), start) - words.start.data());
    words.word_length = static_cast<std::size_t>(append_text(words.word.data(), word) - words.word.data());
}

// Appends "PATH:LINE:COLUMN: note: first set here", pointing at an earlier place in the input. The
// path is appended separately from the numbers, so its length is not bound by the local array.
void append_first_set_note(message_buffer& messages, std::string_view path, std::int64_t line, std::int64_t column)
{
    const bool color = messages.color;
    // Two colons and two numbers of the greatest 64-bit length, with no room for a terminator,
    // since the view below carries its own length.
    std::array<char, 2 * (1 + DECIMAL_INT64_BYTES)> place;
    char* end = place.data();
    *end++ = ':';
    end = append_decimal(end, line);
    *end++ = ':';
    end = append_decimal(end, column);
    if (color)
        append_message(messages, COLOR_PLACE);
    append_message(messages, path);
    append_message(messages, {place.data(), static_cast<std::size_t>(end - place.data())});
    if (color) {
        // In colour the colon is still part of the bold place, so it goes out before COLOR_END;
        // the plain branch has it inside ": note: ".
        append_message(messages, ":");
        append_message(messages, COLOR_END);
        append_message(messages, " ");
        append_message(messages, COLOR_NOTE);
        append_message(messages, "note: ");
        append_message(messages, COLOR_END);
    } else {
        append_message(messages, ": note: ");
    }
    append_message(messages, "first set here\n");
}

// Writes the bare sentence, without place or line end, and returns its length. snprintf reports
// the length the whole sentence needs even if it had to cut it, so FAULT_TEXT_BYTES must exceed
// the longest sentence here; otherwise the callers' views would reach past the array.
std::size_t describe_fault(const input_fault& fault, std::array<char, FAULT_TEXT_BYTES>& text)
{
    // Unsigned, so that bytes from 0x80 up compare above 0x7F and print as two hex digits. As a
    // negative signed char, 0xE9 would be printed as 0xFFFFFFE9.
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
    // FAULT_NONE leaves length at 0, and a formatting error makes snprintf return a negative
    // number; both give an empty text.
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

// Gives "NAME:LINE: " and the sentence, or "NAME: read error" where there is no line. It leaves
// out the column and ignores messages.color.
void append_converter_fault(message_buffer& messages, std::string_view name, const input_fault& fault)
{
    std::array<char, 1 + DECIMAL_INT64_BYTES> place;
    const char* const end = append_place(place.data(), fault);
    append_message(messages, name);
    append_fault_words(messages, {place.data(), static_cast<std::size_t>(end - place.data())}, ": ", fault);
}

// Gives a compiler-style line such as "t.txt:12:5: error: expected a number, found 'x'", followed
// by the source excerpt when the caller has the line; a null line means no excerpt.
void append_generator_fault(message_buffer& messages, std::string_view path, const input_fault& fault,
                            const held_line* line)
{
    std::array<char, 2 * (1 + DECIMAL_INT64_BYTES)> place;
    char* end = append_place(place.data(), fault);
    *end++ = ':';
    end = append_decimal(end, fault.column);
    // This opens the bold that COLORED_ERROR_WORD closes after the place, so both must depend on
    // the same flag.
    if (messages.color)
        append_message(messages, COLOR_PLACE);
    append_message(messages, path);
    append_fault_words(messages, {place.data(), static_cast<std::size_t>(end - place.data())},
                       messages.color ? COLORED_ERROR_WORD : ": error: ", fault);
    // The excerpt comes after append_fault_words, which has already ended the message's own line.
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
    // Storage lent to system_error_text; it has to live until append_file_error has appended the
    // reason.
    error_text text;
    append_file_error(messages, path, system_error_text(error, text));
}

// Appends the reason and then the hint on a line of its own. The argument is ignored for reasons
// that do not name one, so callers may pass anything there.
void append_usage_fault(message_buffer& messages, usage_fault fault, std::string_view argument)
{
    append_message(messages, GENERATOR_PREFIX);
    const usage_words words = usage_reason(fault);
    append_message(messages, words.before);
    if (words.names_argument)
        append_message(messages, argument);
    append_message(messages, words.after);
    append_message(messages, "\n");
    append_message(messages, "Try 'tableau2c-generate --help'.\n");
}

// A const at namespace scope is private to its source file by default; extern gives these texts
// external linkage, so that other files can use them.
extern const std::string_view GENERATOR_USAGE =
    "usage: tableau2c-generate [OPTION]... INPUT OUTPUT\n"
    "       tableau2c-generate --check [OPTION]... INPUT\n";

// The literals join into one string, so each line carries its own line end. The choices for
// --format and --color are also spelled out in usage_reason, and the two have to agree.
extern const std::string_view GENERATOR_HELP =
    "Reads the records of INPUT and writes the table that tableau2c would\n"
    "write to out_x.txt to OUTPUT, without the backspace and with a final\n"
    "newline: a C initializer of int [TABLEAU2C_ROWS][TABLEAU2C_COLUMNS].\n"
    "- stands for standard input or standard output.  An OUTPUT whose text\n"
    "is unchanged is left alone.  Warnings and errors go to standard error\n"
    "as INPUT:LINE:COLUMN: warning: and INPUT:LINE:COLUMN: error:, the\n"
    "error with its line and a caret under the byte at fault.  Options may\n"
    "come anywhere; -- ends them.\n"
    "\n"
    "  --format=FORMAT    initializer (the default), c (a C source file) or\n"
    "                     c++ (a header with a constexpr std::array)\n"
    "  --name=NAME        the table's name (tableau2c_table)\n"
    "  --namespace=NS     c++: the namespace, parts joined by ::\n"
    "  --static           c: a static definition\n"
    "  --header=PATH      c: also write a header that declares the table\n"
    "  --check            read and report, write nothing; no OUTPUT\n"
    "  -WNAME, -Wno-NAME  turn a warning on or off: beyond-triangle (on),\n"
    "                     duplicate-key, no-cell, fill-value\n"
    "  -Wall              turn every warning on\n"
    "  -Werror            make every warning an error\n"
    "  -Werror=NAME       turn NAME on and make it an error\n"
    "  --color=WHEN       auto (the default), always or never; also --colour\n"
    "  --help             print this help\n"
    "  --version          print the version\n";

// The project's version, which the build defines.
extern const std::string_view GENERATOR_VERSION = "tableau2c-generate " TABLEAU2C_VERSION "\n";
