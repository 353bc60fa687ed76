// Runs the built program in fresh directories and compares every byte it
// leaves: standard output, standard error, exit status, out_x.txt and
// tableau.txt.  As root, where permissions stop nothing, the program runs as
// the unprivileged user 65534.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "reference.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t UNPRIVILEGED = 65534;

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct cell {
    int row;
    int column;
    long value;
};

// The text of out_x.txt for a table of 999s but for the given cells.
std::string initializer_text(const std::vector<cell>& cells)
{
    reference::table table = reference::fill({});
    for (const cell& c : cells)
        table[c.row][c.column] = c.value;
    return reference::initializer(table);
}

enum class setup {
    none,
    input_read_only,
    input_is_directory,
    output_read_only,
    directory_not_writable,
    output_to_dev_full,
    stdout_to_dev_full,
};

enum class output_file {
    table,   // the initializer of the expected cells
    empty,   // emptied, nothing written
    absent,  // never created
    old,     // the old content, untouched
    unread,  // not examined (a link to /dev/full)
};

const std::string OLD_OUTPUT = "old table\n";

struct run_case {
    std::string name;
    std::optional<std::string> input; // no tableau.txt without it
    std::string expected_stdout;
    int expected_status = 0;
    output_file expected_output = output_file::table;
    std::vector<cell> cells = {};
    setup before = setup::none;
    bool old_output = false; // an out_x.txt exists before the run
    std::vector<std::string> arguments = {};
};

void PrintTo(const run_case& c, std::ostream* out)
{
    *out << c.name;
}

struct run_result {
    int status;
    std::string out;
    std::string err;
};

class program_run : public testing::Test {
protected:
    // The binary is copied where the unprivileged user can reach it: the
    // build tree may sit under a directory only root may enter.
    static void SetUpTestSuite()
    {
        std::string pattern = (fs::temp_directory_path() / "tableau2c-bin-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        binary_directory = pattern;
        fs::permissions(binary_directory, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(TABLEAU2C_BINARY, binary_directory / "tableau2c");
    }

    static void TearDownTestSuite() { fs::remove_all(binary_directory); }

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tableau2c-run-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::permissions(root, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
        directory = root / "work";
        fs::create_directory(directory);
    }

    void TearDown() override
    {
        fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root);
    }

    run_result run(const std::vector<std::string>& arguments, bool stdout_to_dev_full)
    {
        const fs::path out_path = root / "stdout";
        const fs::path err_path = root / "stderr";
        const pid_t child = fork();
        if (child == 0) {
            const int out = stdout_to_dev_full ? open("/dev/full", O_WRONLY)
                                               : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(directory.c_str()) != 0)
                _exit(120);
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED) != 0 || setuid(UNPRIVILEGED) != 0))
                _exit(121);
            std::vector<char*> argv;
            const std::string program = (binary_directory / "tableau2c").string();
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(122);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        return {WEXITSTATUS(status), stdout_to_dev_full ? "" : read_file(out_path), read_file(err_path)};
    }

    // Hands the case's files to the user the program runs as.
    void give_away(const fs::path& path)
    {
        if (geteuid() == 0) {
            ASSERT_EQ(lchown(path.c_str(), UNPRIVILEGED, UNPRIVILEGED), 0);
        }
    }

    static inline fs::path binary_directory;
    fs::path root;
    fs::path directory;
};

class end_to_end_test : public program_run, public testing::WithParamInterface<run_case> {};

TEST_P(end_to_end_test, run_leaves_exactly_the_expected_bytes)
{
    const run_case& c = GetParam();
    const fs::path input = directory / "tableau.txt";
    const fs::path output = directory / "out_x.txt";
    give_away(directory);
    if (c.before == setup::input_is_directory) {
        fs::create_directory(input);
        give_away(input);
    } else if (c.input) {
        write_file(input, *c.input);
        give_away(input);
    }
    if (c.old_output) {
        write_file(output, OLD_OUTPUT);
        give_away(output);
    }
    const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    if (c.before == setup::input_read_only)
        fs::permissions(input, read_only);
    if (c.before == setup::output_read_only)
        fs::permissions(output, read_only);
    if (c.before == setup::output_to_dev_full) {
        fs::create_symlink("/dev/full", output);
        give_away(output);
    }
    if (c.before == setup::directory_not_writable)
        fs::permissions(directory, read_only | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);

    const run_result result = run(c.arguments, c.before == setup::stdout_to_dev_full);

    EXPECT_EQ(result.status, c.expected_status);
    if (c.before != setup::stdout_to_dev_full) {
        EXPECT_EQ(result.out, c.expected_stdout);
    }
    EXPECT_EQ(result.err, "");
    if (c.input && c.before != setup::input_is_directory) {
        EXPECT_EQ(read_file(input), *c.input) << "tableau.txt changed";
    }

    switch (c.expected_output) {
    case output_file::table:
        EXPECT_EQ(read_file(output), initializer_text(c.cells));
        break;
    case output_file::empty:
        ASSERT_TRUE(fs::exists(output));
        EXPECT_EQ(fs::file_size(output), 0u);
        break;
    case output_file::absent:
        EXPECT_FALSE(fs::exists(output));
        break;
    case output_file::old:
        EXPECT_EQ(read_file(output), OLD_OUTPUT);
        break;
    case output_file::unread:
        break;
    }
}

auto case_name = [](const testing::TestParamInfo<run_case>& info) { return info.param.name; };

const std::string HELLO = "bonjour\n";
const std::vector<cell> EXAMPLE_CELL{{4, 2, 42}};

INSTANTIATE_TEST_SUITE_P(files_that_cannot_be_opened, end_to_end_test,
    testing::Values(
        run_case{"missing_input", std::nullopt, HELLO + "erreur", 1, output_file::absent},
        run_case{"missing_input_leaves_old_output", std::nullopt, HELLO + "erreur", 1, output_file::old, {},
                 setup::none, true},
        run_case{"read_only_input", "3 5 17 42\n", HELLO + "erreur", 1, output_file::old, {}, setup::input_read_only,
                 true},
        run_case{"input_is_a_directory", std::nullopt, HELLO + "erreur", 1, output_file::absent, {},
                 setup::input_is_directory},
        run_case{"read_only_output", "3 5 17 42\n", HELLO + "erreur2", 1, output_file::old, {},
                 setup::output_read_only, true},
        run_case{"directory_not_writable", "3 5 17 42\n", HELLO + "erreur2", 1, output_file::absent, {},
                 setup::directory_not_writable}),
    case_name);

INSTANTIATE_TEST_SUITE_P(write_failures, end_to_end_test,
    testing::Values(
        run_case{"output_on_a_full_disk", "3 5 17 42\n200 1 1 1\n", HELLO + "1   a:200, b:1, x:1, y:1\nerreur2", 1,
                 output_file::unread, {}, setup::output_to_dev_full},
        run_case{"standard_output_on_a_full_disk", "3 5 17 42\n", "", 1, output_file::table, EXAMPLE_CELL,
                 setup::stdout_to_dev_full}),
    case_name);

INSTANTIATE_TEST_SUITE_P(layouts, end_to_end_test,
    testing::Values(
        run_case{"empty_input", "", HELLO},
        run_case{"white_space_only", " \n\t\r\n  \n", HELLO},
        run_case{"empty_input_replaces_old_output", "", HELLO, 0, output_file::table, {}, setup::none, true},
        run_case{"tab_separated", "3\t5\t17\t42\n", HELLO, 0, output_file::table, EXAMPLE_CELL},
        run_case{"blank_separated", "3 5 17 42\n", HELLO, 0, output_file::table, EXAMPLE_CELL},
        run_case{"one_number_a_line", "3\n5\n17\n42\n", HELLO, 0, output_file::table, EXAMPLE_CELL},
        run_case{"crlf_line_ends", "3\t5\t17\t42\r\n", HELLO, 0, output_file::table, EXAMPLE_CELL},
        run_case{"no_final_newline", "3 5 17 42", HELLO, 0, output_file::table, EXAMPLE_CELL},
        run_case{"two_records_a_line", "3 5 17 42 1 127 0 8\n", HELLO, 0, output_file::table, {{4, 2, 42}, {1, 126, 8}}},
        run_case{"five_numbers_shift_the_groups", "9 1 0 5 1\n1 0 6\n", HELLO, 0, output_file::table,
                 {{0, 8, 5}, {0, 0, 6}}},
        run_case{"leading_zeros_and_signs", "1 1 0 007\n2 1 0 +7\n3 1 0 -7\n4 1 0 010\n", HELLO, 0,
                 output_file::table, {{0, 0, 7}, {0, 1, 7}, {0, 2, -7}, {0, 3, 10}}},
        run_case{"sign_begins_the_next_number", "1 3-5 0\n", HELLO, 0, output_file::table, {{2, 0, 0}}},
        run_case{"arguments_are_ignored", "3 5 17 42\n", HELLO, 0, output_file::table, EXAMPLE_CELL, setup::none, false,
                 {"--help", "other.txt"}}),
    case_name);

INSTANTIATE_TEST_SUITE_P(records, end_to_end_test,
    testing::Values(
        run_case{"sum_of_128_is_stored_129_is_not", "1 127 0 5\n2 127 9 6\n", HELLO + "1   a:2, b:127, x:9, y:6\n",
                 0, output_file::table, {{1, 126, 5}}},
        run_case{"index_counts_every_record",
                 "100 50 0 0\n100 50 0 3\n1 1 1 1\n200 1 5 0\n1 200 0 -1\n", HELLO +
                 "1   a:100, b:50, x:0, y:3\n3   a:200, b:1, x:5, y:0\n4   a:1, b:200, x:0, y:-1\n",
                 0, output_file::table, {{0, 0, 1}}},
        run_case{"later_record_with_a_key_wins", "64 64 0 1\n63 65 0 2\n64 64 0 3\n", HELLO, 0, output_file::table,
                 {{63, 63, 3}, {63, 64, 2}}},
        run_case{"negative_values", "-5 200 -7 -9\n1 65 0 -2147483648\n", HELLO + "0   a:-5, b:200, x:-7, y:-9\n",
                 0, output_file::table, {{63, 126, -2147483648L}}},
        run_case{"huge_sum_does_not_wrap", "2147483647 2147483647 1 0\n", HELLO +
                 "0   a:2147483647, b:2147483647, x:1, y:0\n"},
        run_case{"keys_without_a_cell_are_dropped", "0 5 0 7\n5 0 0 7\n-2147483648 -2147483648 1 1\n-1 65 0 7\n",
                 HELLO}),
    case_name);

INSTANTIATE_TEST_SUITE_P(broken_input, end_to_end_test,
    testing::Values(
        run_case{"comma_in_line_7", "1 1 0 1\n200 1 1 1\n\n\n\n\n3, 5 17 42\n",
                 HELLO + "1   a:200, b:1, x:1, y:1\ntableau.txt:7: expected a number, found ','\nerreur", 1,
                 output_file::empty, {}, setup::none, true},
        run_case{"letter", "1 1 0 1\nx\n", HELLO + "tableau.txt:2: expected a number, found 'x'\nerreur", 1,
                 output_file::empty},
        run_case{"nul_byte", std::string("1 1 0 1\n\0", 9),
                 HELLO + "tableau.txt:2: expected a number, found byte 0x00\nerreur", 1, output_file::empty},
        run_case{"sign_without_digit", "1 1 0 -\n", HELLO + "tableau.txt:1: expected a digit after '-'\nerreur", 1,
                 output_file::empty},
        run_case{"number_out_of_range", "1 1 0 1\n1 1 0 2147483648\n",
                 HELLO + "tableau.txt:2: number out of range\nerreur", 1, output_file::empty},
        run_case{"many_leading_zeros_are_in_range", "1 1 0 0000000000007\n", HELLO, 0, output_file::table,
                 {{0, 0, 7}}},
        run_case{"incomplete_last_record", "1 1 0 1\n\n2 2\n", HELLO +
                 "tableau.txt:3: incomplete record: 2 of 4 numbers\nerreur", 1, output_file::empty},
        run_case{"file_ends_in_a_sign", "1 1 0 1\n+", HELLO + "tableau.txt:2: expected a digit after '+'\nerreur", 1,
                 output_file::empty},
        run_case{"file_ends_in_a_number_of_a_complete_record", "1 1 0 1\n2 1 0 12", HELLO, 0, output_file::table,
                 {{0, 0, 1}, {0, 1, 12}}},
        run_case{"file_ends_in_a_number_of_an_incomplete_record", "1 1 0 1\n2 1 1", HELLO +
                 "tableau.txt:2: incomplete record: 3 of 4 numbers\nerreur", 1, output_file::empty},
        run_case{"ten_thousand_leading_zeros", "1 1 0 -" + std::string(10000, '0') + "7\n", HELLO, 0,
                 output_file::table, {{0, 0, -7}}},
        run_case{"ten_thousand_leading_zeros_then_too_many_digits", "1 1 0 " + std::string(10000, '0') +
                 "10000000000\n", HELLO + "tableau.txt:1: number out of range\nerreur", 1, output_file::empty}),
    case_name);

// Inputs too large to spell out: written in pieces, run once each.
class large_input_test : public program_run {
protected:
    // Writes count copies of piece, after head, as tableau.txt.
    void write_input(const std::string& head, const std::string& piece, std::size_t count)
    {
        std::ofstream out(directory / "tableau.txt", std::ios::binary);
        out << head;
        std::string block;
        for (std::size_t i = 0; i < count && block.size() < (1 << 20); ++i)
            block += piece;
        const std::size_t per_block = block.size() / piece.size();
        std::size_t left = count;
        for (; left >= per_block && per_block > 0; left -= per_block)
            out << block;
        out << block.substr(0, left * piece.size());
        ASSERT_TRUE(out.good());
        out.close();
        give_away(directory);
        give_away(directory / "tableau.txt");
    }

    // Whether tableau.txt still holds head and then only copies of piece,
    // count of them.
    void expect_input_unchanged(const std::string& head, const std::string& piece, std::size_t count)
    {
        std::ifstream in(directory / "tableau.txt", std::ios::binary);
        std::string read(head.size(), '\0');
        in.read(read.data(), static_cast<std::streamsize>(read.size()));
        EXPECT_EQ(read, head);
        read.assign(piece.size(), '\0');
        std::size_t copies = 0;
        while (in.read(read.data(), static_cast<std::streamsize>(read.size()))) {
            ASSERT_EQ(read, piece) << "copy " << copies;
            ++copies;
        }
        EXPECT_EQ(in.gcount(), 0);
        EXPECT_EQ(copies, count);
    }
};

TEST_F(large_input_test, hundreds_of_megabytes_of_white_space)
{
    const std::string piece = "  \t  \r\n  \t ";
    const std::size_t count = 300'000'000 / piece.size();
    // Some machines have little disk: a full one would fail the test for
    // the wrong reason.
    if (fs::space(root).available < 2 * count * piece.size())
        GTEST_SKIP() << "less than 600 MB free in " << root;
    write_input("", piece, count);
    const run_result result = run({}, false);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, HELLO);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(directory / "out_x.txt"), initializer_text({}));
    expect_input_unchanged("", piece, count);
}

TEST_F(large_input_test, only_the_first_of_a_million_faulty_lines_is_reported)
{
    const std::string head = "1 1 0 5\n200 1 1 1\n";
    const std::string piece = "3,4 x\n";
    write_input(head, piece, 1'000'000);
    const run_result result = run({}, false);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, HELLO + "1   a:200, b:1, x:1, y:1\ntableau.txt:3: expected a number, found ','\nerreur");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(directory / "out_x.txt"), "");
    expect_input_unchanged(head, piece, 1'000'000);
}

} // namespace
