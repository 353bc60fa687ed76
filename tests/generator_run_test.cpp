// tableau2c-generate INPUT OUTPUT: the converter's table for build tools.
// Its tables and messages are held against the converter's on every input
// of the converter's cases (converter_run_test.cpp); here, what is its own:
// its files, its messages pointing at the byte, its failures, OUTPUT
// through a descriptor and its command line.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "generator_run.h"

namespace {

using namespace harness;

TEST_F(generator_run, read_only_input_in_a_read_only_tree)
{
    const fs::path build = root / "build";
    fs::create_directory(build);
    give_away(build);
    fs::permissions(directory / "tableau.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    const run_result result = run({"tableau.txt", (build / "table.inc").string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, GENERATOR_WARNING);
    EXPECT_EQ(read_file(build / "table.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
    EXPECT_EQ(read_file(directory / "tableau.txt"), DIAGNOSED);
}

// The same table again leaves the file alone, so that nothing including it
// is rebuilt; another one replaces it whole, with the mode it had.
TEST_F(generator_run, unchanged_table_is_left_alone_and_a_changed_one_replaced)
{
    const fs::path table = directory / "table.inc";
    ASSERT_EQ(run({"tableau.txt", "table.inc"}).status, 0);
    fs::permissions(table, fs::perms::owner_read | fs::perms::owner_write);
    const auto long_ago = fs::last_write_time(table) - std::chrono::hours(24);
    fs::last_write_time(table, long_ago);
    const auto before = listing();

    // With no descriptor to spare, too: the comparison needs none of its
    // own.
    // (Windows has no limit on open files to set.)
    std::vector<surroundings> runs{surroundings{}};
    if (!WINDOWS_PROGRAMS)
        runs.push_back({.limits = {{RLIMIT_NOFILE, 5}}});
    for (const surroundings& started_with : runs) {
        const run_result again = run({"tableau.txt", "table.inc"}, started_with);
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.err, GENERATOR_WARNING);
        EXPECT_EQ(listing(), before) << "a file replaced, left behind or added";
        EXPECT_EQ(fs::last_write_time(table), long_ago);
    }

    write_file(directory / "tableau.txt", "1 1 0 7\n");
    const run_result changed = run({"tableau.txt", "table.inc"});
    EXPECT_EQ(changed.status, 0);
    EXPECT_EQ(changed.err, "");
    EXPECT_EQ(read_file(table), generated_text(initializer_text({{0, 0, 7}})));
    EXPECT_EQ(listing().size(), before.size()) << "a temporary file left behind";
    // (Windows has no modes to keep.)
    if (!WINDOWS_PROGRAMS) {
        EXPECT_EQ(fs::status(table).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
}

// A replaced file keeps its whole mode, the set-ID bits too, which a write
// by anyone but root would clear.
TEST_F(generator_run, replaced_table_keeps_its_set_id_bits)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.windows = NO_MODES});
    const fs::path table = directory / "table.inc";
    write_file(table, OLD_OUTPUT);
    give_away(table);
    const fs::perms mode = fs::perms::set_uid | fs::perms::set_gid | fs::perms::owner_all | fs::perms::group_read |
                           fs::perms::group_exec;
    fs::permissions(table, mode);
    const run_result result = run({"tableau.txt", "table.inc"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(table), generated_text(initializer_text(EXAMPLE_CELL)));
    EXPECT_EQ(fs::status(table).permissions(), mode);
}

// Any OUTPUT the kernel takes: here a path of 4,082 characters, which
// leaves no room for a temporary file's name beside it in one path.
TEST_F(generator_run, output_path_as_long_as_the_kernel_takes)
{
    fs::create_directory(directory / "tables");
    give_away(directory / "tables");
    std::string path = "table.inc";
    while (path.size() + 7 < 4082)
        path = "./" + path;
    path = "tables/" + path;
    ASSERT_EQ(path.size(), 4082u);
    const run_result result = run({"tableau.txt", path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, GENERATOR_WARNING);
    EXPECT_EQ(read_file(directory / "tables" / "table.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
    EXPECT_EQ(std::distance(fs::directory_iterator(directory / "tables"), fs::directory_iterator{}), 1);
}

// A symbolic link in a path of more than 260 characters, the old limit of
// a Windows path, stays a link too: its target, beside it, gets the table.
TEST_F(generator_run, link_in_a_long_path_stays_a_link)
{
    fs::path tables = directory;
    std::string path;
    for (int depth = 0; depth < 6; ++depth) {
        const std::string name = "directory_of_tables_" + std::string(30, static_cast<char>('a' + depth));
        tables /= name;
        path += name + "/";
        fs::create_directory(tables);
        give_away(tables);
    }
    write_file(tables / "real.inc", OLD_OUTPUT);
    give_away(tables / "real.inc");
    fs::create_symlink("real.inc", tables / "link.inc");
    give_away(tables / "link.inc");
    path += "link.inc";
    ASSERT_GT((directory / path).string().size(), 260u);
    const run_result result = run({"tableau.txt", path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, GENERATOR_WARNING);
    EXPECT_TRUE(fs::is_symlink(tables / "link.inc")) << "the link replaced";
    EXPECT_EQ(read_file(tables / "real.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
    EXPECT_EQ(std::distance(fs::directory_iterator(tables), fs::directory_iterator{}), 2);
}

// A new table gets 0666 less the umask; through a symbolic link, the
// link's target is replaced and the link stays.
TEST_F(generator_run, new_table_has_the_default_permissions_and_links_are_followed)
{
    const run_result created = run({"tableau.txt", "table.inc"}, {.umask = 027});
    EXPECT_EQ(created.status, 0);
    // (Windows has no umask.)
    if (!WINDOWS_PROGRAMS) {
        EXPECT_EQ(fs::status(directory / "table.inc").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }

    fs::create_directory(directory / "tables");
    give_away(directory / "tables");
    write_file(directory / "tables" / "real.inc", OLD_OUTPUT);
    give_away(directory / "tables" / "real.inc");
    fs::create_symlink("tables/real.inc", directory / "link.inc");
    give_away(directory / "link.inc");
    const run_result linked = run({"tableau.txt", "link.inc"});
    EXPECT_EQ(linked.status, 0);
    EXPECT_TRUE(fs::is_symlink(directory / "link.inc"));
    EXPECT_EQ(read_file(directory / "tables" / "real.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
    EXPECT_EQ(std::distance(fs::directory_iterator(directory / "tables"), fs::directory_iterator{}), 1);
}

// "-" reads standard input and writes standard output; a faulty input
// writes nothing there either.
TEST_F(generator_run, standard_input_and_output)
{
    const run_result whole = run({"-", "-"}, {.descriptors = {opened(0, "tableau.txt", O_RDONLY)}});
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.out, generated_text(initializer_text(EXAMPLE_CELL)));
    EXPECT_EQ(whole.err, "-:2:1: warning: 1   a:200, b:1, x:1, y:1 [-Wbeyond-triangle]\n");

    write_file(directory / "tableau.txt", "1 1 0 1\n\n3, 5 17 42\n");
    const run_result faulty = run({"-", "-"}, {.descriptors = {opened(0, "tableau.txt", O_RDONLY)}});
    EXPECT_EQ(faulty.status, 1);
    EXPECT_EQ(faulty.out, "");
    EXPECT_EQ(faulty.err, "-:3:2: error: expected a number, found ','\n"
                          "    3 | 3, 5 17 42\n"
                          "      |  ^\n");
}

// No file of the run takes a closed standard descriptor: the table goes to
// its file and the input is left as it was.  A warning that cannot reach a
// closed standard error fails the run before the table, which is not
// written.
TEST_F(generator_run, closed_standard_descriptors_take_no_file)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.windows = NO_CLOSED_STANDARD});
    for (const std::string& input : {std::string("1 1 0 7\n"), DIAGNOSED}) {
        write_file(directory / "tableau.txt", input);
        const run_result result = run({"tableau.txt", "table.inc"}, {.descriptors = {closed(0), closed(1), closed(2)}});
        EXPECT_EQ(result.status, input == DIAGNOSED ? 1 : 0);
        EXPECT_EQ(result.out + result.err, "");
        if (input == DIAGNOSED)
            EXPECT_FALSE(fs::exists(directory / "table.inc"));
        else
            EXPECT_EQ(read_file(directory / "table.inc"), generated_text(initializer_text({{0, 0, 7}})));
        EXPECT_EQ(read_file(directory / "tableau.txt"), input);
        fs::remove(directory / "table.inc");
    }
}

// A FIFO for input is read to its end, as a pipe from another program.
TEST_F(generator_run, input_from_a_fifo)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.windows = NO_FIFOS});
    const fs::path fifo = directory / "records";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    give_away(fifo);
    const pid_t writer = new_process();
    if (writer == 0) {
        alarm(WATCHDOG_SECONDS);
        const int end = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        _exit(end >= 0 && write(end, DIAGNOSED.data(), DIAGNOSED.size()) == static_cast<ssize_t>(DIAGNOSED.size())
                  ? 0
                  : 1);
    }
    const run_result result = run({"records", "table.inc"});
    int writer_status = 0;
    EXPECT_EQ(waitpid(writer, &writer_status, 0), writer);
    EXPECT_EQ(writer_status, 0);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "records:2:1: warning: 1   a:200, b:1, x:1, y:1 [-Wbeyond-triangle]\n");
    EXPECT_EQ(read_file(directory / "table.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
}

// OUTPUT is followed, and locked, before INPUT is read, and all the while
// the run's working directory stays the one it was started in: a run never
// moves into OUTPUT's directory.
TEST_F(generator_run, working_directory_stays_while_the_input_is_read)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.windows = NO_FIFOS});
    const fs::path fifo = directory / "records";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    give_away(fifo);
    fs::create_directories(directory / "sub" / "deeper");
    give_away(directory / "sub");
    give_away(directory / "sub" / "deeper");
    fs::create_symlink("deeper/table.inc", directory / "sub" / "link.inc");
    const pid_t child = start({.arguments = {"records", "sub/link.inc"}});
    // Opened once the run has opened it for reading: a run that ended
    // first would leave an open that waits for a reader forever.
    int end = -1;
    int status = 0;
    bool ended = false;
    while ((end = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
           !(ended = waitpid(child, &status, WNOHANG) == child))
        usleep(1000);
    ASSERT_FALSE(ended) << "the run ended before it opened its input: " << describe_wait_status(status);
    ASSERT_GE(end, 0) << std::strerror(errno);
    ASSERT_EQ(fcntl(end, F_SETFL, 0), 0);
    // The first record read: the run is past OUTPUT, blocked on the rest.
    ASSERT_EQ(write(end, "1 1 0 7\n", 8), 8);
    int queued = 1;
    for (int tries = 0; tries < 10000 && ioctl(end, FIONREAD, &queued) == 0 && queued != 0; ++tries)
        usleep(1000);
    EXPECT_EQ(queued, 0) << "the run did not read its input";
    std::error_code error;
    const fs::path working = fs::read_symlink("/proc/" + std::to_string(child) + "/cwd", error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(working, fs::canonical(directory));
    close(end);
    const run_result result = finish(child);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(directory / "sub" / "deeper" / "table.inc"), generated_text(initializer_text({{0, 0, 7}})));
}

// A fault in the input leaves the output exactly as it was: an old table
// untouched, an absent one absent.
TEST_F(generator_run, faulty_input_leaves_the_output_as_it_was)
{
    write_file(directory / "tableau.txt", "1 1 0 1\n200 1 1 1\n2 2");
    write_file(directory / "old.inc", OLD_OUTPUT);
    give_away(directory / "old.inc");
    const auto before = listing();
    for (const char* output : {"old.inc", "new.inc"}) {
        const run_result result = run({"tableau.txt", output});
        EXPECT_EQ(result.status, 1) << output;
        EXPECT_EQ(result.out, "") << output;
        EXPECT_EQ(result.err, GENERATOR_WARNING + "tableau.txt:3:1: error: incomplete record: 2 of 4 numbers\n"
                                                  "    3 | 2 2\n"
                                                  "      | ^\n");
        EXPECT_EQ(listing(), before) << output;
        EXPECT_EQ(read_file(directory / "old.inc"), OLD_OUTPUT);
    }
}

// An error points at the byte at fault, PATH:LINE:COLUMN:, and shows the
// line with a caret under that byte, as compilers do.  A regular file,
// named or on standard input, is read again at the error, so its line is
// whole within the window; a pipe's line is what the scanner holds, read
// on to the window's end.  A warning points at its record's first number
// and shows no line.
struct pointed_case {
    std::string name;
    std::string input;
    std::string err;           // after "PATH:"
    std::string pipe_err = ""; // ... from a pipe, where it differs
};

void PrintTo(const pointed_case& c, std::ostream* out)
{
    *out << c.name;
}

class generator_error_test : public generator_run, public testing::WithParamInterface<pointed_case> {
protected:
    void SetUp() override
    {
        generator_run::SetUp();
        write_file(directory / "tableau.txt", GetParam().input);
    }

    void expect_pointed(const run_result& result, const std::string& path, const std::string& err)
    {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, path + ":" + err);
        EXPECT_EQ(read_file(directory / "tableau.txt"), GetParam().input);
        EXPECT_FALSE(fs::exists(directory / "table.inc"));
    }
};

TEST_P(generator_error_test, points_at_the_byte)
{
    expect_pointed(run({"tableau.txt", "table.inc"}), "tableau.txt", GetParam().err);
}

TEST_P(generator_error_test, points_at_the_byte_of_a_file_on_standard_input)
{
    expect_pointed(run({"-", "table.inc"}, {.descriptors = {opened(0, "tableau.txt", O_RDONLY)}}), "-",
                   GetParam().err);
}

TEST_P(generator_error_test, points_at_the_byte_of_a_pipe)
{
    const pointed_case& c = GetParam();
    expect_pointed(run({"-", "table.inc"}, {.descriptors = {pipe_fed_from(0, "tableau.txt")}}), "-",
                   c.pipe_err.empty() ? c.err : c.pipe_err);
}

// n lines of 8 bytes, or of 38 bytes.
std::string short_lines(std::size_t n)
{
    std::string lines;
    for (std::size_t i = 0; i < n; ++i)
        lines += "1 2 3 4\n";
    return lines;
}

std::string spaced_lines(std::size_t n)
{
    std::string lines;
    for (std::size_t i = 0; i < n; ++i)
        lines += "1 2 3 4" + std::string(30, ' ') + "\n";
    return lines;
}

// 160,000 bytes of records on one line, more than the scanner's buffer.
std::string long_line()
{
    std::string line;
    while (line.size() < 160000)
        line += "1 2 3 4 ";
    return line;
}

INSTANTIATE_TEST_SUITE_P(faults, generator_error_test, testing::Values(
    pointed_case{"comma", "1 1 0 1\n2 2,\n",
                 "2:4: error: expected a number, found ','\n"
                 "    2 | 2 2,\n"
                 "      |    ^\n"},
    pointed_case{"tabs_before_the_byte", "1 1 0 1\n\t1\t2 \tx 3\n",
                 "2:7: error: expected a number, found 'x'\n"
                 "    2 | \t1\t2 \tx 3\n"
                 "      | \t \t  \t^\n"},
    pointed_case{"sign_alone", "1 1 0 1\r\n5 6 - 7\r\n",
                 "2:5: error: expected a digit after '-'\n"
                 "    2 | 5 6 - 7\n"
                 "      |     ^\n"},
    pointed_case{"number_out_of_range", "1 1 0 1\n1 1 0 -2147483649\n",
                 "2:7: error: number out of range\n"
                 "    2 | 1 1 0 -2147483649\n"
                 "      |       ^\n"},
    pointed_case{"record_ends_too_soon", "1 1 0 1\n\n  7 8\n9\n",
                 "3:3: error: incomplete record: 3 of 4 numbers\n"
                 "    3 |   7 8\n"
                 "      |   ^\n"},
    pointed_case{"byte_that_does_not_print", std::string("1 1 0 1 \x01\0 7\n", 14),
                 "1:9: error: expected a number, found byte 0x01\n"
                 "    1 | 1 1 0 1 ?? 7\n"
                 "      |         ^\n"},
    pointed_case{"line_of_160000_bytes", long_line() + ",\n",
                 "1:" + std::to_string(long_line().size() + 1) + ": error: expected a number, found ','\n"
                 "    1 | ..." + long_line().substr(long_line().size() - 60) + ",\n"
                 "      |    " + std::string(60, ' ') + "^\n"},
    pointed_case{"long_line_cut_after_the_byte", "1 1 0 1 x" + long_line(),
                 "1:9: error: expected a number, found 'x'\n"
                 "    1 | 1 1 0 1 x" + long_line().substr(0, 39) + "...\n"
                 "      |         ^\n"},
    // The byte just after the end of a read: a pipe's line starts where
    // the scanner kept it.
    pointed_case{"byte_just_after_a_read", short_lines(16382) + "1 2 3 4 5 6 7 x\n",
                 "16383:15: error: expected a number, found 'x'\n"
                 "16383 | 1 2 3 4 5 6 7 x\n"
                 "      |               ^\n",
                 "16383:15: error: expected a number, found 'x'\n"
                 "16383 | ...5 6 7 x\n"
                 "      |          ^\n"},
    // A number out of range that ends just before the end of a read: the
    // line after it is shown, read again or read on.
    pointed_case{"number_ending_a_read", spaced_lines(3447) + std::string(11, ' ') + std::string(30, '1') + " 5 6 7 8 9",
                 "3448:12: error: number out of range\n"
                 " 3448 | " + std::string(11, ' ') + std::string(30, '1') + " 5 6 7 8 9\n"
                 "      | " + std::string(11, ' ') + "^\n"},
    // The first number of an incomplete record, dropped by a refill: a
    // pipe no longer holds it.
    pointed_case{"record_start_no_longer_held", short_lines(2047) + "7 8\n" + std::string(20000, '\n'),
                 "2048:1: error: incomplete record: 2 of 4 numbers\n"
                 " 2048 | 7 8\n"
                 "      | ^\n",
                 "2048:1: error: incomplete record: 2 of 4 numbers\n"},
    pointed_case{"utf16_shows_no_line", std::string("\xFF\xFE" "1\0 \0", 6),
                 "1:1: error: UTF-16 text, expected ASCII\n"}),
    [](const testing::TestParamInfo<pointed_case>& info) { return info.param.name; });

TEST_F(generator_run, warnings_carry_the_column_of_the_first_number)
{
    write_file(directory / "tableau.txt", "1 1 0 1\n\t 200 1\n1 1 3 3 0 0+200 1 1 1\r\n  +100 100 0 1\n");
    const run_result result = run({"tableau.txt", "table.inc"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "tableau.txt:2:3: warning: 1   a:200, b:1, x:1, y:1 [-Wbeyond-triangle]\n"
                          "tableau.txt:3:12: warning: 3   a:200, b:1, x:1, y:1 [-Wbeyond-triangle]\n"
                          "tableau.txt:4:3: warning: 4   a:100, b:100, x:0, y:1 [-Wbeyond-triangle]\n");
}

TEST_F(generator_run, input_of_three_gibibytes_is_read_to_its_fault)
{
    write_sparse_input(directory / "tableau.txt");
    const run_result result = run({"tableau.txt", "table.inc"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tableau.txt:2:1: error: expected a number, found byte 0x00\n"
                          "    2 | " + std::string(40, '?') + "...\n"
                          "      | ^\n");
    EXPECT_FALSE(fs::exists(directory / "table.inc"));
    EXPECT_EQ(size_of_file(directory / "tableau.txt"), THREE_GIBIBYTES);
}

// Standard error with the reason of each system error, which the Windows
// programs take from the system, as REASON there: the rest of each line is
// the same on both.  The generator's own reason stays.
std::string system_reasons_masked(const std::string& messages)
{
    if (!WINDOWS_PROGRAMS)
        return messages;
    const std::string program = "tableau2c-generate: ";
    std::string masked;
    std::size_t start = 0;
    while (start < messages.size()) {
        std::size_t end = messages.find('\n', start);
        end = end == std::string::npos ? messages.size() : end + 1;
        std::string line = messages.substr(start, end - start);
        const std::size_t reason = line.rfind(": ");
        if (line.starts_with(program) && reason > program.size() - 2 &&
            line.substr(reason) != ": the same file as the input\n")
            line = line.substr(0, reason) + ": REASON\n";
        masked += line;
        start = end;
    }
    return masked;
}

struct generator_failure_case {
    std::string name;
    std::vector<std::string> arguments;
    surroundings started_with = {};
    std::string expected_err = "";
    cannot_run cannot = {};
};

void PrintTo(const generator_failure_case& c, std::ostream* out)
{
    *out << c.name;
}

class generator_failure_test : public generator_run, public testing::WithParamInterface<generator_failure_case> {};

// A file that cannot be read or written: the system's reason, exit status
// 1, and nothing left behind, no temporary file either.  The directory
// "locked" is one the user may not write, whoever runs the tests; "old.inc"
// holds an old table.
TEST_P(generator_failure_test, fails_with_the_reason_and_leaves_everything_as_it_was)
{
    SKIP_WHERE_IT_CANNOT_RUN(GetParam().cannot);
    const generator_failure_case& c = GetParam();
    // Not writable by the user the program runs as, whoever runs the tests.
    fs::create_directory(directory / "locked");
    fs::permissions(directory / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::create_symlink("tableau.txt", directory / "input_link.inc");
    give_away(directory / "input_link.inc");
    write_file(directory / "old.inc", OLD_OUTPUT);
    give_away(directory / "old.inc");
    const auto before = listing();
    const run_result result = run(c.arguments, c.started_with);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(system_reasons_masked(result.err), system_reasons_masked(c.expected_err));
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(read_file(directory / "tableau.txt"), DIAGNOSED);
    EXPECT_EQ(read_file(directory / "old.inc"), OLD_OUTPUT);
}

auto generator_failure_name = [](const testing::TestParamInfo<generator_failure_case>& info) {
    return info.param.name;
};

INSTANTIATE_TEST_SUITE_P(files, generator_failure_test,
    testing::Values(
        generator_failure_case{.name = "missing_input",
                               .arguments = {"missing.txt", "old.inc"},
                               .expected_err = "tableau2c-generate: missing.txt: No such file or directory\n"},
        generator_failure_case{.name = "input_is_a_directory",
                               .arguments = {"locked", "old.inc"},
                               .expected_err = "tableau2c-generate: locked: Is a directory\n"},
        generator_failure_case{.name = "closed_standard_input",
                               .arguments = {"-", "old.inc"},
                               .started_with = {.descriptors = {closed(0)}},
                               .expected_err = "tableau2c-generate: -: Bad file descriptor\n",
                               .cannot = {.windows = NO_CLOSED_STANDARD}},
        generator_failure_case{.name = "output_on_a_full_disk",
                               .arguments = {"tableau.txt", "/dev/full"},
                               .expected_err = GENERATOR_WARNING +
                                               "tableau2c-generate: /dev/full: No space left on device\n",
                               .cannot = {.windows = NO_DEVICE_PATHS}},
        generator_failure_case{.name = "output_beyond_the_file_size_limit",
                               .arguments = {"tableau.txt", "old.inc"},
                               .started_with = {.limits = {{RLIMIT_FSIZE, 8 * 1024}}},
                               .expected_err = GENERATOR_WARNING + "tableau2c-generate: old.inc: File too large\n",
                               .cannot = {.windows = NO_RLIMITS}},
        generator_failure_case{.name = "output_in_a_directory_not_the_users",
                               .arguments = {"tableau.txt", "locked/table.inc"},
                               .expected_err = GENERATOR_WARNING +
                                               "tableau2c-generate: locked/table.inc: Permission denied\n"},
        generator_failure_case{.name = "output_in_a_missing_directory",
                               .arguments = {"tableau.txt", "missing/table.inc"},
                               .expected_err = GENERATOR_WARNING +
                                               "tableau2c-generate: missing/table.inc: No such file or directory\n"},
        generator_failure_case{.name = "output_is_a_directory",
                               .arguments = {"tableau.txt", "locked"},
                               .expected_err = GENERATOR_WARNING + "tableau2c-generate: locked: Is a directory\n"},
        generator_failure_case{.name = "closed_standard_output",
                               .arguments = {"tableau.txt", "-"},
                               .started_with = {.descriptors = {closed(1)}},
                               .expected_err = GENERATOR_WARNING + "tableau2c-generate: -: Bad file descriptor\n",
                               .cannot = {.windows = NO_CLOSED_STANDARD}},
        generator_failure_case{.name = "output_is_the_input",
                               .arguments = {"tableau.txt", "tableau.txt"},
                               .expected_err = GENERATOR_WARNING +
                                               "tableau2c-generate: tableau.txt: the same file as the input\n"},
        generator_failure_case{.name = "output_links_to_the_input",
                               .arguments = {"tableau.txt", "input_link.inc"},
                               .expected_err = GENERATOR_WARNING +
                                               "tableau2c-generate: input_link.inc: the same file as the input\n"},
        generator_failure_case{.name = "standard_input_is_the_output",
                               .arguments = {"-", "tableau.txt"},
                               .started_with = {.descriptors = {opened(0, "tableau.txt", O_RDONLY)}},
                               .expected_err = "-:2:1: warning: 1   a:200, b:1, x:1, y:1 [-Wbeyond-triangle]\n"
                                               "tableau2c-generate: tableau.txt: the same file as the input\n"},
        // A descriptor named by its link fails as "-" does.
        generator_failure_case{.name = "dev_stdout_closed",
                               .arguments = {"tableau.txt", "/dev/stdout"},
                               .started_with = {.descriptors = {closed(1)}},
                               .expected_err = GENERATOR_WARNING +
                                               "tableau2c-generate: /dev/stdout: Bad file descriptor\n",
                               .cannot = {.windows = NO_DEVICE_PATHS}},
        generator_failure_case{.name = "dev_stdout_is_the_input",
                               .arguments = {"tableau.txt", "/dev/stdout"},
                               .started_with = {.descriptors = {appending(1, "tableau.txt")}},
                               .expected_err = GENERATOR_WARNING +
                                               "tableau2c-generate: /dev/stdout: the same file as the input\n",
                               .cannot = {.windows = NO_DEVICE_PATHS}},
        // A warning that standard error does not take fails the run before
        // OUTPUT is touched; a standard error that is the input takes none.
        generator_failure_case{.name = "warning_to_a_full_standard_error",
                               .arguments = {"tableau.txt", "old.inc"},
                               .started_with = {.descriptors = {opened(2, "/dev/full", O_WRONLY)}}},
        generator_failure_case{.name = "warning_to_a_full_standard_error_and_a_new_output",
                               .arguments = {"tableau.txt", "new.inc"},
                               .started_with = {.descriptors = {opened(2, "/dev/full", O_WRONLY)}}},
        generator_failure_case{.name = "warning_to_a_closed_standard_error",
                               .arguments = {"tableau.txt", "old.inc"},
                               .started_with = {.descriptors = {closed(2)}},
                               .cannot = {.windows = NO_CLOSED_STANDARD}},
        generator_failure_case{.name = "standard_error_is_the_input",
                               .arguments = {"tableau.txt", "old.inc"},
                               .started_with = {.descriptors = {appending(2, "tableau.txt")}}},
        generator_failure_case{.name = "standard_error_is_the_input_read_as_standard_input",
                               .arguments = {"-", "old.inc"},
                               .started_with = {.descriptors = {opened(0, "tableau.txt", O_RDONLY),
                                                                appending(2, "tableau.txt")}}}),
    generator_failure_name);

// Where a table written through a descriptor lands.
enum class table_place {
    standard_output,
    standard_error,      // after the warning
    log_after_its_text,  // log.txt, "precious\n" kept before the table
    the_pipe,            // read from the pipe's other end
    the_deleted_file,    // read through a descriptor the test kept
    other_process_file,  // other.txt, open in another process: appended to
};

struct generator_descriptor_case {
    std::string name;
    std::string output; // "" for the other process's descriptor, known once it runs
    surroundings started_with;
    table_place place;
    cannot_run cannot = {.windows = NO_DEVICE_PATHS};
};

void PrintTo(const generator_descriptor_case& c, std::ostream* out)
{
    *out << c.name;
}

class generator_descriptor_test : public generator_run,
                                  public testing::WithParamInterface<generator_descriptor_case> {};

const std::string PRECIOUS = "precious\n";

// Starts a process, as the user the program runs as, that holds other.txt
// open for reading and writing at descriptor 3, at its start, until it is
// killed.  Its /proc/PID/fd/3, or "" when it did not start.
std::string start_other_holder(const fs::path& directory, pid_t& holder)
{
    std::array<int, 2> ready;
    if (pipe2(ready.data(), O_CLOEXEC) != 0)
        return "";
    holder = new_process();
    if (holder == 0) {
        alarm(WATCHDOG_SECONDS);
        if (chdir(directory.c_str()) != 0 ||
            (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED) != 0 || setuid(UNPRIVILEGED) != 0)))
            _exit(1);
        // Its descriptors are open to the same user once it has dropped root.
        prctl(PR_SET_DUMPABLE, 1);
        open_as("other.txt", O_RDWR, 3);
        if (write(ready[1], "r", 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char byte = 0;
    const bool started = holder > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return started ? "/proc/" + std::to_string(holder) + "/fd/3" : "";
}

// An OUTPUT that names an open descriptor through a link of /proc (or of
// /dev that leads there) is written through it as "-" is: a pipe works, an
// append stays an append, a deleted file gets the table and no file is
// made under the kernel's name for it.  Another process's descriptor is
// opened through its link and appended to.
TEST_P(generator_descriptor_test, table_goes_through_the_descriptor)
{
    SKIP_WHERE_IT_CANNOT_RUN(GetParam().cannot);
    const generator_descriptor_case& c = GetParam();
    const std::string table = generated_text(initializer_text(EXAMPLE_CELL));
    write_file(directory / "log.txt", PRECIOUS);
    give_away(directory / "log.txt");
    write_file(directory / "other.txt", PRECIOUS);
    give_away(directory / "other.txt");
    write_file(directory / "gone.txt", "");
    give_away(directory / "gone.txt");
    const int gone = open((directory / "gone.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(gone, 0);
    std::array<int, 2> ends{-1, -1};
    ASSERT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
    test_pipe = ends[1];
    pid_t holder = -1;
    std::string output = c.output;
    if (c.place == table_place::other_process_file) {
        output = start_other_holder(directory, holder);
        ASSERT_NE(output, "");
    }
    auto expected_listing = listing();
    if (c.place == table_place::the_deleted_file)
        std::erase_if(expected_listing, [](const auto& entry) { return entry.first == "gone.txt"; });

    const run_result result = run({"tableau.txt", output}, c.started_with);
    close(ends[1]);
    test_pipe = -1;
    if (holder > 0) {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.place == table_place::standard_output ? table : "");
    EXPECT_EQ(result.err, GENERATOR_WARNING + (c.place == table_place::standard_error ? table : ""));
    EXPECT_EQ(listing(), expected_listing) << "a file made or replaced";
    EXPECT_EQ(read_file(directory / "log.txt"), PRECIOUS + (c.place == table_place::log_after_its_text ? table : ""));
    EXPECT_EQ(read_file(directory / "other.txt"),
              PRECIOUS + (c.place == table_place::other_process_file ? table : ""));
    std::string piped(table.size() + 1, '\0');
    const ssize_t length = read(ends[0], piped.data(), piped.size());
    close(ends[0]);
    EXPECT_EQ(piped.substr(0, static_cast<std::size_t>(std::max<ssize_t>(length, 0))),
              c.place == table_place::the_pipe ? table : "");
    std::string kept(table.size() + 1, '\0');
    const ssize_t kept_length = pread(gone, kept.data(), kept.size(), 0);
    close(gone);
    EXPECT_EQ(kept.substr(0, static_cast<std::size_t>(std::max<ssize_t>(kept_length, 0))),
              c.place == table_place::the_deleted_file ? table : "");
    EXPECT_EQ(read_file(directory / "tableau.txt"), DIAGNOSED);
}

INSTANTIATE_TEST_SUITE_P(descriptors, generator_descriptor_test,
    testing::Values(
        generator_descriptor_case{.name = "dev_stdout",
                                  .output = "/dev/stdout",
                                  .started_with = {},
                                  .place = table_place::standard_output},
        generator_descriptor_case{.name = "dev_stdout_a_pipe",
                                  .output = "/dev/stdout",
                                  .started_with = {.descriptors = {the_test_pipe(1)}},
                                  .place = table_place::the_pipe},
        generator_descriptor_case{.name = "dev_stdout_appending",
                                  .output = "/dev/stdout",
                                  .started_with = {.descriptors = {appending(1, "log.txt")}},
                                  .place = table_place::log_after_its_text},
        generator_descriptor_case{.name = "dev_stdout_a_deleted_file",
                                  .output = "/dev/stdout",
                                  .started_with = {.descriptors = {opened_then_deleted(1, "gone.txt")}},
                                  .place = table_place::the_deleted_file},
        generator_descriptor_case{.name = "dev_stderr",
                                  .output = "/dev/stderr",
                                  .started_with = {},
                                  .place = table_place::standard_error},
        generator_descriptor_case{.name = "dev_fd_3_appending",
                                  .output = "/dev/fd/3",
                                  .started_with = {.descriptors = {appending(3, "log.txt")}},
                                  .place = table_place::log_after_its_text},
        generator_descriptor_case{.name = "proc_self_fd_3_appending",
                                  .output = "/proc/self/fd/3",
                                  .started_with = {.descriptors = {appending(3, "log.txt")}},
                                  .place = table_place::log_after_its_text},
        generator_descriptor_case{.name = "proc_thread_self_fd_1_a_pipe",
                                  .output = "/proc/thread-self/fd/1",
                                  .started_with = {.descriptors = {the_test_pipe(1)}},
                                  .place = table_place::the_pipe,
                                  .cannot = {.windows = NO_DEVICE_PATHS, .posix = POSIX_THREAD_SELF}},
        generator_descriptor_case{.name = "another_process_descriptor",
                                  .output = "",
                                  .started_with = {},
                                  .place = table_place::other_process_file,
                                  .cannot = {.windows = NO_DEVICE_PATHS, .posix = POSIX_OTHER_PROCESS}}),
    [](const testing::TestParamInfo<generator_descriptor_case>& info) { return info.param.name; });

// Wrong usage: the argument at fault and where help is, on standard error,
// exit status 2, nothing read or written.
TEST_F(generator_run, wrong_usage_names_the_argument_and_points_to_help)
{
    const auto before = listing();
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "missing INPUT and OUTPUT"},
        {{"tableau.txt"}, "missing OUTPUT"},
        {{"tableau.txt", "a.inc", "b.inc"}, "unexpected argument 'b.inc'"},
        {{"-o", "tableau.txt"}, "unknown option '-o'"},
        {{"tableau.txt", "--x"}, "unknown option '--x'"},
        {{"tableau.txt", "-x", "-y"}, "unknown option '-x'"},
        {{"--help", "tableau.txt"}, "unexpected argument 'tableau.txt'"},
        {{"--version", "x"}, "unexpected argument 'x'"},
        {{"--", "tableau.txt"}, "missing OUTPUT"},
        {{"--", "-", "-", "-"}, "unexpected argument '-'"},
    };
    for (const auto& [arguments, fault] : cases) {
        std::string words;
        for (const std::string& argument : arguments)
            words += " '" + argument + "'";
        const run_result result = run(arguments);
        EXPECT_EQ(result.status, 2) << words;
        EXPECT_EQ(result.out, "") << words;
        EXPECT_EQ(result.err, "tableau2c-generate: " + fault + "\nTry 'tableau2c-generate --help'.\n") << words;
    }
    EXPECT_EQ(listing(), before);
}

TEST_F(generator_run, help_version_and_paths_after_double_dash)
{
    const run_result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(GENERATOR_USAGE)) << help.out;
    EXPECT_TRUE(help.out.find("--version") != std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    const run_result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tableau2c-generate 1.4.1\n");
    EXPECT_EQ(version.err, "");

    fs::rename(directory / "tableau.txt", directory / "-input");
    const run_result dashed = run({"--", "-input", "--table.inc"});
    EXPECT_EQ(dashed.status, 0);
    EXPECT_EQ(dashed.err, "-input:2:1: warning: 1   a:200, b:1, x:1, y:1 [-Wbeyond-triangle]\n");
    EXPECT_EQ(read_file(directory / "--table.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
}

} // namespace
