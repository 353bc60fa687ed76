#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "messages/messages.h"

// The generator's command line (tableau2c-generate(1)): options before,
// between or after INPUT and OUTPUT, "--" ending them, "--opt=VALUE" and
// "--opt VALUE" alike, and of two -W options that contradict, the later.

enum output_format {
    FORMAT_INITIALIZER, // the bare initializer, the default
    FORMAT_C,           // a C source file with a named definition
    FORMAT_CPLUSPLUS,   // a C++ header with a constexpr std::array
};

enum color_choice {
    COLOR_AUTO,
    COLOR_ALWAYS,
    COLOR_NEVER,
};

// A -Werror=NAME or -Wno-error=NAME given, or neither (-Werror decides).
enum error_choice {
    ERROR_AS_WERROR,
    ERROR_YES,
    ERROR_NO,
};

struct generator_options {
    const char* input;  // null when none was given
    const char* output; // null when none was given
    const char* header; // --header, or null
    std::string_view name;
    std::string_view name_space; // empty for none
    output_format format;
    color_choice color;
    bool is_static;
    bool check;
    bool help;
    bool version;
    std::array<bool, WARNING_KINDS> enabled;
    std::array<error_choice, WARNING_KINDS> error;
    bool all_errors; // -Werror
};

// The longest --name, and the longest --namespace, that a run takes: the
// texts around the table have fixed room.
inline constexpr std::size_t NAME_LONGEST_BYTES = 255;
inline constexpr std::size_t NAMESPACE_LONGEST_BYTES = 1023;

inline constexpr std::string_view DEFAULT_TABLE_NAME = "tableau2c_table";

// The options of argv, or the first fault found in them: an unknown or
// malformed option before an argument too many, then what the options
// refuse together.  The fault's argument is in argument.
usage_fault read_options(int argc, char** argv, generator_options& options, std::string_view& argument);

// Whether kind is enabled and reported as an error.
inline bool warning_is_error(const generator_options& options, warning_kind kind)
{
    const error_choice choice = options.error[static_cast<std::size_t>(kind)];
    return choice == ERROR_YES || (choice == ERROR_AS_WERROR && options.all_errors);
}
