/*
 * Turns the command line into generator_options, or into a usage fault with the argument to show
 * for it. read_options walks argv once: plain words fill the paths, -W texts go through
 * read_warning_option, and options with a value are looked up in VALUE_OPTIONS and checked by
 * set_value. Only after the walk does combination_fault judge the options against each other,
 * since they may come in any order. Names and paths given by the user are not copied: the results
 * point into argv, which must outlive them.
 */
#include "generator/generator_options.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

// The keywords of C (C23 included) and of C++ (C++20 included), which no
// name may be: the declaration would not compile in one or the other.
constexpr std::array<std::string_view, 109> KEYWORDS = {
    "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex", "_Decimal128", "_Decimal32", "_Decimal64",
    "_Generic", "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local", "alignas", "alignof", "and", "and_eq",
    "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch", "char", "char16_t", "char32_t", "char8_t",
    "class", "co_await", "co_return", "co_yield", "compl", "concept", "const", "const_cast", "consteval", "constexpr",
    "constinit", "continue", "decltype", "default", "delete", "do", "double", "dynamic_cast", "else", "enum",
    "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long",
    "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private",
    "protected", "public", "register", "reinterpret_cast", "requires", "restrict", "return", "short", "signed",
    "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typeid", "typename", "typeof", "typeof_unqual", "union", "unsigned", "using",
    "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq"};

// The explicit ranges make the answer independent of the locale, and a byte of 0x80 or more is no
// letter whether char is signed or not.
bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Why text cannot name the table or a namespace, or USAGE_RIGHT.
usage_fault name_fault(std::string_view text)
{
    // The empty test must come first, as text[0] needs a character. It also refuses the empty
    // parts that namespace_fault can pass in.
    if (text.empty() || !is_letter(text[0]))
        return USAGE_NOT_IDENTIFIER;
    for (const char c : text) {
        if (!is_letter(c) && !(c >= '0' && c <= '9'))
            return USAGE_NOT_IDENTIFIER;
    }
    for (const std::string_view keyword : KEYWORDS) {
        // The whole text is compared, case included: "int" is refused, while "Int" and "int_"
        // pass.
        if (text == keyword)
            return USAGE_KEYWORD;
    }
    return USAGE_RIGHT;
}

// Each part of a namespace's name between "::".
usage_fault namespace_fault(std::string_view text)
{
    // For "a::b", the first turn finds end = 1, checks "a" and drops three characters; the second
    // finds no separator, checks "b" and returns.
    while (true) {
        const std::size_t end = text.find("::");
        if (const usage_fault fault = name_fault(end == std::string_view::npos ? text : std::string_view{text.data(), end}); fault != USAGE_RIGHT)
            return fault;
        if (end == std::string_view::npos)
            return USAGE_RIGHT;
        // After a trailing "::" this leaves an empty text, which the next turn refuses as no
        // identifier; "::a" fails at once on its empty first part.
        text.remove_prefix(end + 2);
    }
}

// The warning that name names, or WARNING_KINDS.
warning_kind warning_named(std::string_view name)
{
    for (std::size_t kind = 0; kind < WARNING_KINDS; ++kind) {
        if (name == WARNING_NAMES[kind])
            return static_cast<warning_kind>(kind);
    }
    // One past the last valid kind, so callers must compare with it before using the result as an
    // index.
    return WARNING_KINDS;
}

// Applies a -W option (the text after "-W"); false for one that is not.
bool read_warning_option(std::string_view text, generator_options& options)
{
    if (text == "all") {
        options.enabled.fill(true);
        return true;
    }
    if (text == "error") {
        // Kept apart from the choices per warning: -Wno-error=NAME holds against -Werror in either
        // order, because warning_is_error looks at all_errors only for ERROR_AS_WERROR.
        options.all_errors = true;
        return true;
    }
    if (text == "no-error") {
        options.all_errors = false;
        return true;
    }
    // "no-cell" is a name: -Wno-cell turns it on, -Wno-no-cell off.
    const bool negative = text.starts_with("no-") && warning_named(text) == WARNING_KINDS;
    // The prefixes come off in this order, "no-" before "error=": "no-error=NAME" becomes
    // "error=NAME", then NAME, and ends as ERROR_NO for that warning.
    if (negative)
        text.remove_prefix(3);
    const bool error = text.starts_with("error=");
    if (error)
        text.remove_prefix(6);
    const warning_kind kind = warning_named(text);
    // Nothing in options has changed yet, so a refused text leaves them as they were.
    if (kind == WARNING_KINDS)
        return false;
    const std::size_t k = static_cast<std::size_t>(kind);
    if (error) {
        options.error[k] = negative ? ERROR_NO : ERROR_YES;
        // As GCC: -Werror=NAME turns NAME on, -Wno-error=NAME leaves it.
        if (!negative)
            options.enabled[k] = true;
    } else {
        options.enabled[k] = !negative;
    }
    return true;
}

// The options that take a value. OPTION_NONE marks a word that matched no entry of VALUE_OPTIONS.
enum value_option {
    OPTION_FORMAT,
    OPTION_NAME,
    OPTION_NAMESPACE,
    OPTION_HEADER,
    OPTION_COLOR,
    OPTION_NONE,
};

struct named_option {
    std::string_view name;
    value_option option;
};

constexpr std::array<named_option, 6> VALUE_OPTIONS = {{{"--format", OPTION_FORMAT},
                                                        {"--name", OPTION_NAME},
                                                        {"--namespace", OPTION_NAMESPACE},
                                                        {"--header", OPTION_HEADER},
                                                        {"--color", OPTION_COLOR},
                                                        {"--colour", OPTION_COLOR}}};

// Sets the option's value; the fault of a value it does not take.
usage_fault set_value(value_option option, const char* value, generator_options& options)
{
    // value must not be null; read_options reports a missing value before it calls this. A refused
    // value leaves its field as it was.
    const std::string_view text = value;
    switch (option) {
    case OPTION_FORMAT:
        if (text == "initializer")
            options.format = FORMAT_INITIALIZER;
        else if (text == "c")
            options.format = FORMAT_C;
        else if (text == "c++")
            options.format = FORMAT_CPLUSPLUS;
        else
            return USAGE_UNKNOWN_FORMAT;
        return USAGE_RIGHT;
    case OPTION_NAME:
        // The limit is inclusive: 255 bytes pass, 256 do not.
        if (text.size() > NAME_LONGEST_BYTES)
            return USAGE_NAME_TOO_LONG;
        if (const usage_fault fault = name_fault(text); fault != USAGE_RIGHT)
            return fault;
        options.name = text;
        return USAGE_RIGHT;
    case OPTION_NAMESPACE:
        if (text.size() > NAMESPACE_LONGEST_BYTES)
            return USAGE_NAME_TOO_LONG;
        // An empty value is refused here, so an empty name_space can only mean that the option was
        // not given.
        if (const usage_fault fault = namespace_fault(text); fault != USAGE_RIGHT)
            return fault;
        options.name_space = text;
        return USAGE_RIGHT;
    case OPTION_HEADER:
        if (text.empty())
            return USAGE_EMPTY_PATH;
        options.header = value;
        return USAGE_RIGHT;
    case OPTION_COLOR:
        if (text == "auto")
            options.color = COLOR_AUTO;
        else if (text == "always")
            options.color = COLOR_ALWAYS;
        else if (text == "never")
            options.color = COLOR_NEVER;
        else
            return USAGE_UNKNOWN_COLOR;
        return USAGE_RIGHT;
    case OPTION_NONE:
        break;
    }
    return USAGE_UNKNOWN_OPTION;
}

// What the options refuse together, once all are read.
usage_fault combination_fault(const generator_options& options, std::string_view& argument)
{
    if (options.header != nullptr && options.format != FORMAT_C) {
        argument = "--header";
        return USAGE_NEEDS_FORMAT_C;
    }
    if (options.is_static && options.format != FORMAT_C) {
        argument = "--static";
        return USAGE_NEEDS_FORMAT_C;
    }
    // Past the three format checks, a header or --static implies FORMAT_C, and a namespace implies
    // FORMAT_CPLUSPLUS.
    if (!options.name_space.empty() && options.format != FORMAT_CPLUSPLUS) {
        argument = "--namespace";
        return USAGE_NAMESPACE_NEEDS_CPLUSPLUS;
    }
    if (options.is_static && options.header != nullptr)
        return USAGE_STATIC_WITH_HEADER;
    if (options.check) {
        if (options.output != nullptr) {
            argument = options.output;
            return USAGE_CHECK_WITH_OUTPUT;
        }
        if (options.header != nullptr)
            return USAGE_CHECK_WITH_HEADER;
        // A check takes INPUT alone, so the missing OUTPUT is no fault here and the tests below
        // are skipped.
        return options.input == nullptr ? USAGE_MISSING_INPUT : USAGE_RIGHT;
    }
    // Paths fill INPUT first, so without INPUT there is no OUTPUT either and both are reported
    // missing.
    if (options.input == nullptr)
        return USAGE_MISSING_INPUT_AND_OUTPUT;
    if (options.output == nullptr)
        return USAGE_MISSING_OUTPUT;
    if (options.header != nullptr) {
        // The paths are compared as text, without asking the file system.
        const std::string_view header = options.header;
        if (header == "-" && std::string_view{options.output} == "-")
            return USAGE_HEADER_AND_OUTPUT_STANDARD;
        if (header != "-" && header == options.output)
            return USAGE_HEADER_IS_OUTPUT;
        // "-" is left out because it means standard input for INPUT but standard output for the
        // header, so the two may go together.
        if (header != "-" && header == options.input)
            return USAGE_HEADER_IS_INPUT;
    }
    return USAGE_RIGHT;
}

} // namespace

usage_fault read_options(int argc, char** argv, generator_options& options, std::string_view& argument)
{
    // Zero is the wanted default for most fields: null paths, FORMAT_INITIALIZER, COLOR_AUTO,
    // warnings off and ERROR_AS_WERROR. The two lines below set the exceptions.
    options = {};
    options.name = DEFAULT_TABLE_NAME;
    options.enabled[WARNING_BEYOND_TRIANGLE] = true;
    // The first option at fault, and the first path too many, which comes
    // after it: an unknown option is the likelier mistake.
    usage_fault option_fault = USAGE_RIGHT;
    const char* extra = nullptr;
    const char* alone = nullptr; // --help or --version
    const char* other = nullptr; // the first argument but that one
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* const word = argv[i];
        const std::string_view text = word;
        // A lone "-" is a path, not an option, and so is an empty word. After "--", words such as
        // "-x" are paths too.
        const bool is_option = !options_end && text.size() > 1 && text[0] == '-';
        if (!options_end && text == "--") {
            options_end = true;
            // "--" counts as another argument, so "--help --" is refused.
            if (other == nullptr)
                other = word;
            continue;
        }
        if (is_option && (text == "--help" || text == "--version")) {
            if (alone == nullptr) {
                alone = word;
                (text == "--help" ? options.help : options.version) = true;
                continue;
            }
        }
        if (other == nullptr)
            other = word;
        if (!is_option) {
            if (options.input == nullptr)
                options.input = word;
            else if (options.output == nullptr)
                options.output = word;
            else if (extra == nullptr)
                extra = word;
            continue;
        }
        // Keeps the first option fault and its argument from being overwritten. The walk goes on,
        // but whatever it still gathers cannot hide the fault, which is returned before the other
        // checks.
        if (option_fault != USAGE_RIGHT)
            continue;
        if (text == "--check") {
            options.check = true;
            continue;
        }
        if (text == "--static") {
            options.is_static = true;
            continue;
        }
        if (text.starts_with("-W")) {
            if (!read_warning_option({text.data() + 2, text.size() - 2}, options)) {
                option_fault = USAGE_UNKNOWN_OPTION;
                argument = text;
            }
            continue;
        }
        value_option option = OPTION_NONE;
        const char* value = nullptr;
        for (const named_option& named : VALUE_OPTIONS) {
            // "--name" is also the start of "--namespace", so a prefix counts only with '=' right
            // after it: in "--namespace=x" the character at index 6 is 's', and the search goes
            // on. A prefix that is not the whole text is shorter than it, so that index is valid.
            if (text == named.name) {
                option = named.option;
                // The next argument, whatever it looks like: "--header -"
                // is standard output.
                if (i + 1 < argc)
                    value = argv[++i];
            } else if (text.starts_with(named.name) && text[named.name.size()] == '=') {
                option = named.option;
                // Points just past the '=': for "--name=tab" that is word + 7. "--header=" thus
                // gives an empty value, not a missing one, and set_value reports the empty path.
                value = word + named.name.size() + 1;
            } else {
                continue;
            }
            break;
        }
        // Names the option as typed, for the unknown option and the missing value; a value that
        // set_value refuses replaces it below.
        argument = text;
        if (option == OPTION_NONE) {
            option_fault = USAGE_UNKNOWN_OPTION;
        } else if (value == nullptr) {
            option_fault = USAGE_MISSING_VALUE;
        } else if (const usage_fault fault = set_value(option, value, options); fault != USAGE_RIGHT) {
            option_fault = fault;
            argument = value;
        }
    }
    if (option_fault != USAGE_RIGHT)
        return option_fault;
    // "--help" and "--version" stand alone.
    if (alone != nullptr && other != nullptr) {
        argument = other;
        return USAGE_UNEXPECTED_ARGUMENT;
    }
    // Returns before combination_fault, which would report the missing INPUT and OUTPUT.
    if (alone != nullptr)
        return USAGE_RIGHT;
    if (extra != nullptr) {
        argument = extra;
        return USAGE_UNEXPECTED_ARGUMENT;
    }
    return combination_fault(options, argument);
}
