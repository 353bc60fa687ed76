// The generator's options: the command line and its refusals, --check,
// the named declarations of --format compiled as C and C++, and the
// warnings by name.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>

#include <cstdlib>
#include <string>
#include <vector>

#include "generator_run.h"

namespace {

using namespace harness;

// Drives tableau2c-generate with chosen command lines and compares its exit status, its streams
// and the files in the test's directory with exact text. The refusal and warning suites run tables
// of cases through one test body, and the single tests cover links, pipes, terminals, failed
// writes, concurrent runs and compilation. The directory starts with tableau.txt holding
// DIAGNOSED, for which a run with default options prints GENERATOR_WARNING and succeeds, so tests
// that write another input put DIAGNOSED back before they rely on that text again. Status 2 is a
// refused command line, status 1 a run that began and failed.
const std::string USAGE_HINT = "Try 'tableau2c-generate --help'.\n";

// One refused command line. The name becomes the last part of the test's name, so it must be
// unique and made of letters, digits and underscores. The reason is the bare message: the test
// adds the program's name before it and USAGE_HINT after it.
struct refusal_case {
    const char* name;
    std::vector<std::string> arguments;
    std::string reason;
};

class generator_refusal_test : public generator_run, public testing::WithParamInterface<refusal_case> {};

// Exit 2, the reason on standard error, nothing read or written, OUTPUT
// and the header as they were.
TEST_P(generator_refusal_test, exits_2_with_the_reason_and_touches_nothing)
{
    const refusal_case& c = GetParam();
    // Both files are there before the run with known text, so that a file emptied, replaced or
    // removed by a refused run shows, whichever of the two the case names.
    write_file(directory / "table.c", OLD_OUTPUT);
    write_file(directory / "table.h", OLD_OUTPUT);
    // Taken after the two writes above, so that the comparison further down sees changes made by
    // the run and not by the test itself.
    const auto before = listing();
    const run_result result = run(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tableau2c-generate: " + c.reason + "\n" + USAGE_HINT);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(read_file(directory / "table.c"), OLD_OUTPUT);
    EXPECT_EQ(read_file(directory / "table.h"), OLD_OUTPUT);
    EXPECT_EQ(read_file(directory / "tableau.txt"), DIAGNOSED);
}

// Options come in both spellings, before and after the paths. A bad namespace is quoted whole
// though one part is at fault: 'a::new' fails for new, and 'a::' for the empty part after its last
// colons. In the last case the words after -- are paths even where they look like options:
// tableau.txt and table.c fill the two places, so --check is one argument too many and not the
// option.
INSTANTIATE_TEST_SUITE_P(
    command_lines, generator_refusal_test,
    testing::Values(
        refusal_case{"unknown_warning", {"-Wfoo", "tableau.txt", "table.c"}, "unknown option '-Wfoo'"},
        refusal_case{"unknown_option_after_the_paths", {"tableau.txt", "table.c", "--nope"}, "unknown option '--nope'"},
        refusal_case{"value_missing", {"tableau.txt", "table.c", "--name"}, "option '--name' needs a value"},
        refusal_case{"unknown_format", {"--format=h", "tableau.txt", "table.c"},
                     "unknown format 'h' (initializer, c or c++)"},
        refusal_case{"unknown_colour", {"--colour", "sometimes", "tableau.txt", "table.c"},
                     "unknown colour choice 'sometimes' (auto, always or never)"},
        refusal_case{"name_not_an_identifier", {"--format=c", "--name=2x", "tableau.txt", "table.c"},
                     "'2x' is not a C identifier"},
        refusal_case{"name_a_c_keyword", {"--format=c", "--name", "_Bool", "tableau.txt", "table.c"},
                     "'_Bool' is a keyword of C or C++"},
        refusal_case{"name_a_cplusplus_keyword", {"--format=c", "--name=class", "tableau.txt", "table.c"},
                     "'class' is a keyword of C or C++"},
        refusal_case{"namespace_part_a_keyword", {"--format=c++", "--namespace=a::new", "tableau.txt", "table.c"},
                     "'a::new' is a keyword of C or C++"},
        refusal_case{"namespace_part_empty", {"--format=c++", "--namespace=a::", "tableau.txt", "table.c"},
                     "'a::' is not a C identifier"},
        refusal_case{"namespace_without_cplusplus", {"--format=c", "--namespace=a", "tableau.txt", "table.c"},
                     "--namespace needs --format=c++"},
        refusal_case{"header_without_c", {"--header=table.h", "tableau.txt", "table.c"},
                     "option '--header' needs --format=c"},
        refusal_case{"static_without_c", {"--format=c++", "--static", "tableau.txt", "table.c"},
                     "option '--static' needs --format=c"},
        refusal_case{"header_is_output", {"--format=c", "--header", "table.c", "tableau.txt", "table.c"},
                     "--header names OUTPUT"},
        refusal_case{"header_is_input", {"--format=c", "--header=tableau.txt", "tableau.txt", "table.c"},
                     "--header names INPUT"},
        refusal_case{"header_and_output_standard", {"--format=c", "--header=-", "tableau.txt", "-"},
                     "--header and OUTPUT cannot both be standard output"},
        refusal_case{"check_with_output", {"--check", "tableau.txt", "table.c"},
                     "--check writes nothing and takes no OUTPUT: 'table.c'"},
        refusal_case{"check_with_header", {"--check", "--format=c", "--header=table.h", "tableau.txt"},
                     "--check writes nothing and takes no --header"},
        refusal_case{"check_without_input", {"--check"}, "missing INPUT"},
        refusal_case{"options_after_double_dash_are_paths", {"--", "tableau.txt", "table.c", "--check"},
                     "unexpected argument '--check'"}),
    [](const testing::TestParamInfo<refusal_case>& info) { return info.param.name; });

// One file as OUTPUT and as the header under another name (a link) is
// refused before either is locked, as the same name is.
TEST_F(generator_run, header_that_is_output_under_another_name_is_refused)
{
    write_file(directory / "table.c", OLD_OUTPUT);
    give_away(directory / "table.c");
    // The link's target is relative to the link's own directory, so alias.h and table.c lead to
    // one file. Comparing the two names as text would find them different.
    fs::create_symlink("table.c", directory / "alias.h");
    // The link is made before this, so it belongs to the expected listing: the run must neither
    // replace alias.h by a file nor leave anything beside it.
    const auto before = listing();
    const run_result result = run({"--format=c", "--header=alias.h", "tableau.txt", "table.c"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "tableau2c-generate: --header names OUTPUT\n" + USAGE_HINT);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(read_file(directory / "table.c"), OLD_OUTPUT);
}

// Options before, between and after the paths, "--opt=V" and "--opt V":
// the same file.
TEST_F(generator_run, options_anywhere_in_either_spelling)
{
    // The lines differ in the place of the options, their spelling and their order. The third has
    // -- between the paths, so what follows it can be nothing but OUTPUT. The names of the outputs
    // differ so that all three files remain to be compared.
    const std::vector<std::vector<std::string>> lines = {
        {"--format=c", "--name=t", "tableau.txt", "first.c"},
        {"tableau.txt", "--format", "c", "second.c", "--name", "t"},
        {"--name=t", "tableau.txt", "--format=c", "--", "third.c"},
    };
    std::string first;
    for (const auto& arguments : lines) {
        const run_result result = run(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, GENERATOR_WARNING);
    }
    // The comment names the input, not OUTPUT: the three are one text.
    EXPECT_EQ(read_file(directory / "first.c"), read_file(directory / "second.c"));
    EXPECT_EQ(read_file(directory / "first.c"), read_file(directory / "third.c"));
    // Three files that all ignored --name or --format would be equal too, so one of them is
    // checked for the name t and for the declaration of a C table.
    EXPECT_TRUE(read_file(directory / "first.c").find("const int t[TABLEAU2C_ROWS][TABLEAU2C_COLUMNS] = {{") !=
                std::string::npos);
}

// --check reads and reports, writes nothing, and exits as a run that
// writes would.
TEST_F(generator_run, check_writes_nothing_and_exits_as_a_run_would)
{
    const auto before = listing();
    const run_result fine = run({"--check", "tableau.txt"});
    EXPECT_EQ(fine.status, 0);
    EXPECT_EQ(fine.out, "");
    EXPECT_EQ(fine.err, GENERATOR_WARNING);
    const run_result made_error = run({"tableau.txt", "-Werror", "--check"});
    EXPECT_EQ(made_error.status, 1);
    EXPECT_EQ(made_error.err, "tableau.txt:2:1: error: 1   a:200, b:1, x:1, y:1 [-Werror=beyond-triangle]\n");
    // The first record is good and the second breaks off at column 3, where x stands in place of a
    // number. The excerpt has the line number in its margin and the caret under that x.
    write_file(directory / "tableau.txt", "1 1 0 1\n1 x\n");
    const run_result faulty = run({"--check", "tableau.txt"});
    EXPECT_EQ(faulty.status, 1);
    EXPECT_EQ(faulty.err, "tableau.txt:2:3: error: expected a number, found 'x'\n"
                          "    2 | 1 x\n"
                          "      |   ^\n");
    // The input is the test's own change, so it is put back before the listing is compared with
    // the one taken at the start.
    write_file(directory / "tableau.txt", DIAGNOSED);
    EXPECT_EQ(listing(), before);
}

// Records with each warning: line 1 sets (3, 5), line 2 sets it again,
// line 3 is beyond the triangle, line 4 has no cell, line 5 stores 999.
const std::string WARNED = "3 5 0 42\n3 5 0 43\n200 1 1 1\n0 5 1 1\n1 1 0 999\n";
const std::string BEYOND = "tableau.txt:3:1: warning: 2   a:200, b:1, x:1, y:1 [-Wbeyond-triangle]\n";
const std::string DUPLICATE = "tableau.txt:2:1: warning: 1   a:3, b:5, x:0, y:43 [-Wduplicate-key]\n"
                              "tableau.txt:1:1: note: first set here\n";
const std::string NO_CELL = "tableau.txt:4:1: warning: 3   a:0, b:5, x:1, y:1 [-Wno-cell]\n";
// 999 is also what a cell without a record holds, as the compiled programs at the end check for
// the key (2, 2), so a record that stores it cannot be told from no record.
const std::string FILL = "tableau.txt:5:1: warning: 4   a:1, b:1, x:0, y:999 [-Wfill-value]\n";

// The options of one case with the status and the whole of standard error they lead to on WARNED.
// The options are kept in order, since a later one can undo an earlier one.
struct warning_case {
    const char* name;
    std::vector<std::string> options;
    int status;
    std::string err;
};

class generator_warning_test : public generator_run, public testing::WithParamInterface<warning_case> {};

// The messages in file order; an error leaves OUTPUT and the header as
// they were, every message printed all the same.
TEST_P(generator_warning_test, warns_by_name)
{
    const warning_case& c = GetParam();
    write_file(directory / "tableau.txt", WARNED);
    write_file(directory / "table.c", OLD_OUTPUT);
    write_file(directory / "table.h", OLD_OUTPUT);
    std::vector<std::string> arguments = {"--format=c", "--header=table.h", "tableau.txt", "table.c"};
    // Placed after the paths and the two fixed options, which the command line allows, so each
    // case lists just what it is about.
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const run_result result = run(arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    // Success is tested by both files having changed, not by their text; what a table holds is
    // left to other tests.
    if (c.status != 0) {
        EXPECT_EQ(read_file(directory / "table.c"), OLD_OUTPUT);
        EXPECT_EQ(read_file(directory / "table.h"), OLD_OUTPUT);
    } else {
        EXPECT_NE(read_file(directory / "table.c"), OLD_OUTPUT);
        EXPECT_NE(read_file(directory / "table.h"), OLD_OUTPUT);
    }
    EXPECT_EQ(read_file(directory / "tableau.txt"), WARNED);
}

INSTANTIATE_TEST_SUITE_P(
    names, generator_warning_test,
    testing::Values(
        warning_case{"default", {}, 0, BEYOND},
        warning_case{"off", {"-Wno-beyond-triangle"}, 0, ""},
        warning_case{"all", {"-Wall"}, 0, DUPLICATE + BEYOND + NO_CELL + FILL},
        warning_case{"each_alone", {"-Wno-beyond-triangle", "-Wduplicate-key"}, 0, DUPLICATE},
        warning_case{"no_cell", {"-Wno-cell"}, 0, BEYOND + NO_CELL},
        warning_case{"fill_value", {"-Wfill-value", "-Wno-beyond-triangle"}, 0, FILL},
        warning_case{"no_cell_turned_off", {"-Wall", "-Wno-no-cell", "-Wno-error=no-cell"}, 0,
                     DUPLICATE + BEYOND + FILL},
        warning_case{"all_but_one", {"-Wall", "-Wno-duplicate-key"}, 0, BEYOND + NO_CELL + FILL},
        warning_case{"later_wins", {"-Wno-duplicate-key", "-Wall"}, 0, DUPLICATE + BEYOND + NO_CELL + FILL},
        warning_case{"error_every_enabled",
                     {"-Werror"},
                     1,
                     "tableau.txt:3:1: error: 2   a:200, b:1, x:1, y:1 [-Werror=beyond-triangle]\n"},
        warning_case{"error_by_name_turns_it_on",
                     {"-Werror=fill-value"},
                     1,
                     BEYOND + "tableau.txt:5:1: error: 4   a:1, b:1, x:0, y:999 [-Werror=fill-value]\n"},
        warning_case{"error_by_name_of_a_warning_absent", {"-Werror=duplicate-key", "-Wno-beyond-triangle",
                     "--name=other"}, 1,
                     "tableau.txt:2:1: error: 1   a:3, b:5, x:0, y:43 [-Werror=duplicate-key]\n"
                     "tableau.txt:1:1: note: first set here\n"},
        warning_case{"error_but_one", {"-Wall", "-Werror", "-Wno-error=no-cell", "-Wno-beyond-triangle",
                     "-Wno-duplicate-key", "-Wno-fill-value"}, 0, NO_CELL},
        warning_case{"error_turned_off", {"-Werror=beyond-triangle", "-Wno-beyond-triangle"}, 0, ""}),
    [](const testing::TestParamInfo<warning_case>& info) { return info.param.name; });

// A key set again points at both records, in file order, read from a
// pipe as from a file.
TEST_F(generator_run, duplicate_key_points_at_both_records_of_a_pipe)
{
    write_file(directory / "tableau.txt", "1 1 0 1\n  3 5 0 42\n\n1 2 0 3\n3 5 0 43\n");
    const run_result result =
        run({"-Wduplicate-key", "-", "table.inc"}, {.descriptors = {pipe_fed_from(0, "tableau.txt")}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "-:5:1: warning: 3   a:3, b:5, x:0, y:43 [-Wduplicate-key]\n-:2:3: note: first set here\n");
}

// Under always, GCC's sequences around the place, the kind, the warning's
// name, the note and the error; under never, none.
TEST_F(generator_run, colour_always_writes_the_sequences)
{
    write_file(directory / "tableau.txt", "3 5 0 1\n200 1 1 1\n3 5 0 2\n");
    const run_result result = run({"--color=always", "-Werror=duplicate-key", "tableau.txt", "table.inc"});
    EXPECT_EQ(result.status, 1);
    // A coloured part opens with a sequence such as 01;35 and closes with the empty one, which
    // resets the terminal. 01 alone is bold, for the place; 35 is magenta for a warning, 31 red
    // for an error and 36 cyan for a note. The name in the brackets takes the colour of its kind,
    // the brackets themselves none.
    EXPECT_EQ(result.err, "\x1b[01m\x1b[Ktableau.txt:2:1:\x1b[m\x1b[K \x1b[01;35m\x1b[Kwarning: \x1b[m\x1b[K"
                          "1   a:200, b:1, x:1, y:1 [\x1b[01;35m\x1b[K-Wbeyond-triangle\x1b[m\x1b[K]\n"
                          "\x1b[01m\x1b[Ktableau.txt:3:1:\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror: \x1b[m\x1b[K"
                          "2   a:3, b:5, x:0, y:2 [\x1b[01;31m\x1b[K-Werror=duplicate-key\x1b[m\x1b[K]\n"
                          "\x1b[01m\x1b[Ktableau.txt:1:1:\x1b[m\x1b[K \x1b[01;36m\x1b[Knote: \x1b[m\x1b[K"
                          "first set here\n");
    write_file(directory / "tableau.txt", "1 x\n");
    const run_result fault = run({"--colour", "always", "tableau.txt", "table.inc"});
    EXPECT_EQ(fault.status, 1);
    // In the excerpt the byte at fault and the caret below it are red, while the margin and the
    // rest of the line stay plain.
    EXPECT_EQ(fault.err, "\x1b[01m\x1b[Ktableau.txt:1:3:\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror: "
                         "\x1b[m\x1b[Kexpected a number, found 'x'\n"
                         "    1 | 1 \x1b[01;31m\x1b[Kx\x1b[m\x1b[K\n"
                         "      |   \x1b[01;31m\x1b[K^\x1b[m\x1b[K\n");
    write_file(directory / "tableau.txt", DIAGNOSED);
    const run_result never = run({"--colour=never", "tableau.txt", "table.inc"});
    EXPECT_EQ(never.err, GENERATOR_WARNING);
}

// Under auto: none into a file (every other case) or a pipe, nor with
// NO_COLOR set or TERM dumb on a terminal; some on a pseudo-terminal.
TEST_F(generator_run, colour_auto_only_on_a_terminal)
{
    std::array<int, 2> ends{-1, -1};
    ASSERT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
    // Set before the run, which is given this end of the pipe as its standard error, and cleared
    // once the end is closed, so that the variable does not keep a stale descriptor number.
    test_pipe = ends[1];
    const run_result piped = run({"tableau.txt", "table.inc"}, {.descriptors = {the_test_pipe(2)}});
    // Closed before the read: while a writing end is open, reading an empty pipe would block, and
    // a run that printed nothing would hang the test instead of failing it.
    close(ends[1]);
    test_pipe = -1;
    std::string text(4096, '\0');
    const ssize_t length = read(ends[0], text.data(), text.size());
    close(ends[0]);
    EXPECT_EQ(piped.status, 0);
    // A failed read returns -1, which as an unsigned size would take in the whole buffer of zero
    // bytes. Raised to 0 it gives an empty text, and the comparison fails plainly.
    EXPECT_EQ(text.substr(0, static_cast<std::size_t>(std::max<ssize_t>(length, 0))), GENERATOR_WARNING);

    // Placed after the pipe, so that this half of the test still runs where a pseudo-terminal
    // cannot be had.
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.windows = "a pseudo-terminal is no Windows console"});
    // What the program writes to a terminal, read from its other side.
    const auto on_a_terminal = [&](const char* no_color, const char* term) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master, 0);
        // The other side of the terminal can be opened only after grantpt and unlockpt. O_NOCTTY
        // above keeps the terminal from becoming the controlling terminal of the test.
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        const std::string terminal = ptsname(master);
        // grantpt gives the terminal to the user of this process. Where that is root, it is handed
        // on to UNPRIVILEGED.
        if (geteuid() == 0) {
            EXPECT_EQ(chown(terminal.c_str(), UNPRIVILEGED, UNPRIVILEGED), 0);
        }
        // A null pointer leaves NO_COLOR alone, while an empty string sets it to nothing; the
        // checks below need the two apart.
        if (no_color != nullptr)
            setenv("NO_COLOR", no_color, 1);
        setenv("TERM", term, 1);
        const run_result result = run({"tableau.txt", "table.inc"},
                                      {.descriptors = {opened(2, terminal.c_str(), O_WRONLY | O_NOCTTY)}});
        unsetenv("NO_COLOR");
        EXPECT_EQ(result.status, 0);
        std::string shown(4096, '\0');
        const int flags = fcntl(master, F_GETFL);
        // Without O_NONBLOCK the read could wait for output that never comes. With it, a silent
        // run ends in an error or a count of 0, and either gives an empty text.
        fcntl(master, F_SETFL, flags | O_NONBLOCK);
        const ssize_t count = read(master, shown.data(), shown.size());
        close(master);
        return shown.substr(0, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    };
    // An empty NO_COLOR counts as not set, so the first two runs are coloured; the value 1 or a
    // dumb TERM turns colour off. Just the start is compared, since a terminal by default turns
    // each line end into a carriage return and a line end.
    EXPECT_TRUE(on_a_terminal(nullptr, "xterm").starts_with("\x1b[01m\x1b[Ktableau.txt:2:1:"));
    EXPECT_TRUE(on_a_terminal("", "xterm").starts_with("\x1b[01m\x1b[Ktableau.txt:2:1:"));
    EXPECT_TRUE(on_a_terminal("1", "xterm").starts_with("tableau.txt:2:1: warning: "));
    EXPECT_TRUE(on_a_terminal(nullptr, "dumb").starts_with("tableau.txt:2:1: warning: "));
}

// The comment names the input without its directories, so that the text
// is the same wherever the build runs; "-" is <stdin>, and a line end in a
// name is escaped.
TEST_F(generator_run, comment_names_the_input_alone)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.windows = "no line end in a Windows file name"});
    fs::create_directory(directory / "in");
    give_away(directory / "in");
    // The line end in this name must come out as a backslash and an n, or it would break the first
    // line of the comment in two. The star stays as it is.
    write_file(directory / "in" / "odd\nname*.txt", "1 1 0 1\n");
    ASSERT_EQ(run({"--format=c++", "--name=t", "in/odd\nname*.txt", "named.hpp"}).status, 0);
    EXPECT_TRUE(read_file(directory / "named.hpp")
                    .starts_with("/* Written by tableau2c-generate --format=c++ --name=t from odd\\nname*.txt.\n"))
        << read_file(directory / "named.hpp");
    // Standard input is a regular file here, yet the comment says <stdin>, because the argument
    // was "-". No --name is given, and the comment spells out the default, tableau2c_table.
    ASSERT_EQ(run({"--format=c", "-", "piped.c"}, {.descriptors = {opened(0, "tableau.txt", O_RDONLY)}}).status, 0);
    EXPECT_TRUE(read_file(directory / "piped.c")
                    .starts_with("/* Written by tableau2c-generate --format=c --name=tableau2c_table from <stdin>.\n"))
        << read_file(directory / "piped.c");
}

// The header is replaced first and OUTPUT last: OUTPUT that cannot be
// written fails the run, and the header is whole and new.  An error before
// either leaves both as they were.
TEST_F(generator_run, header_first_then_output_each_whole)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.windows = NO_MODES});
    const fs::path closed = directory / "closed";
    fs::create_directory(closed);
    write_file(closed / "cells.c", OLD_OUTPUT);
    write_file(directory / "cells.h", OLD_OUTPUT);
    give_away(directory / "cells.h");
    // A directory in which the run, root's or not, may make no file.
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::vector<std::string> arguments = {"--format=c", "--name=cells", "--header=cells.h", "tableau.txt",
                                                "closed/cells.c"};
    // The faulty run has to come first: the good one replaces cells.h, after which its old text
    // could no longer show that an error leaves it alone.
    write_file(directory / "tableau.txt", "1 x\n");
    const run_result faulty = run(arguments);
    EXPECT_EQ(faulty.status, 1);
    EXPECT_EQ(read_file(directory / "cells.h"), OLD_OUTPUT);
    write_file(directory / "tableau.txt", DIAGNOSED);
    const run_result result = run(arguments);
    EXPECT_EQ(result.status, 1);
    // The start is enough, as the words after the path tell why the write failed and can depend on
    // the system.
    EXPECT_TRUE(result.err.starts_with(GENERATOR_WARNING + "tableau2c-generate: closed/cells.c: ")) << result.err;
    EXPECT_EQ(read_file(closed / "cells.c"), OLD_OUTPUT);
    const std::string header = read_file(directory / "cells.h");
    EXPECT_TRUE(header.find("extern const int cells[TABLEAU2C_ROWS][TABLEAU2C_COLUMNS];\n") != std::string::npos)
        << header;
    // The three are tableau.txt, cells.h and the directory closed, which counts as one entry and
    // is not looked into.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator{}), 3)
        << "a temporary file left behind";
    // Write permission is given back so that cells.c can be removed from the directory afterwards.
    fs::permissions(closed, fs::perms::owner_all);
}

// Runs at once, half naming the two files the other way round: each ends,
// and leaves each file whole, a source or a header; none waits forever
// for a lock the other holds.
TEST_F(generator_run, runs_naming_the_pair_either_way_round_all_end)
{
    constexpr int RUNS = 16;
    constexpr int ROUNDS = 40;
    for (int round = 0; round < ROUNDS; ++round) {
        write_file(directory / "one", OLD_OUTPUT);
        give_away(directory / "one");
        write_file(directory / "two", OLD_OUTPUT);
        give_away(directory / "two");
        std::vector<pid_t> runs;
        for (int run_number = 0; run_number < RUNS; ++run_number) {
            // Even runs write the source to one and the header to two, odd runs the reverse. If
            // each run locked its OUTPUT first, run 0 could hold one and want two while run 1 held
            // two and wanted one, and neither would go on.
            const bool swapped = run_number % 2 != 0;
            runs.push_back(start({.arguments = {"--format=c", swapped ? "--header=one" : "--header=two",
                                                "tableau.txt", swapped ? "two" : "one"},
                                  .name = "run" + std::to_string(run_number)}));
        }
        // Waited for in a loop of its own: finishing each run right after its start would never
        // have two of them at work together.
        for (int run_number = 0; run_number < RUNS; ++run_number) {
            const run_result result =
                finish(runs[static_cast<std::size_t>(run_number)], "run" + std::to_string(run_number));
            EXPECT_EQ(result.status, 0) << "round " << round << ", run " << run_number << ": " << result.err;
        }
        // Which run came last is not known, so either name may hold a source, ending in "};", or a
        // header, ending in "#endif". A file cut short or still holding OLD_OUTPUT ends in
        // neither.
        for (const char* name : {"one", "two"}) {
            const std::string text = read_file(directory / name);
            EXPECT_TRUE(text.ends_with("};\n") || text.ends_with("#endif\n")) << "round " << round << ": " << name;
        }
    }
}

// Each form compiled as the compilers of this machine take it, with every
// warning an error: c as C99 and C11, linked from two files through its
// header; c++ as C++17 and C++20, a static_assert finding a known key's y.
TEST_F(generator_run, every_form_compiles_and_holds_the_table)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.windows = "the Windows build tests its programs under Wine, without a "
                                                   "compiler for them"});
    // Three keys get values to look up, the last at (64, 64) and negative. The fourth record is
    // beyond the triangle: it brings a warning, and the runs below must still end with status 0.
    write_file(directory / "tableau.txt", "1 1 0 10\n3 5 0 42\n64 64 0 -3\n200 1 1 1\n");
    ASSERT_EQ(run({"--format=c", "--name=cells", "--header=cells.h", "tableau.txt", "cells.c"}).status, 0);
    ASSERT_EQ(run({"--format=c", "--static", "tableau.txt", "own.c"}).status, 0);
    ASSERT_EQ(run({"--format=c++", "--name=cells", "--namespace=tables::v1", "tableau.txt", "cells.hpp"}).status,
              0);
    // Exits with 0 only if all three cells are right. The key (2, 2) has no record, so its cell
    // must hold the fill value 999.
    write_file(directory / "user.c",
               "#include \"cells.h\"\n#include <stdio.h>\n"
               "int main(void) {\n"
               "    return cells[tableau2c_row(3, 5)][tableau2c_column(3, 5)] == 42 &&\n"
               "           cells[tableau2c_row(64, 64)][tableau2c_column(64, 64)] == -3 &&\n"
               "           cells[tableau2c_row(2, 2)][tableau2c_column(2, 2)] == 999 ? 0 : 1;\n}\n");
    // Includes the generated source itself, as a static table is not visible from another file, so
    // this program is built from one file and uses the default name.
    write_file(directory / "own_user.c",
               "#include \"own.c\"\nint main(void) {\n"
               "    return tableau2c_table[tableau2c_row(1, 1)][tableau2c_column(1, 1)] == 10 ? 0 : 1;\n}\n");
    // The table of the C++ form is read at compile time, so a wrong value stops the build. Plain
    // cells is the table of the C header and tables::v1::cells the other one: the two headers have
    // to work together in one file, the tables kept apart by the namespace.
    write_file(directory / "user.cpp",
               "#include \"cells.hpp\"\n#include \"cells.h\"\n"
               "static_assert(tables::v1::cells[tableau2c_row(3, 5)][tableau2c_column(3, 5)] == 42);\n"
               "static_assert(tables::v1::cells[tableau2c_row(64, 64)][tableau2c_column(64, 64)] == -3);\n"
               "int main() { return cells[tableau2c_row(1, 1)][tableau2c_column(1, 1)] == 10 ? 0 : 1; }\n");
    // The blanks at both ends separate the flags from the words joined on before and after them.
    // The quotes keep a path with blanks as one argument.
    const std::string flags = " -Wall -Wextra -Wpedantic -Werror -I '" TABLEAU2C_INCLUDE_DIR "' ";
    // std::system starts a new shell at each call, so every command begins with this change of
    // directory, and the test's own working directory stays as it is.
    const std::string in = "cd '" + directory.string() + "' && ";
    for (const std::string standard : {"c99", "c11"}) {
        // The parts are joined by &&, so a status of 0 means that the program was compiled, linked
        // and run, and found its values.
        EXPECT_EQ(std::system((in + "cc -std=" + standard + flags + "cells.c user.c -o c_user && ./c_user").c_str()), 0)
            << standard;
        EXPECT_EQ(std::system((in + "cc -std=" + standard + flags + "own_user.c -o own_user && ./own_user").c_str()),
                  0)
            << standard;
    }
    for (const std::string standard : {"c++17", "c++20"}) {
        // The header of c from C++ too, its table defined by the C file.
        EXPECT_EQ(std::system((in + "cc -std=c11" + flags + "-c cells.c -o cells.o && c++ -std=" + standard + flags +
                               "user.cpp cells.o -o cpp_user && ./cpp_user")
                                  .c_str()),
                  0)
            << standard;
    }
}

} // namespace
