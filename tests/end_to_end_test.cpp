// Runs the built program in fresh directories and compares every byte it
// leaves: standard output, standard error, exit status, out_x.txt and
// tableau.txt.  As root, where permissions stop nothing, the program runs as
// the unprivileged user 65534.  What surrounds a run (closed standard
// descriptors, limits, links between the two files, signals, a second run)
// is set up around the child before it runs the program.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reference.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t UNPRIVILEGED = 65534;

// What the program is started through: nothing natively; in a cross build
// the emulator and its arguments, which the build hands over.
const std::vector<std::string> EMULATOR = {TABLEAU2C_EMULATOR};

// The tests that user-mode emulation cannot run, by name ("suite.test", or
// "suite.test/" for each of its cases), skipped there with the reason.
struct emulated_skip {
    std::string_view name;
    std::string_view reason;
};

constexpr std::string_view NO_PTRACE = "qemu-user has no ptrace, and the test holds the run with ptrace at a "
                                       "system call of the program";

constexpr std::string_view EMULATOR_PROC = "under qemu-user, /proc shows the emulator's system calls and signal "
                                          "mask, not the program's";

// The emulator runs in the program's process and takes memory of its own,
// so a limit swept around the program's size measures the emulator.
constexpr std::string_view EMULATOR_MEMORY = "the memory limits would apply to the emulator, which needs far "
                                             "more than the program";

constexpr std::array<emulated_skip, 9> CANNOT_RUN_EMULATED{{
    {"signals/interrupted_run_test.run_ends_by_the_signal_and_leaves_no_part_of_a_table/", NO_PTRACE},
    {"every_stop_signal/interrupted_run_test.run_ends_by_the_signal_and_leaves_no_part_of_a_table/", NO_PTRACE},
    {"signals/kept_signal_test.run_ends_as_usual/", NO_PTRACE},
    {"program_run.memory_limits_keep_the_program_from_starting_or_change_nothing", EMULATOR_MEMORY},
    {"interrupted_run_test.ignored_sighup_stays_ignored", NO_PTRACE},
    {"interrupted_run_test.second_run_waits_for_the_first_and_leaves_its_whole_table", NO_PTRACE},
    {"every_stop_signal/generator_signal_test.run_ends_by_the_signal_and_leaves_no_temporary_file/", NO_PTRACE},
    {"generator_run.of_two_runs_at_once_the_later_reader_leaves_its_table", NO_PTRACE},
    {"generator_run.stop_signal_ends_a_run_blocked_on_its_warnings", EMULATOR_PROC},
}};

// Why the current test cannot run under the emulator, or "" when it can.
std::string_view emulated_skip_reason()
{
    const testing::TestInfo* const test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (const emulated_skip& skip : CANNOT_RUN_EMULATED)
        if (skip.name.ends_with('/') ? name.starts_with(skip.name) : name == skip.name)
            return skip.reason;
    return "";
}

// A program that hangs is killed after this long, so that every test ends
// by itself.  Far more than the slowest run takes.
constexpr unsigned WATCHDOG_SECONDS = 120;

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
    // The same file under both names.
    output_links_to_input,
    input_links_to_output,
    output_is_a_hard_link_to_input,
    // Files that are not regular files.
    input_is_a_fifo,
    input_links_to_a_device,
    input_links_to_stdin_a_pipe,
    output_links_to_dev_null,
    output_is_a_fifo,
    output_is_a_fifo_nobody_reads,
    output_is_a_fifo_read_whole,                  // by a reader waiting in its open
    output_is_a_fifo_whose_reader_takes_1000_bytes, // and then leaves
    // Standard descriptors closed when the program starts.
    stdin_closed,
    stdout_closed,
    stderr_closed,
    stdin_and_stdout_closed,
    all_standard_descriptors_closed,
    // Standard output a pipe whose reader has gone.
    stdout_to_a_closed_pipe,
    // Limits.
    file_size_limit_of_8_kib,
    stack_limit_of_64_kib,
    open_files_limit_of_5,
    open_files_limit_of_6,
    stdin_closed_and_open_files_limit_of_5,
    stdin_closed_and_open_files_limit_of_6,
    data_limit,          // RLIMIT_DATA of memory_limit_bytes
    address_space_limit, // RLIMIT_AS of memory_limit_bytes
    // Started to ignore SIGHUP, as nohup starts a program.
    sighup_ignored,
    sigusr1_ignored,
    sigrtmax_ignored,
    sigusr1_blocked,
    umask_027,
    stdin_from_input, // tableau.txt is standard input
    // Descriptors that tableau2c-generate may be told to write through.
    stdout_to_the_pipe,          // the write end of child_pipe_end
    stderr_to_the_pipe,
    stdout_appends_to_log,       // >>log.txt
    descriptor_3_appends_to_log, // 3>>log.txt
    stdout_to_a_deleted_file,    // >gone.txt, then gone.txt removed
    stderr_to_dev_full,
    stderr_appends_to_input,     // 2>>tableau.txt
    stdout_appends_to_input,     // >>tableau.txt
    stdin_and_stderr_are_the_input, // <tableau.txt 2>>tableau.txt
};

enum class output_file {
    table,   // the initializer of the expected cells
    empty,   // emptied, nothing written
    absent,  // never created
    old,     // the old content, untouched
    unread,  // not examined (a link to /dev/full)
    input,   // the input itself, checked as tableau.txt
    table_through_fifo, // the table, read from the FIFO out_x.txt
    table_through_reader, // the table, as the FIFO's reader took it
    first_1000_bytes_through_reader, // the table's first 1,000 bytes, as the reader took them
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

// The limit of setup::data_limit and setup::address_space_limit.
rlim_t memory_limit_bytes = 0;

// The pipe end of setup::stdout_to_the_pipe and setup::stderr_to_the_pipe.
int child_pipe_end = -1;

// Opens path as flags and moves it to descriptor, or ends the child.
void open_as(const char* path, int flags, int descriptor)
{
    const int opened = open(path, flags | O_CLOEXEC, 0600);
    // The copy keeps no close-on-exec; the number itself would.
    if (opened < 0 || (opened == descriptor ? fcntl(opened, F_SETFD, 0) : dup2(opened, descriptor)) < 0)
        _exit(123);
}

// Closes every descriptor above the standard ones that the test's own
// surroundings left open, so that a limit on open files counts the
// program's alone.
void close_inherited_descriptors()
{
    for (int descriptor = STDERR_FILENO + 1; descriptor < 1024; ++descriptor)
        close(descriptor);
}

void set_limit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    if (setrlimit(resource, &limit) != 0)
        _exit(123);
}

// The part of a setup that lives in the child: descriptors, limits and
// signal actions, set just before it runs the program.  (The test sets up
// what lies in the directory.)
void prepare_child(setup before)
{
    switch (before) {
    case setup::open_files_limit_of_5:
        close_inherited_descriptors();
        set_limit(RLIMIT_NOFILE, 5);
        break;
    case setup::open_files_limit_of_6:
        close_inherited_descriptors();
        set_limit(RLIMIT_NOFILE, 6);
        break;
    case setup::stdin_closed_and_open_files_limit_of_5:
        close_inherited_descriptors();
        close(0);
        set_limit(RLIMIT_NOFILE, 5);
        break;
    case setup::stdin_closed_and_open_files_limit_of_6:
        close_inherited_descriptors();
        close(0);
        set_limit(RLIMIT_NOFILE, 6);
        break;
    case setup::data_limit:
        set_limit(RLIMIT_DATA, memory_limit_bytes);
        break;
    case setup::address_space_limit:
        set_limit(RLIMIT_AS, memory_limit_bytes);
        break;
    case setup::sigusr1_ignored:
        if (signal(SIGUSR1, SIG_IGN) == SIG_ERR)
            _exit(123);
        break;
    case setup::sigrtmax_ignored:
        if (signal(SIGRTMAX, SIG_IGN) == SIG_ERR)
            _exit(123);
        break;
    case setup::sigusr1_blocked: {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        if (sigprocmask(SIG_BLOCK, &blocked, nullptr) != 0)
            _exit(123);
        break;
    }
    case setup::stdout_to_dev_full: {
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full < 0 || dup2(full, 1) < 0)
            _exit(123);
        break;
    }
    case setup::stdout_to_a_closed_pipe: {
        std::array<int, 2> ends;
        if (pipe2(ends.data(), O_CLOEXEC) != 0 || close(ends[0]) != 0 || dup2(ends[1], 1) < 0)
            _exit(123);
        break;
    }
    case setup::input_links_to_stdin_a_pipe: {
        // The writing end stays open in the program: a read would wait.
        std::array<int, 2> ends;
        if (pipe(ends.data()) != 0 || dup2(ends[0], 0) < 0)
            _exit(123);
        break;
    }
    case setup::stdin_closed:
        close(0);
        break;
    case setup::stdout_closed:
        close(1);
        break;
    case setup::stderr_closed:
        close(2);
        break;
    case setup::stdin_and_stdout_closed:
        close(0);
        close(1);
        break;
    case setup::all_standard_descriptors_closed:
        close(0);
        close(1);
        close(2);
        break;
    case setup::file_size_limit_of_8_kib: {
        const rlimit limit{8 * 1024, 8 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(123);
        break;
    }
    case setup::stack_limit_of_64_kib: {
        rlimit limit{};
        if (getrlimit(RLIMIT_STACK, &limit) != 0)
            _exit(123);
        limit.rlim_cur = 64 * 1024;
        if (setrlimit(RLIMIT_STACK, &limit) != 0)
            _exit(123);
        break;
    }
    case setup::umask_027:
        umask(027);
        break;
    case setup::stdin_from_input: {
        const int input = open("tableau.txt", O_RDONLY | O_CLOEXEC);
        if (input < 0 || dup2(input, 0) < 0)
            _exit(123);
        break;
    }
    case setup::sighup_ignored:
        if (signal(SIGHUP, SIG_IGN) == SIG_ERR)
            _exit(123);
        break;
    case setup::stdout_to_the_pipe:
    case setup::stderr_to_the_pipe:
        if (dup2(child_pipe_end, before == setup::stdout_to_the_pipe ? 1 : 2) < 0)
            _exit(123);
        break;
    case setup::stdout_appends_to_log:
        open_as("log.txt", O_WRONLY | O_APPEND, 1);
        break;
    case setup::descriptor_3_appends_to_log:
        open_as("log.txt", O_WRONLY | O_APPEND, 3);
        break;
    case setup::stdout_to_a_deleted_file:
        open_as("gone.txt", O_WRONLY | O_TRUNC, 1);
        if (unlink("gone.txt") != 0)
            _exit(123);
        break;
    case setup::stderr_to_dev_full:
        open_as("/dev/full", O_WRONLY, 2);
        break;
    case setup::stderr_appends_to_input:
        open_as("tableau.txt", O_WRONLY | O_APPEND, 2);
        break;
    case setup::stdout_appends_to_input:
        open_as("tableau.txt", O_WRONLY | O_APPEND, 1);
        break;
    case setup::stdin_and_stderr_are_the_input:
        open_as("tableau.txt", O_RDONLY, 0);
        open_as("tableau.txt", O_WRONLY | O_APPEND, 2);
        break;
    default:
        break;
    }
}

// A wait status in words, for the failure messages.
std::string describe_wait_status(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// Whether process waits in the system call number: /proc/PID/syscall begins
// with the number while it does.
bool waits_in(pid_t process, long number)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/syscall");
    std::string first;
    in >> first;
    return first == std::to_string(number);
}

// Starts a process that opens the FIFO at path for reading, waiting there
// for a writer, takes up to limit bytes, writes them to got and leaves.  It
// is waiting in its open when this returns, so the program finds a reader.
pid_t start_fifo_reader(const fs::path& path, const fs::path& got, std::size_t limit)
{
    // Opened here, before the program starts, so that the FIFO has its
    // reader whenever the program opens it; the child then reads.
    const int fifo = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0)
        return -1;
    const pid_t reader = fork();
    if (reader == 0) {
        alarm(WATCHDOG_SECONDS);
        const int out = open(got.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || fcntl(fifo, F_SETFL, 0) != 0)
            _exit(1);
        std::array<char, 4096> piece;
        std::size_t taken = 0;
        for (;;) {
            const ssize_t length = read(fifo, piece.data(), std::min(piece.size(), limit - taken));
            // Until the program has opened the FIFO there is no writer, and
            // a read finds the end at once: only an end after the first
            // bytes is the program's close.
            if (length == 0 && taken == 0) {
                usleep(1000);
                continue;
            }
            if (length <= 0)
                break;
            if (write(out, piece.data(), static_cast<std::size_t>(length)) != length)
                _exit(1);
            taken += static_cast<std::size_t>(length);
            if (taken == limit)
                break;
        }
        _exit(0);
    }
    close(fifo);
    return reader;
}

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
        fs::copy_file(TABLEAU2C_UNSANITIZED_BINARY, binary_directory / "tableau2c-unsanitized");
        fs::copy_file(TABLEAU2C_GENERATE_BINARY, binary_directory / "tableau2c-generate");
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
        if (!EMULATOR.empty() && !emulated_skip_reason().empty())
            GTEST_SKIP() << "under " << EMULATOR.front() << ": " << emulated_skip_reason();
    }

    void TearDown() override
    {
        fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root);
    }

    // Starts the program in directory, as the unprivileged user when run as
    // root, with its standard output and error in files under root named
    // after name.  A traced child stops before it runs the program, for the
    // caller to trace it from there.
    pid_t start(const std::vector<std::string>& arguments, setup before, const std::string& name = "std",
                bool traced = false)
    {
        const fs::path out_path = root / (name + "out");
        const fs::path err_path = root / (name + "err");
        const pid_t child = fork();
        if (child == 0) {
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(directory.c_str()) != 0)
                _exit(120);
            // No core file from a run that SIGQUIT ends.
            const rlimit no_core{0, 0};
            if (setrlimit(RLIMIT_CORE, &no_core) != 0)
                _exit(120);
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED) != 0 || setuid(UNPRIVILEGED) != 0))
                _exit(121);
            if (traced && (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || raise(SIGSTOP) != 0))
                _exit(124);
            std::vector<char*> argv;
            for (const std::string& word : EMULATOR)
                argv.push_back(const_cast<char*>(word.c_str()));
            const std::string program = (binary_directory / program_name).string();
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            // Kept across exec: a program that hangs dies of SIGALRM.
            alarm(WATCHDOG_SECONDS);
            prepare_child(before);
            execv(argv[0], argv.data());
            _exit(122);
        }
        return child;
    }

    // Waits for the program started as name; its status, with what it wrote.
    run_result finish(pid_t child, const std::string& name = "std")
    {
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
        return {WEXITSTATUS(status), read_file(root / (name + "out")), read_file(root / (name + "err"))};
    }

    run_result run(const std::vector<std::string>& arguments, setup before)
    {
        return finish(start(arguments, before));
    }

    // Hands the case's files to the user the program runs as.
    void give_away(const fs::path& path)
    {
        if (geteuid() == 0) {
            ASSERT_EQ(lchown(path.c_str(), UNPRIVILEGED, UNPRIVILEGED), 0);
        }
    }

    static inline fs::path binary_directory;
    // The program run: the test build's, or the one built without the
    // sanitizers.
    std::string program_name = "tableau2c";
    fs::path root;
    fs::path directory;
};

// The table tableau2c-generate writes: out_x.txt's text without the
// backspace, and a final newline.
std::string generated_text(std::string converted)
{
    std::erase(converted, '\b');
    return converted + "\n";
}

class end_to_end_test : public program_run, public testing::WithParamInterface<run_case> {
protected:
    // Runs the generator on tableau.txt, which the converter has just read,
    // and compares it with what the converter did: each diagnostic line
    // becomes a warning at the line of its record's first number, a fault
    // an error, and the table the same but for its ending.
    void expect_generator_as_the_converter(const std::string& input, const run_result& converted)
    {
        program_name = "tableau2c-generate";
        const run_result generated = run({"tableau.txt", "table.inc"}, setup::none);
        program_name = "tableau2c";
        const reference::outcome scanned = reference::scan(input);
        std::string expected_err;
        std::size_t start = 0;
        while (start < converted.out.size()) {
            std::size_t end = converted.out.find('\n', start);
            if (end == std::string::npos)
                end = converted.out.size();
            const std::string line = converted.out.substr(start, end - start);
            start = end + 1;
            if (line == "bonjour" || line == "erreur")
                continue;
            if (line.starts_with("tableau.txt:")) {
                const std::size_t words = line.find(": ") + 2;
                expected_err += line.substr(0, words) + "error: " + line.substr(words) + "\n";
            } else {
                const std::size_t index = std::stoull(line.substr(0, line.find(' ')));
                ASSERT_LT(index, scanned.record_lines.size()) << line;
                expected_err += "tableau.txt:" + std::to_string(scanned.record_lines[index]) + ": warning: " + line +
                                "\n";
            }
        }
        EXPECT_EQ(generated.status, converted.status);
        EXPECT_EQ(generated.out, "");
        EXPECT_EQ(generated.err, expected_err);
        if (converted.status == 0)
            EXPECT_EQ(read_file(directory / "table.inc"), generated_text(read_file(directory / "out_x.txt")));
        else
            EXPECT_FALSE(fs::exists(directory / "table.inc"));
        EXPECT_EQ(read_file(directory / "tableau.txt"), input) << "tableau.txt changed";
    }
};

TEST_P(end_to_end_test, run_leaves_exactly_the_expected_bytes)
{
    const run_case& c = GetParam();
    const fs::path input = directory / "tableau.txt";
    const fs::path output = directory / "out_x.txt";
    give_away(directory);
    if (c.before == setup::input_is_directory) {
        fs::create_directory(input);
        give_away(input);
    } else if (c.before == setup::input_links_to_output) {
        write_file(output, *c.input);
        give_away(output);
        fs::create_symlink("out_x.txt", input);
        give_away(input);
    } else if (c.before == setup::input_is_a_fifo) {
        ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
        give_away(input);
    } else if (c.before == setup::input_links_to_a_device) {
        fs::create_symlink("/dev/null", input);
        give_away(input);
    } else if (c.before == setup::input_links_to_stdin_a_pipe) {
        fs::create_symlink("/proc/self/fd/0", input);
        give_away(input);
    } else if (c.input) {
        write_file(input, *c.input);
        give_away(input);
    }
    if (c.old_output) {
        write_file(output, OLD_OUTPUT);
        give_away(output);
    }
    if (c.before == setup::output_links_to_input) {
        fs::create_symlink("tableau.txt", output);
        give_away(output);
    }
    if (c.before == setup::output_is_a_hard_link_to_input)
        fs::create_hard_link(input, output);
    if (c.before == setup::output_links_to_dev_null) {
        fs::create_symlink("/dev/null", output);
        give_away(output);
    }
    // The test holds the reading end, so the program's table waits in the
    // FIFO until it is read below.
    int fifo_reader = -1;
    if (c.before == setup::output_is_a_fifo) {
        ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
        give_away(output);
        fifo_reader = open(output.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fifo_reader, 0);
    }
    if (c.before == setup::output_is_a_fifo_nobody_reads) {
        ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
        give_away(output);
    }
    // A reader of its own, waiting for the program in its open.
    pid_t reader = -1;
    const fs::path got = root / "got";
    if (c.before == setup::output_is_a_fifo_read_whole ||
        c.before == setup::output_is_a_fifo_whose_reader_takes_1000_bytes) {
        ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
        give_away(output);
        reader = start_fifo_reader(output, got, c.before == setup::output_is_a_fifo_read_whole ? SIZE_MAX : 1000);
        ASSERT_GT(reader, 0);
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

    const run_result result = run(c.arguments, c.before);
    int reader_status = 0;
    if (reader > 0) {
        EXPECT_EQ(waitpid(reader, &reader_status, 0), reader);
        EXPECT_EQ(reader_status, 0) << "the reader of the FIFO failed";
    }

    EXPECT_EQ(result.status, c.expected_status);
    EXPECT_EQ(result.out, c.expected_stdout);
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
    case output_file::input:
        break;
    case output_file::table_through_fifo: {
        std::string text;
        std::array<char, 4096> piece;
        ssize_t length;
        while ((length = read(fifo_reader, piece.data(), piece.size())) > 0)
            text.append(piece.data(), static_cast<std::size_t>(length));
        EXPECT_EQ(text, initializer_text(c.cells));
        break;
    }
    case output_file::table_through_reader:
        EXPECT_EQ(read_file(got), initializer_text(c.cells));
        break;
    case output_file::first_1000_bytes_through_reader:
        EXPECT_EQ(read_file(got), initializer_text(c.cells).substr(0, 1000));
        break;
    }
    if (fifo_reader >= 0)
        close(fifo_reader);

    // The generator on the same input, in ordinary surroundings: the table
    // and the messages are the converter's, in the form of build tools.
    if (c.before == setup::none && c.input && c.arguments.empty())
        expect_generator_as_the_converter(*c.input, result);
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

const std::string DIAGNOSED = "3 5 17 42\n200 1 1 1\n";

// Every key of the triangle once, with y the longest value: a table of
// 97,536 bytes, more than a pipe holds.
std::string every_key_input()
{
    std::string text;
    for (int a = 1; a < 128; ++a)
        for (int b = 1; a + b <= 128; ++b)
            text += std::to_string(a) + " " + std::to_string(b) + " 0 -2147483648\n";
    return text;
}

std::vector<cell> every_cell(long value)
{
    std::vector<cell> cells;
    for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 127; ++column)
            cells.push_back({row, column, value});
    return cells;
}
const std::string DIAGNOSTIC = "1   a:200, b:1, x:1, y:1\n";

// Records enough diagnostic lines, 30 KB of them, to go out while both
// files are still open: a message written into either would show.
constexpr int MANY = 1000;

std::string many_diagnosed(int count = MANY)
{
    std::string text = "3 5 17 42\n";
    for (int i = 1; i <= count; ++i)
        text += "200 1 1 " + std::to_string(i) + "\n";
    return text;
}

std::string many_diagnostics()
{
    std::string text;
    for (int i = 1; i <= MANY; ++i)
        text += std::to_string(i) + "   a:200, b:1, x:1, y:" + std::to_string(i) + "\n";
    return text;
}

// Emptying out_x.txt must never empty the input: the run refuses before it.
INSTANTIATE_TEST_SUITE_P(same_file_under_both_names, end_to_end_test,
    testing::Values(
        run_case{"output_links_to_input", DIAGNOSED, HELLO + "erreur2", 1, output_file::input, {},
                 setup::output_links_to_input},
        run_case{"input_links_to_output", DIAGNOSED, HELLO + "erreur2", 1, output_file::input, {},
                 setup::input_links_to_output},
        run_case{"output_is_a_hard_link_to_input", DIAGNOSED, HELLO + "erreur2", 1, output_file::input, {},
                 setup::output_is_a_hard_link_to_input}),
    case_name);

// An input that never ends (a FIFO the run would itself write) or is not a
// file is refused; an output may be anything that takes the bytes.
INSTANTIATE_TEST_SUITE_P(files_that_are_not_regular, end_to_end_test,
    testing::Values(
        run_case{"input_is_a_fifo", std::nullopt, HELLO + "erreur", 1, output_file::old, {}, setup::input_is_a_fifo,
                 true},
        run_case{"input_links_to_a_device", std::nullopt, HELLO + "erreur", 1, output_file::old, {},
                 setup::input_links_to_a_device, true},
        run_case{"input_links_to_stdin_a_pipe", std::nullopt, HELLO + "erreur", 1, output_file::old, {},
                 setup::input_links_to_stdin_a_pipe, true},
        run_case{"output_links_to_dev_null", DIAGNOSED, HELLO + DIAGNOSTIC, 0, output_file::unread, {},
                 setup::output_links_to_dev_null},
        run_case{"output_links_to_dev_null_and_input_is_broken", "1 1 0 1\nx\n",
                 HELLO + "tableau.txt:2: expected a number, found 'x'\nerreur", 1, output_file::unread, {},
                 setup::output_links_to_dev_null},
        run_case{"output_is_a_fifo", DIAGNOSED, HELLO + DIAGNOSTIC, 0, output_file::table_through_fifo,
                 EXAMPLE_CELL, setup::output_is_a_fifo}),
    case_name);

// A FIFO out_x.txt is opened for writing only: the run is never its own
// reader.  With nobody reading, the table would be lost: the run is refused
// at once.  A reader that leaves before the whole table, larger than a pipe
// holds, has gone through fails the run.
INSTANTIATE_TEST_SUITE_P(fifo_readers, end_to_end_test,
    testing::Values(
        run_case{"output_is_a_fifo_nobody_reads", DIAGNOSED, HELLO + "erreur2", 1, output_file::unread, {},
                 setup::output_is_a_fifo_nobody_reads},
        run_case{"output_is_a_fifo_read_whole", every_key_input(), HELLO, 0, output_file::table_through_reader,
                 every_cell(-2147483648L), setup::output_is_a_fifo_read_whole},
        run_case{"output_is_a_fifo_whose_reader_takes_1000_bytes_and_leaves", every_key_input(), HELLO + "erreur2",
                 1, output_file::first_1000_bytes_through_reader, every_cell(-2147483648L),
                 setup::output_is_a_fifo_whose_reader_takes_1000_bytes}),
    case_name);

// The files of the run never take a closed standard descriptor, so neither
// file receives a message.  A closed standard output fails the run, after
// the table.
INSTANTIATE_TEST_SUITE_P(standard_descriptors, end_to_end_test,
    testing::Values(
        run_case{"stdin_closed", many_diagnosed(), HELLO + many_diagnostics(), 0, output_file::table, EXAMPLE_CELL,
                 setup::stdin_closed, true},
        run_case{"stderr_closed", many_diagnosed(), HELLO + many_diagnostics(), 0, output_file::table, EXAMPLE_CELL,
                 setup::stderr_closed, true},
        run_case{"stdout_closed", many_diagnosed(), "", 1, output_file::table, EXAMPLE_CELL, setup::stdout_closed,
                 true},
        run_case{"stdin_and_stdout_closed", many_diagnosed(), "", 1, output_file::table, EXAMPLE_CELL,
                 setup::stdin_and_stdout_closed, true},
        run_case{"all_standard_descriptors_closed", many_diagnosed(), "", 1, output_file::table, EXAMPLE_CELL,
                 setup::all_standard_descriptors_closed, true},
        run_case{"stdout_closed_and_input_is_broken", many_diagnosed() + "x\n", "", 1, output_file::empty, {},
                 setup::stdin_and_stdout_closed, true},
        run_case{"stdout_to_a_closed_pipe", many_diagnosed(), "", 1, output_file::table, EXAMPLE_CELL,
                 setup::stdout_to_a_closed_pipe, true},
        // More lines than the buffer holds, which would go out while the
        // input is read: nothing is written, not even the greeting.
        run_case{"stdout_appends_to_input", many_diagnosed(3 * MANY), "", 1, output_file::old, {},
                 setup::stdout_appends_to_input, true}),
    case_name);

INSTANTIATE_TEST_SUITE_P(limits, end_to_end_test,
    testing::Values(
        run_case{"file_size_limit_stops_the_table", DIAGNOSED, HELLO + DIAGNOSTIC + "erreur2", 1, output_file::empty,
                 {}, setup::file_size_limit_of_8_kib, true},
        run_case{"file_size_limit_with_a_broken_input", "1 1 0 1\nx\n",
                 HELLO + "tableau.txt:2: expected a number, found 'x'\nerreur", 1, output_file::empty, {},
                 setup::file_size_limit_of_8_kib, true},
        run_case{"stack_limit_of_64_kib", DIAGNOSED, HELLO + DIAGNOSTIC, 0, output_file::table, EXAMPLE_CELL,
                 setup::stack_limit_of_64_kib, true},
        run_case{"stack_limit_of_64_kib_with_a_broken_input", "1 1 0 1\n200 1 1 1\n1 x\n",
                 HELLO + DIAGNOSTIC + "tableau.txt:3: expected a number, found 'x'\nerreur", 1, output_file::empty,
                 {}, setup::stack_limit_of_64_kib, true}),
    case_name);

// The run needs two descriptors for out_x.txt beside the input's (and a
// third where out_x.txt would take a closed standard descriptor); it takes
// them all before out_x.txt may be created, so a run that cannot have them
// creates nothing.
INSTANTIATE_TEST_SUITE_P(open_files_limits, end_to_end_test,
    testing::Values(
        run_case{"open_files_limit_of_5_creates_no_output", DIAGNOSED, HELLO + "erreur2", 1, output_file::absent, {},
                 setup::open_files_limit_of_5},
        run_case{"open_files_limit_of_5_leaves_old_output", DIAGNOSED, HELLO + "erreur2", 1, output_file::old, {},
                 setup::open_files_limit_of_5, true},
        run_case{"open_files_limit_of_6", DIAGNOSED, HELLO + DIAGNOSTIC, 0, output_file::table, EXAMPLE_CELL,
                 setup::open_files_limit_of_6},
        run_case{"stdin_closed_and_open_files_limit_of_5_creates_no_output", DIAGNOSED, HELLO + "erreur2", 1,
                 output_file::absent, {}, setup::stdin_closed_and_open_files_limit_of_5},
        run_case{"stdin_closed_and_open_files_limit_of_6", DIAGNOSED, HELLO + DIAGNOSTIC, 0, output_file::table,
                 EXAMPLE_CELL, setup::stdin_closed_and_open_files_limit_of_6}),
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
    const run_result result = run({}, setup::none);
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
    const run_result result = run({}, setup::none);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, HELLO + "1   a:200, b:1, x:1, y:1\ntableau.txt:3: expected a number, found ','\nerreur");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(directory / "out_x.txt"), "");
    expect_input_unchanged(head, piece, 1'000'000);
}

// out_x.txt is opened as before: created with the permissions the umask
// leaves of 0666, and written through a symbolic link.
TEST_F(program_run, output_is_created_with_the_default_permissions)
{
    give_away(directory);
    write_file(directory / "tableau.txt", DIAGNOSED);
    give_away(directory / "tableau.txt");
    const run_result result = run({}, setup::umask_027);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(fs::status(directory / "out_x.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(read_file(directory / "out_x.txt"), initializer_text(EXAMPLE_CELL));
}

TEST_F(program_run, output_is_written_through_a_symbolic_link)
{
    give_away(directory);
    write_file(directory / "tableau.txt", DIAGNOSED);
    give_away(directory / "tableau.txt");
    write_file(directory / "table.txt", OLD_OUTPUT);
    give_away(directory / "table.txt");
    fs::create_symlink("table.txt", directory / "out_x.txt");
    give_away(directory / "out_x.txt");
    const run_result result = run({}, setup::none);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(fs::is_symlink(directory / "out_x.txt"));
    EXPECT_EQ(read_file(directory / "table.txt"), initializer_text(EXAMPLE_CELL));
}

// A valid run of the program built without the sanitizers, under memory
// limits from far below what it needs to start to above: once it runs it
// needs no memory but what it started with, so a limit either keeps it from
// starting at all (the loader fails, or the kernel ends it) or changes
// nothing it writes.  A run that fails for want of memory would say
// "erreur", as if the input were missing.
TEST_F(program_run, memory_limits_keep_the_program_from_starting_or_change_nothing)
{
    program_name = "tableau2c-unsanitized";
    give_away(directory);
    write_file(directory / "tableau.txt", DIAGNOSED);
    give_away(directory / "tableau.txt");
    const fs::path output = directory / "out_x.txt";
    struct sweep {
        setup before;
        rlim_t from;
        rlim_t to;
        rlim_t step;
    };
    for (const sweep& limits : {sweep{setup::data_limit, 0, 2 << 20, 8 << 10},
                                sweep{setup::address_space_limit, 1 << 20, 6 << 20, 16 << 10}}) {
        int started = 0;
        int not_started = 0;
        for (rlim_t limit = limits.from; limit <= limits.to; limit += limits.step) {
            fs::remove(output);
            memory_limit_bytes = limit;
            const pid_t child = start({}, limits.before);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            const std::string out = read_file(root / "stdout");
            const std::string where = (limits.before == setup::data_limit ? "RLIMIT_DATA " : "RLIMIT_AS ") +
                                      std::to_string(limit) + ": " + describe_wait_status(status);
            if (out.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
                ++not_started;
                continue;
            }
            ++started;
            EXPECT_EQ(out, HELLO + DIAGNOSTIC) << where;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << where;
            EXPECT_EQ(read_file(output), initializer_text(EXAMPLE_CELL)) << where;
        }
        // The sweep reaches below what the program needs, and above.
        EXPECT_GT(started, 0);
        EXPECT_GT(not_started, 0);
    }
    EXPECT_EQ(read_file(directory / "tableau.txt"), DIAGNOSED);
}

// Where a traced run is stopped, at the entry of a system call.
enum class stop_point {
    locking,     // flock: out_x.txt is open, not yet emptied
    reading,     // the first read of tableau.txt: out_x.txt is locked and emptied
    first_write, // the first write to out_x.txt: the table is being written
    closing,     // the first close of out_x.txt: the whole table is in it
    // tableau2c-generate's stretch with a temporary file:
    temporary_write, // the first write to the temporary file
    renaming,        // the rename of the temporary file over the table
};

// Whether descriptor, in process, is a temporary file of tableau2c-generate.
bool descriptor_is_temporary(pid_t process, std::uint64_t descriptor)
{
    std::error_code error;
    const fs::path target = fs::read_symlink(
        "/proc/" + std::to_string(process) + "/fd/" + std::to_string(descriptor), error);
    return !error && target.filename().string().starts_with(".tableau2c-generate.");
}

// Whether descriptor, in process, is the file at path.
bool descriptor_is(pid_t process, std::uint64_t descriptor, const fs::path& path)
{
    const std::string link = "/proc/" + std::to_string(process) + "/fd/" + std::to_string(descriptor);
    struct stat of_descriptor;
    struct stat of_path;
    return stat(link.c_str(), &of_descriptor) == 0 && stat(path.c_str(), &of_path) == 0 &&
           of_descriptor.st_dev == of_path.st_dev && of_descriptor.st_ino == of_path.st_ino;
}

bool reached(pid_t child, stop_point point, const __ptrace_syscall_info& call, const fs::path& output)
{
    switch (point) {
    case stop_point::locking:
        return call.entry.nr == SYS_flock;
    case stop_point::reading:
        return call.entry.nr == SYS_read && descriptor_is(child, call.entry.args[0], output.parent_path() / "tableau.txt");
    case stop_point::first_write:
        return call.entry.nr == SYS_write && descriptor_is(child, call.entry.args[0], output);
    case stop_point::closing:
        return call.entry.nr == SYS_close && descriptor_is(child, call.entry.args[0], output);
    case stop_point::temporary_write:
        return call.entry.nr == SYS_write && descriptor_is_temporary(child, call.entry.args[0]);
    case stop_point::renaming:
#ifdef SYS_rename // not on AArch64, which has the renameat calls alone
        if (call.entry.nr == SYS_rename)
            return true;
#endif
        return call.entry.nr == SYS_renameat || call.entry.nr == SYS_renameat2;
    }
    return false;
}

// Runs a child started traced on to the entry of the first system call at
// point, where it stays stopped.  False, with its wait status in
// end_status, when it ended before.
bool run_to(pid_t child, stop_point point, const fs::path& output, int& end_status)
{
    end_status = 0;
    int status = 0;
    // The stop the child made itself before it runs the program.
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return false;
    const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    if (ptrace(PTRACE_SETOPTIONS, child, nullptr, options) != 0)
        return false;
    long signal_to_pass = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, signal_to_pass) != 0)
            return false;
        signal_to_pass = 0;
        if (waitpid(child, &status, 0) != child)
            return false;
        if (!WIFSTOPPED(status)) {
            end_status = status;
            return false;
        }
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info call{};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call) <= 0)
                return false;
            if (call.op == PTRACE_SYSCALL_INFO_ENTRY && reached(child, point, call, output))
                return true;
        } else if (status >> 16 == 0) {
            // A signal sent to the child, not a stop of the tracing itself.
            signal_to_pass = WSTOPSIG(status);
        }
    }
}

// run_to for a test: a run that ends before the point is a failure, and
// gone.
bool hold_at(pid_t child, stop_point point, const fs::path& output)
{
    int end_status = 0;
    if (run_to(child, point, output, end_status))
        return true;
    ADD_FAILURE() << "the run never reached the stop: " << describe_wait_status(end_status);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return false;
}

struct interrupt_case {
    std::string name;
    int signal_number;
    stop_point point;
    output_file expected_output;
};

void PrintTo(const interrupt_case& c, std::ostream* out)
{
    *out << c.name;
}

// A run stopped by a signal at a given point of its life: it ends by that
// signal, and out_x.txt holds the old file, nothing, or the whole table,
// never a part of one.  The run is held with ptrace at the point, sent the
// signal and let go.
class interrupted_run_test : public program_run, public testing::WithParamInterface<interrupt_case> {
protected:
    // Starts a traced run and holds it at point; false, the run gone, if it
    // ends before.
    bool start_held_at(stop_point point, pid_t& child, const std::string& name = "std")
    {
        child = start({}, setup::none, name, true);
        return hold_at(child, point, directory / "out_x.txt");
    }
};

TEST_P(interrupted_run_test, run_ends_by_the_signal_and_leaves_no_part_of_a_table)
{
    const interrupt_case& c = GetParam();
    const fs::path input = directory / "tableau.txt";
    const fs::path output = directory / "out_x.txt";
    give_away(directory);
    write_file(input, DIAGNOSED);
    give_away(input);
    write_file(output, OLD_OUTPUT);
    give_away(output);

    pid_t child = 0;
    if (!start_held_at(c.point, child))
        return;
    ASSERT_EQ(kill(child, c.signal_number), 0);
    ASSERT_EQ(ptrace(PTRACE_DETACH, child, nullptr, nullptr), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << describe_wait_status(status);

    EXPECT_EQ(read_file(input), DIAGNOSED) << "tableau.txt changed";
    switch (c.expected_output) {
    case output_file::old:
        EXPECT_EQ(read_file(output), OLD_OUTPUT);
        break;
    case output_file::empty:
        EXPECT_EQ(read_file(output), "");
        break;
    default:
        EXPECT_EQ(read_file(output), initializer_text(EXAMPLE_CELL));
        break;
    }
}

auto interrupt_case_name = [](const testing::TestParamInfo<interrupt_case>& info) { return info.param.name; };

std::vector<interrupt_case> interrupt_cases()
{
    const std::array<std::pair<const char*, int>, 4> signals{
        {{"sigint", SIGINT}, {"sigterm", SIGTERM}, {"sighup", SIGHUP}, {"sigquit", SIGQUIT}}};
    std::vector<interrupt_case> cases;
    for (const auto& [name, number] : signals) {
        const std::string prefix = name;
        cases.push_back({prefix + "_before_out_x_is_emptied_leaves_it_untouched", number, stop_point::locking,
                         output_file::old});
        cases.push_back({prefix + "_while_the_table_is_written_leaves_out_x_empty", number, stop_point::first_write,
                         output_file::empty});
        cases.push_back({prefix + "_at_the_close_leaves_the_whole_table", number, stop_point::closing,
                         output_file::table});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(signals, interrupted_run_test, testing::ValuesIn(interrupt_cases()), interrupt_case_name);

// Every signal sent from outside whose default action ends the process,
// the two real-time signals below the C library's SIGRTMIN included: it
// keeps them for itself, yet anyone may send them.
std::vector<std::pair<std::string, int>> stop_signals()
{
    std::vector<std::pair<std::string, int>> signals{
        {"sighup", SIGHUP},     {"sigint", SIGINT},   {"sigquit", SIGQUIT},     {"sigterm", SIGTERM},
        {"sigalrm", SIGALRM},   {"sigusr1", SIGUSR1}, {"sigusr2", SIGUSR2},     {"sigxcpu", SIGXCPU},
        {"sigvtalrm", SIGVTALRM}, {"sigprof", SIGPROF}, {"sigio", SIGIO},       {"sigpwr", SIGPWR},
        {"sigsys", SIGSYS},     {"sigstkflt", SIGSTKFLT}, {"signal_32", 32},    {"signal_33", 33}};
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        signals.emplace_back("sigrtmin_plus_" + std::to_string(number - SIGRTMIN), number);
    return signals;
}

// The same for the whole list: empty while the input is read and while the
// table is written, whole at the close.  (The four above have their cases
// at the write and at the close already.)
std::vector<interrupt_case> every_stop_signal_cases()
{
    std::vector<interrupt_case> cases;
    for (const auto& [name, number] : stop_signals()) {
        cases.push_back({name + "_while_the_input_is_read_leaves_out_x_empty", number, stop_point::reading,
                         output_file::empty});
        if (number == SIGINT || number == SIGTERM || number == SIGHUP || number == SIGQUIT)
            continue;
        cases.push_back({name + "_while_the_table_is_written_leaves_out_x_empty", number, stop_point::first_write,
                         output_file::empty});
        cases.push_back({name + "_at_the_close_leaves_the_whole_table", number, stop_point::closing,
                         output_file::table});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(every_stop_signal, interrupted_run_test, testing::ValuesIn(every_stop_signal_cases()),
                         interrupt_case_name);

struct kept_signal_case {
    std::string name;
    setup before;
    int signal_number;
};

void PrintTo(const kept_signal_case& c, std::ostream* out)
{
    *out << c.name;
}

// A stop signal ignored or blocked when the run starts stays so: sent while
// the table is written, it changes nothing.
class kept_signal_test : public program_run, public testing::WithParamInterface<kept_signal_case> {};

TEST_P(kept_signal_test, run_ends_as_usual)
{
    const kept_signal_case& c = GetParam();
    const fs::path output = directory / "out_x.txt";
    give_away(directory);
    write_file(directory / "tableau.txt", DIAGNOSED);
    give_away(directory / "tableau.txt");
    const pid_t child = start({}, c.before, "std", true);
    int end_status = 0;
    ASSERT_TRUE(run_to(child, stop_point::first_write, output, end_status)) << describe_wait_status(end_status);
    ASSERT_EQ(kill(child, c.signal_number), 0);
    ASSERT_EQ(ptrace(PTRACE_DETACH, child, nullptr, nullptr), 0);
    const run_result result = finish(child);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, HELLO + DIAGNOSTIC);
    EXPECT_EQ(read_file(output), initializer_text(EXAMPLE_CELL));
}

INSTANTIATE_TEST_SUITE_P(signals, kept_signal_test,
    testing::Values(kept_signal_case{"ignored_sigusr1", setup::sigusr1_ignored, SIGUSR1},
                    kept_signal_case{"ignored_sigrtmax", setup::sigrtmax_ignored, SIGRTMAX},
                    kept_signal_case{"blocked_sigusr1", setup::sigusr1_blocked, SIGUSR1}),
    [](const testing::TestParamInfo<kept_signal_case>& info) { return info.param.name; });

// A run started to ignore SIGHUP keeps ignoring it while it writes.
TEST_F(interrupted_run_test, ignored_sighup_stays_ignored)
{
    const fs::path output = directory / "out_x.txt";
    give_away(directory);
    write_file(directory / "tableau.txt", DIAGNOSED);
    give_away(directory / "tableau.txt");
    const pid_t child = start({}, setup::sighup_ignored, "std", true);
    int end_status = 0;
    ASSERT_TRUE(run_to(child, stop_point::first_write, output, end_status)) << describe_wait_status(end_status);
    ASSERT_EQ(kill(child, SIGHUP), 0);
    ASSERT_EQ(ptrace(PTRACE_DETACH, child, nullptr, nullptr), 0);
    const run_result result = finish(child);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, HELLO + DIAGNOSTIC);
    EXPECT_EQ(read_file(output), initializer_text(EXAMPLE_CELL));
}

// Two runs at once on one out_x.txt: the second waits until the first has
// closed its table, then leaves its own, whole.  The first is held at its
// first write to out_x.txt; tableau.txt, which it has read by then, is
// replaced for the second.
TEST_F(interrupted_run_test, second_run_waits_for_the_first_and_leaves_its_whole_table)
{
    const fs::path input = directory / "tableau.txt";
    const fs::path output = directory / "out_x.txt";
    give_away(directory);
    write_file(input, DIAGNOSED);
    give_away(input);

    pid_t first = 0;
    if (!start_held_at(stop_point::first_write, first, "first"))
        return;
    const std::string second_input = "1 1 0 7\n";
    write_file(input, second_input);
    const pid_t second = start({}, setup::none, "second");
    int second_status = 0;
    bool second_ended = false;
    while (!(second_ended = waitpid(second, &second_status, WNOHANG) == second) && !waits_in(second, SYS_flock))
        usleep(1000);
    EXPECT_FALSE(second_ended) << "the second run did not wait: " << describe_wait_status(second_status);
    EXPECT_EQ(read_file(output), "") << "written while the first run holds it";
    // What it has to say so far is out before it waits.
    EXPECT_EQ(read_file(root / "secondout"), HELLO);

    ASSERT_EQ(ptrace(PTRACE_DETACH, first, nullptr, nullptr), 0);
    const run_result first_result = finish(first, "first");
    EXPECT_EQ(first_result.status, 0);
    EXPECT_EQ(first_result.out, HELLO + DIAGNOSTIC);
    if (!second_ended) {
        const run_result second_result = finish(second, "second");
        EXPECT_EQ(second_result.status, 0);
        EXPECT_EQ(second_result.out, HELLO);
    }
    EXPECT_EQ(read_file(output), initializer_text({{0, 0, 7}}));
    EXPECT_EQ(read_file(input), second_input);
}

// tableau2c-generate INPUT OUTPUT: the converter's table for build tools.
// Its tables and messages are held against the converter's on every input
// above (end_to_end_test); here, what is its own.

const std::string GENERATOR_USAGE = "usage: tableau2c-generate INPUT OUTPUT\n";
const std::string GENERATOR_WARNING = "tableau.txt:2: warning: 1   a:200, b:1, x:1, y:1\n";

class generator_run : public program_run {
protected:
    void SetUp() override
    {
        program_run::SetUp();
        program_name = "tableau2c-generate";
        give_away(directory);
        write_file(directory / "tableau.txt", DIAGNOSED);
        give_away(directory / "tableau.txt");
    }

    // The names in directory, each with its inode: what a run must leave
    // as it was.
    std::vector<std::pair<std::string, ino_t>> listing()
    {
        std::vector<std::pair<std::string, ino_t>> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
            struct stat status;
            EXPECT_EQ(lstat(entry.path().c_str(), &status), 0);
            names.emplace_back(fs::relative(entry.path(), directory).string(), status.st_ino);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(generator_run, read_only_input_in_a_read_only_tree)
{
    const fs::path build = root / "build";
    fs::create_directory(build);
    give_away(build);
    fs::permissions(directory / "tableau.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    const run_result result = run({"tableau.txt", (build / "table.inc").string()}, setup::none);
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
    ASSERT_EQ(run({"tableau.txt", "table.inc"}, setup::none).status, 0);
    fs::permissions(table, fs::perms::owner_read | fs::perms::owner_write);
    const auto long_ago = fs::last_write_time(table) - std::chrono::hours(24);
    fs::last_write_time(table, long_ago);
    const auto before = listing();

    // With no descriptor to spare, too: the comparison needs none of its
    // own.
    for (const setup before_run : {setup::none, setup::open_files_limit_of_5}) {
        const run_result again = run({"tableau.txt", "table.inc"}, before_run);
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.err, GENERATOR_WARNING);
        EXPECT_EQ(listing(), before) << "a file replaced, left behind or added";
        EXPECT_EQ(fs::last_write_time(table), long_ago);
    }

    write_file(directory / "tableau.txt", "1 1 0 7\n");
    const run_result changed = run({"tableau.txt", "table.inc"}, setup::none);
    EXPECT_EQ(changed.status, 0);
    EXPECT_EQ(changed.err, "");
    EXPECT_EQ(read_file(table), generated_text(initializer_text({{0, 0, 7}})));
    EXPECT_EQ(listing().size(), before.size()) << "a temporary file left behind";
    EXPECT_EQ(fs::status(table).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A replaced file keeps its whole mode, the set-ID bits too, which a write
// by anyone but root would clear.
TEST_F(generator_run, replaced_table_keeps_its_set_id_bits)
{
    const fs::path table = directory / "table.inc";
    write_file(table, OLD_OUTPUT);
    give_away(table);
    const fs::perms mode = fs::perms::set_uid | fs::perms::set_gid | fs::perms::owner_all | fs::perms::group_read |
                           fs::perms::group_exec;
    fs::permissions(table, mode);
    const run_result result = run({"tableau.txt", "table.inc"}, setup::none);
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
    const run_result result = run({"tableau.txt", path}, setup::none);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, GENERATOR_WARNING);
    EXPECT_EQ(read_file(directory / "tables" / "table.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
    EXPECT_EQ(std::distance(fs::directory_iterator(directory / "tables"), fs::directory_iterator{}), 1);
}

// A new table gets 0666 less the umask; through a symbolic link, the
// link's target is replaced and the link stays.
TEST_F(generator_run, new_table_has_the_default_permissions_and_links_are_followed)
{
    const run_result created = run({"tableau.txt", "table.inc"}, setup::umask_027);
    EXPECT_EQ(created.status, 0);
    EXPECT_EQ(fs::status(directory / "table.inc").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    fs::create_directory(directory / "tables");
    give_away(directory / "tables");
    write_file(directory / "tables" / "real.inc", OLD_OUTPUT);
    give_away(directory / "tables" / "real.inc");
    fs::create_symlink("tables/real.inc", directory / "link.inc");
    give_away(directory / "link.inc");
    const run_result linked = run({"tableau.txt", "link.inc"}, setup::none);
    EXPECT_EQ(linked.status, 0);
    EXPECT_TRUE(fs::is_symlink(directory / "link.inc"));
    EXPECT_EQ(read_file(directory / "tables" / "real.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
    EXPECT_EQ(std::distance(fs::directory_iterator(directory / "tables"), fs::directory_iterator{}), 1);
}

// "-" reads standard input and writes standard output; a faulty input
// writes nothing there either.
TEST_F(generator_run, standard_input_and_output)
{
    const run_result whole = run({"-", "-"}, setup::stdin_from_input);
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.out, generated_text(initializer_text(EXAMPLE_CELL)));
    EXPECT_EQ(whole.err, "-:2: warning: 1   a:200, b:1, x:1, y:1\n");

    write_file(directory / "tableau.txt", "1 1 0 1\n\n3, 5 17 42\n");
    const run_result faulty = run({"-", "-"}, setup::stdin_from_input);
    EXPECT_EQ(faulty.status, 1);
    EXPECT_EQ(faulty.out, "");
    EXPECT_EQ(faulty.err, "-:3: error: expected a number, found ','\n");
}

// No file of the run takes a closed standard descriptor: the table goes to
// its file and the input is left as it was.  A warning that cannot reach a
// closed standard error fails the run before the table, which is not
// written.
TEST_F(generator_run, closed_standard_descriptors_take_no_file)
{
    for (const std::string& input : {std::string("1 1 0 7\n"), DIAGNOSED}) {
        write_file(directory / "tableau.txt", input);
        const run_result result = run({"tableau.txt", "table.inc"}, setup::all_standard_descriptors_closed);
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
    const fs::path fifo = directory / "records";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    give_away(fifo);
    const pid_t writer = fork();
    if (writer == 0) {
        alarm(WATCHDOG_SECONDS);
        const int end = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        _exit(end >= 0 && write(end, DIAGNOSED.data(), DIAGNOSED.size()) == static_cast<ssize_t>(DIAGNOSED.size())
                  ? 0
                  : 1);
    }
    const run_result result = run({"records", "table.inc"}, setup::none);
    int writer_status = 0;
    EXPECT_EQ(waitpid(writer, &writer_status, 0), writer);
    EXPECT_EQ(writer_status, 0);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "records:2: warning: 1   a:200, b:1, x:1, y:1\n");
    EXPECT_EQ(read_file(directory / "table.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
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
        const run_result result = run({"tableau.txt", output}, setup::none);
        EXPECT_EQ(result.status, 1) << output;
        EXPECT_EQ(result.out, "") << output;
        EXPECT_EQ(result.err, GENERATOR_WARNING + "tableau.txt:3: error: incomplete record: 2 of 4 numbers\n");
        EXPECT_EQ(listing(), before) << output;
        EXPECT_EQ(read_file(directory / "old.inc"), OLD_OUTPUT);
    }
}

struct generator_failure_case {
    std::string name;
    std::vector<std::string> arguments;
    std::string expected_err;
    setup before = setup::none;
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
    const run_result result = run(c.arguments, c.before);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.expected_err);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(read_file(directory / "tableau.txt"), DIAGNOSED);
    EXPECT_EQ(read_file(directory / "old.inc"), OLD_OUTPUT);
}

auto generator_failure_name = [](const testing::TestParamInfo<generator_failure_case>& info) {
    return info.param.name;
};

INSTANTIATE_TEST_SUITE_P(files, generator_failure_test,
    testing::Values(
        generator_failure_case{"missing_input", {"missing.txt", "old.inc"},
                               "tableau2c-generate: missing.txt: No such file or directory\n"},
        generator_failure_case{"input_is_a_directory", {"locked", "old.inc"},
                               "tableau2c-generate: locked: Is a directory\n"},
        generator_failure_case{"closed_standard_input", {"-", "old.inc"},
                               "tableau2c-generate: -: Bad file descriptor\n", setup::stdin_closed},
        generator_failure_case{"output_on_a_full_disk", {"tableau.txt", "/dev/full"},
                               GENERATOR_WARNING + "tableau2c-generate: /dev/full: No space left on device\n"},
        generator_failure_case{"output_beyond_the_file_size_limit", {"tableau.txt", "old.inc"},
                               GENERATOR_WARNING + "tableau2c-generate: old.inc: File too large\n",
                               setup::file_size_limit_of_8_kib},
        generator_failure_case{"output_in_a_directory_not_the_users", {"tableau.txt", "locked/table.inc"},
                               GENERATOR_WARNING + "tableau2c-generate: locked/table.inc: Permission denied\n"},
        generator_failure_case{"output_in_a_missing_directory", {"tableau.txt", "missing/table.inc"},
                               GENERATOR_WARNING + "tableau2c-generate: missing/table.inc: No such file or directory\n"},
        generator_failure_case{"output_is_a_directory", {"tableau.txt", "locked"},
                               GENERATOR_WARNING + "tableau2c-generate: locked: Is a directory\n"},
        generator_failure_case{"closed_standard_output", {"tableau.txt", "-"},
                               GENERATOR_WARNING + "tableau2c-generate: -: Bad file descriptor\n",
                               setup::stdout_closed},
        generator_failure_case{"output_is_the_input", {"tableau.txt", "tableau.txt"},
                               GENERATOR_WARNING + "tableau2c-generate: tableau.txt: the same file as the input\n"},
        generator_failure_case{"output_links_to_the_input", {"tableau.txt", "input_link.inc"},
                               GENERATOR_WARNING + "tableau2c-generate: input_link.inc: the same file as the input\n"},
        generator_failure_case{"standard_input_is_the_output", {"-", "tableau.txt"},
                               "-:2: warning: 1   a:200, b:1, x:1, y:1\n"
                               "tableau2c-generate: tableau.txt: the same file as the input\n",
                               setup::stdin_from_input},
        // A descriptor named by its link fails as "-" does.
        generator_failure_case{"dev_stdout_closed", {"tableau.txt", "/dev/stdout"},
                               GENERATOR_WARNING + "tableau2c-generate: /dev/stdout: Bad file descriptor\n",
                               setup::stdout_closed},
        generator_failure_case{"dev_stdout_is_the_input", {"tableau.txt", "/dev/stdout"},
                               GENERATOR_WARNING + "tableau2c-generate: /dev/stdout: the same file as the input\n",
                               setup::stdout_appends_to_input},
        // A warning that standard error does not take fails the run before
        // OUTPUT is touched; a standard error that is the input takes none.
        generator_failure_case{"warning_to_a_full_standard_error", {"tableau.txt", "old.inc"}, "",
                               setup::stderr_to_dev_full},
        generator_failure_case{"warning_to_a_full_standard_error_and_a_new_output", {"tableau.txt", "new.inc"}, "",
                               setup::stderr_to_dev_full},
        generator_failure_case{"warning_to_a_closed_standard_error", {"tableau.txt", "old.inc"}, "",
                               setup::stderr_closed},
        generator_failure_case{"standard_error_is_the_input", {"tableau.txt", "old.inc"}, "",
                               setup::stderr_appends_to_input},
        generator_failure_case{"standard_error_is_the_input_read_as_standard_input", {"-", "old.inc"}, "",
                               setup::stdin_and_stderr_are_the_input}),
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
    setup before;
    table_place place;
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
    holder = fork();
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
    child_pipe_end = ends[1];
    pid_t holder = -1;
    std::string output = c.output;
    if (c.place == table_place::other_process_file) {
        output = start_other_holder(directory, holder);
        ASSERT_NE(output, "");
    }
    auto expected_listing = listing();
    if (c.before == setup::stdout_to_a_deleted_file)
        std::erase_if(expected_listing, [](const auto& entry) { return entry.first == "gone.txt"; });

    const run_result result = run({"tableau.txt", output}, c.before);
    close(ends[1]);
    child_pipe_end = -1;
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
        generator_descriptor_case{"dev_stdout", "/dev/stdout", setup::none, table_place::standard_output},
        generator_descriptor_case{"dev_stdout_a_pipe", "/dev/stdout", setup::stdout_to_the_pipe,
                                  table_place::the_pipe},
        generator_descriptor_case{"dev_stdout_appending", "/dev/stdout", setup::stdout_appends_to_log,
                                  table_place::log_after_its_text},
        generator_descriptor_case{"dev_stdout_a_deleted_file", "/dev/stdout", setup::stdout_to_a_deleted_file,
                                  table_place::the_deleted_file},
        generator_descriptor_case{"dev_stderr", "/dev/stderr", setup::none, table_place::standard_error},
        generator_descriptor_case{"dev_fd_3_appending", "/dev/fd/3", setup::descriptor_3_appends_to_log,
                                  table_place::log_after_its_text},
        generator_descriptor_case{"proc_self_fd_3_appending", "/proc/self/fd/3", setup::descriptor_3_appends_to_log,
                                  table_place::log_after_its_text},
        generator_descriptor_case{"proc_thread_self_fd_1_a_pipe", "/proc/thread-self/fd/1",
                                  setup::stdout_to_the_pipe, table_place::the_pipe},
        generator_descriptor_case{"another_process_descriptor", "", setup::none,
                                  table_place::other_process_file}),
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
        const run_result result = run(arguments, setup::none);
        EXPECT_EQ(result.status, 2) << words;
        EXPECT_EQ(result.out, "") << words;
        EXPECT_EQ(result.err, "tableau2c-generate: " + fault + "\nTry 'tableau2c-generate --help'.\n") << words;
    }
    EXPECT_EQ(listing(), before);
}

TEST_F(generator_run, help_version_and_paths_after_double_dash)
{
    const run_result help = run({"--help"}, setup::none);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(GENERATOR_USAGE)) << help.out;
    EXPECT_TRUE(help.out.find("--version") != std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    const run_result version = run({"--version"}, setup::none);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tableau2c-generate 1.1.0\n");
    EXPECT_EQ(version.err, "");

    fs::rename(directory / "tableau.txt", directory / "-input");
    const run_result dashed = run({"--", "-input", "--table.inc"}, setup::none);
    EXPECT_EQ(dashed.status, 0);
    EXPECT_EQ(dashed.err, "-input:2: warning: 1   a:200, b:1, x:1, y:1\n");
    EXPECT_EQ(read_file(directory / "--table.inc"), generated_text(initializer_text(EXAMPLE_CELL)));
}

struct generator_signal_case {
    std::string name;
    int signal_number;
    stop_point point;
};

void PrintTo(const generator_signal_case& c, std::ostream* out)
{
    *out << c.name;
}

class generator_signal_test : public generator_run, public testing::WithParamInterface<generator_signal_case> {};

// Every stop signal, while the temporary file is written and at its rename:
// the run ends by the signal, leaves no temporary file, and the table is the
// old one or the whole new one.  Held with ptrace at the point, sent the
// signal and let go.
TEST_P(generator_signal_test, run_ends_by_the_signal_and_leaves_no_temporary_file)
{
    const generator_signal_case& c = GetParam();
    const fs::path table = directory / "table.inc";
    write_file(table, OLD_OUTPUT);
    give_away(table);
    const pid_t child = start({"tableau.txt", "table.inc"}, setup::none, "std", true);
    if (!hold_at(child, c.point, table))
        return;
    ASSERT_EQ(kill(child, c.signal_number), 0);
    ASSERT_EQ(ptrace(PTRACE_DETACH, child, nullptr, nullptr), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << describe_wait_status(status);
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator{}), 2)
        << "a temporary file left behind";
    EXPECT_EQ(read_file(table), c.point == stop_point::renaming ? generated_text(initializer_text(EXAMPLE_CELL))
                                                                : OLD_OUTPUT);
    EXPECT_EQ(read_file(directory / "tableau.txt"), DIAGNOSED);
}

std::vector<generator_signal_case> generator_signal_cases()
{
    std::vector<generator_signal_case> cases;
    for (const auto& [name, number] : stop_signals()) {
        cases.push_back({name + "_while_the_temporary_file_is_written_leaves_the_old_table", number,
                         stop_point::temporary_write});
        cases.push_back({name + "_at_the_rename_leaves_the_whole_new_table", number, stop_point::renaming});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(every_stop_signal, generator_signal_test, testing::ValuesIn(generator_signal_cases()),
                         [](const testing::TestParamInfo<generator_signal_case>& info) { return info.param.name; });

// Two runs at once on one OUTPUT: the one that reads INPUT later leaves its
// table.  The first is held at its first write to its temporary file, its
// input read; the second, started then on another input, with the table of
// that input already in place, waits for the first to be done and then
// puts its own table back.
TEST_F(generator_run, of_two_runs_at_once_the_later_reader_leaves_its_table)
{
    const fs::path input = directory / "tableau.txt";
    const fs::path table = directory / "table.inc";
    const std::string second_input = "1 1 0 7\n";
    const std::string second_table = generated_text(initializer_text({{0, 0, 7}}));
    write_file(table, second_table);
    give_away(table);

    const pid_t first = start({"tableau.txt", "table.inc"}, setup::none, "first", true);
    if (!hold_at(first, stop_point::temporary_write, table))
        return;
    write_file(input, second_input);
    const pid_t second = start({"tableau.txt", "table.inc"}, setup::none, "second");
    int second_status = 0;
    bool second_ended = false;
    while (!(second_ended = waitpid(second, &second_status, WNOHANG) == second) && !waits_in(second, SYS_flock))
        usleep(1000);
    EXPECT_FALSE(second_ended) << "the second run did not wait: " << describe_wait_status(second_status);

    ASSERT_EQ(ptrace(PTRACE_DETACH, first, nullptr, nullptr), 0);
    const run_result first_result = finish(first, "first");
    EXPECT_EQ(first_result.status, 0);
    EXPECT_EQ(first_result.err, GENERATOR_WARNING);
    if (!second_ended) {
        const run_result second_result = finish(second, "second");
        EXPECT_EQ(second_result.status, 0);
        EXPECT_EQ(second_result.err, "");
    }
    EXPECT_EQ(read_file(table), second_table);
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator{}), 2)
        << "a temporary file left behind";
}

// Whether process blocks signal_number, from /proc/PID/status.
bool blocks(pid_t process, int signal_number)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("SigBlk:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1) & 1) != 0;
    return false;
}

// A run whose standard error nobody reads waits in writing its last
// warnings, with no temporary file made and no signal held: a stop signal
// ends it at once, and OUTPUT is as it was.  2,000 warnings fill the
// messages' buffer once and a pipe's worth more.
TEST_F(generator_run, stop_signal_ends_a_run_blocked_on_its_warnings)
{
    std::string input = "3 5 17 42\n";
    for (int i = 1; i <= 2000; ++i)
        input += "200 1 1 " + std::to_string(i) + "\n";
    write_file(directory / "tableau.txt", input);
    write_file(directory / "old.inc", OLD_OUTPUT);
    give_away(directory / "old.inc");
    const auto before = listing();
    std::array<int, 2> ends{-1, -1};
    ASSERT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
    child_pipe_end = ends[1];
    const pid_t child = start({"tableau.txt", "old.inc"}, setup::stderr_to_the_pipe);
    close(ends[1]);
    child_pipe_end = -1;
    // Blocked in a write once the pipe is full: the first buffer has gone.
    int status = 0;
    bool ended = false;
    int queued = 0;
    while (!(ended = waitpid(child, &status, WNOHANG) == child) &&
           !(ioctl(ends[0], FIONREAD, &queued) == 0 && queued > 60000 && waits_in(child, SYS_write)))
        usleep(1000);
    ASSERT_FALSE(ended) << "the run did not wait for its reader: " << describe_wait_status(status);
    const bool held = blocks(child, SIGTERM);
    EXPECT_FALSE(held) << "the stop signals are held while the warnings wait for their reader";
    if (held)
        close(ends[0]); // the write fails, and the run ends by itself
    ASSERT_EQ(kill(child, SIGTERM), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe_wait_status(status);
    if (!held)
        close(ends[0]);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(read_file(directory / "old.inc"), OLD_OUTPUT);
}

} // namespace
