#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "table/initializer_writer.h"

// The table as a named declaration, for tableau2c-generate's --format=c
// and --format=c++ (tableau2c-generate(1)):
//
//   c:    a C source file, "const int NAME[TABLEAU2C_ROWS][TABLEAU2C_COLUMNS]
//         = {...};", static where asked, including its header where there
//         is one, so that C and C++ agree on the linkage;
//   c++:  a header, "inline constexpr std::array<std::array<int,
//         TABLEAU2C_COLUMNS>, TABLEAU2C_ROWS> NAME{{...}};", in a namespace
//         where asked;
//   the header of c: "extern const int NAME[...][...];" behind an include
//         guard derived from the name.
//
// Each begins with a comment that names the program, the options that
// shape the text and the input's file name without its directories, so
// that the bytes are the same wherever the build runs, and each guards the
// layout it was written for.

struct declaration_form {
    bool cplusplus;
    bool is_static;
    std::string_view name;
    std::string_view name_space;  // empty for none
    std::string_view header_path; // empty for none
    std::string_view input_path;  // "-" is standard input
};

// Room for the texts around the table: the names are at most a few
// hundred bytes (generator_options.h), a file name in the comment is cut
// to COMMENT_NAME_LONGEST_BYTES.
inline constexpr std::size_t COMMENT_NAME_LONGEST_BYTES = 1024;
inline constexpr std::size_t DECLARATION_ROOM = 16384;
inline constexpr std::size_t DECLARATION_LONGEST_BYTES = INITIALIZER_LONGEST_BYTES + DECLARATION_ROOM;
using declaration_text = std::array<char, DECLARATION_LONGEST_BYTES>;
using header_text = std::array<char, DECLARATION_ROOM>;

// The whole file of form around the table's initializer (write_initializer
// with ENDING_NEWLINE), at the start of text.
std::string_view write_declaration(const declaration_form& form, std::string_view initializer, declaration_text& text);

// The header of a c form.
std::string_view write_declaration_header(const declaration_form& form, header_text& text);
