// Runs the built program on inputs saved by other systems' editors: a UTF-8
// byte order mark, UTF-16 text, lone CR line ends.  Each run is in a fresh
// directory and as user 65534 when the tests run as root; it compares
// standard output, standard error, the exit status, out_x.txt and
// tableau.txt byte for byte.

#include <gtest/gtest.h>

#include <grp.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "reference.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t UNPRIVILEGED = 65534;

// What the program is started through: nothing natively; in a cross build
// the emulator and its arguments, which the build hands over.
const std::vector<std::string> EMULATOR = {TABLEAU2C_EMULATOR};

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct encoding_case {
    std::string name;
    std::string input;
    std::string expected_stdout;
    int expected_status;
    bool table_written; // else out_x.txt is left empty
};

void PrintTo(const encoding_case& c, std::ostream* out)
{
    *out << c.name;
}

class input_encoding_test : public testing::TestWithParam<encoding_case> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tableau2c-encoding-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // World-searchable, so that the unprivileged user reaches the binary
        // copied here and the work directory below.
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::copy_file(TABLEAU2C_BINARY, root / "tableau2c");
        fs::permissions(root / "tableau2c", fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
        directory = root / "work";
        fs::create_directory(directory);
    }

    void TearDown() override { fs::remove_all(root); }

    // Runs the program in directory; the exit status, and standard output
    // and error in out and err.
    int run(std::string& out, std::string& err)
    {
        const fs::path out_path = root / "stdout";
        const fs::path err_path = root / "stderr";
        const pid_t child = fork();
        if (child == 0) {
            const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 ||
                chdir(directory.c_str()) != 0)
                _exit(120);
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED) != 0 || setuid(UNPRIVILEGED) != 0))
                _exit(121);
            const std::string program = (root / "tableau2c").string();
            std::vector<char*> argv;
            for (const std::string& word : EMULATOR)
                argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(const_cast<char*>(program.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(122);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        out = read_file(out_path);
        err = read_file(err_path);
        return WEXITSTATUS(status);
    }

    fs::path root;
    fs::path directory;
};

TEST_P(input_encoding_test, run_leaves_exactly_the_expected_bytes)
{
    const encoding_case& c = GetParam();
    const fs::path input = directory / "tableau.txt";
    write_file(input, c.input);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(directory.c_str(), UNPRIVILEGED, UNPRIVILEGED), 0);
        ASSERT_EQ(chown(input.c_str(), UNPRIVILEGED, UNPRIVILEGED), 0);
    }
    std::string out, err;
    EXPECT_EQ(run(out, err), c.expected_status);
    EXPECT_EQ(out, c.expected_stdout);
    EXPECT_EQ(err, "");
    EXPECT_EQ(read_file(input), c.input) << "tableau.txt changed";
    const fs::path output = directory / "out_x.txt";
    ASSERT_TRUE(fs::exists(output));
    if (c.table_written) {
        // The records of the text without its mark, as the plain reference
        // reads them.
        const std::string text = c.input.starts_with("\xEF\xBB\xBF") ? c.input.substr(3) : c.input;
        EXPECT_EQ(read_file(output), reference::initializer(reference::fill(reference::scan(text).records)));
    } else {
        EXPECT_EQ(fs::file_size(output), 0u);
    }
}

const std::string HELLO = "bonjour\n";
const std::string UTF16_FAULT = HELLO + "tableau.txt:1: UTF-16 text, expected ASCII\nerreur";

INSTANTIATE_TEST_SUITE_P(saved_elsewhere, input_encoding_test,
    testing::Values(
        encoding_case{"utf8_byte_order_mark", "\xEF\xBB\xBF" "3\t5\t17\t42\r\n200\t1\t1\t1\r\n",
                      HELLO + "1   a:200, b:1, x:1, y:1\n", 0, true},
        encoding_case{"byte_order_mark_then_fault_on_line_two", "\xEF\xBB\xBF" "3 5 17 42\n3 5,",
                      HELLO + "tableau.txt:2: expected a number, found ','\nerreur", 1, false},
        encoding_case{"byte_order_mark_not_at_the_start", "3 5 17 42\n\xEF\xBB\xBF",
                      HELLO + "tableau.txt:2: expected a number, found byte 0xEF\nerreur", 1, false},
        encoding_case{"utf16_little_endian", std::string("\xFF\xFE" "3\0 \0" "5\0 \0" "1\0" "7\0 \0" "4\0" "2\0", 20),
                      UTF16_FAULT, 1, false},
        encoding_case{"utf16_big_endian", std::string("\xFE\xFF\0" "3\0 \0" "5\0 \0" "1\0" "7\0 \0" "4\0" "2", 20),
                      UTF16_FAULT, 1, false},
        encoding_case{"lone_cr_line_ends", "3 5 17 42\r200 1 1 1\r", HELLO + "1   a:200, b:1, x:1, y:1\n", 0, true},
        encoding_case{"fault_line_after_lone_cr", "3 5 17 42\r\r1 2 3 4\r5;",
                      HELLO + "tableau.txt:4: expected a number, found ';'\nerreur", 1, false},
        encoding_case{"fault_line_after_mixed_line_ends", "3 5\r\n17 42\n\r1\n\r\n2 x",
                      HELLO + "tableau.txt:6: expected a number, found 'x'\nerreur", 1, false}),
    [](const testing::TestParamInfo<encoding_case>& info) { return info.param.name; });

} // namespace
