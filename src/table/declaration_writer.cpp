#include "table/declaration_writer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "ground/decimal_text.h"

namespace {

// The part of a path after its last directory separator, of either system.
std::string_view file_name(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : std::string_view{path.data() + slash + 1, path.size() - slash - 1};
}

// A file name inside the comment: "*/" would end it and a line end break
// it, so they are escaped; a name too long is cut.
char* append_comment_name(char* out, std::string_view name)
{
    const bool cut = name.size() > COMMENT_NAME_LONGEST_BYTES;
    if (cut)
        name = {name.data(), COMMENT_NAME_LONGEST_BYTES};
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '\n') {
            out = append_text(out, "\\n");
        } else if (c == '\r') {
            out = append_text(out, "\\r");
        } else if (c == '*' && i + 1 < name.size() && name[i + 1] == '/') {
            out = append_text(out, "*\\/");
            ++i;
        } else {
            *out++ = c;
        }
    }
    return cut ? append_text(out, "...") : out;
}

char* append_comment(char* out, const declaration_form& form)
{
    out = append_text(out, "/* Written by tableau2c-generate --format=");
    out = append_text(out, form.cplusplus ? "c++" : "c");
    out = append_text(append_text(out, " --name="), form.name);
    if (!form.name_space.empty())
        out = append_text(append_text(out, " --namespace="), form.name_space);
    if (form.is_static)
        out = append_text(out, " --static");
    if (!form.header_path.empty())
        out = append_comment_name(append_text(out, " --header="), file_name(form.header_path));
    out = append_text(out, " from ");
    out = form.input_path == "-" ? append_text(out, "<stdin>") : append_comment_name(out, file_name(form.input_path));
    return append_text(out, ".\n   Do not edit: the build writes it again. */\n");
}

constexpr std::string_view LAYOUT_GUARD = "#if TABLEAU2C_ROWS != 64 || TABLEAU2C_COLUMNS != 127\n"
                                          "#error \"the table was written for 64 rows of 127 columns\"\n"
                                          "#endif\n";

constexpr std::string_view C_DECLARATOR = "const int ";
constexpr std::string_view C_BOUNDS = "[TABLEAU2C_ROWS][TABLEAU2C_COLUMNS]";

} // namespace

std::string_view write_declaration(const declaration_form& form, std::string_view initializer, declaration_text& text)
{
    char* out = append_comment(text.data(), form);
    if (form.cplusplus) {
        out = append_text(out, "#pragma once\n\n#include <array>\n\n#include <tableau2c/packed_table.h>\n\n");
        out = append_text(out, LAYOUT_GUARD);
        if (!form.name_space.empty())
            out = append_text(append_text(append_text(out, "\nnamespace "), form.name_space), " {\n");
        out = append_text(out, "\ninline constexpr std::array<std::array<int, TABLEAU2C_COLUMNS>, TABLEAU2C_ROWS> ");
        out = append_text(append_text(out, form.name), "{");
        // The initializer without its "};\n": the rows go inside the
        // array's own braces.
        const std::string_view rows = std::string_view{initializer.data(), initializer.size() - 3};
        out = append_text(append_text(out, rows), "}};\n");
        if (!form.name_space.empty())
            out = append_text(append_text(append_text(out, "\n} // namespace "), form.name_space), "\n");
    } else {
        out = append_text(out, "#include <tableau2c/packed_table.h>\n");
        if (!form.header_path.empty()) {
            out = append_text(out, "#include \"");
            out = append_text(append_comment_name(out, file_name(form.header_path)), "\"\n");
        }
        out = append_text(append_text(out, "\n"), LAYOUT_GUARD);
        out = append_text(out, form.is_static ? "\nstatic const int " : "\nconst int ");
        out = append_text(append_text(append_text(out, form.name), C_BOUNDS), " = ");
        out = append_text(out, initializer);
    }
    return {text.data(), static_cast<std::size_t>(out - text.data())};
}

std::string_view write_declaration_header(const declaration_form& form, header_text& text)
{
    std::array<char, 16 + 255> guard;
    char* end = append_text(guard.data(), "TABLEAU2C_");
    for (const char c : std::string_view{form.name.data(), std::min<std::size_t>(form.name.size(), 255)})
        *end++ = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    end = append_text(end, "_H");
    const std::string_view guard_name{guard.data(), static_cast<std::size_t>(end - guard.data())};
    char* out = append_comment(text.data(), form);
    out = append_text(append_text(append_text(out, "#ifndef "), guard_name), "\n");
    out = append_text(append_text(append_text(out, "#define "), guard_name), "\n\n");
    out = append_text(out, "#include <tableau2c/packed_table.h>\n\n");
    out = append_text(out, "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n");
    out = append_text(append_text(append_text(out, "extern "), C_DECLARATOR), form.name);
    out = append_text(out, C_BOUNDS);
    out = append_text(out, ";\n\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n");
    return {text.data(), static_cast<std::size_t>(out - text.data())};
}
