#pragma once

// The one harness of the tests that run the built programs.  Each run is in
// a fresh directory, as the unprivileged user 65534 when the tests run as
// root (where permissions stop nothing), started through the emulator of a
// cross build, and killed by a watchdog if it hangs.  What surrounds a run
// (its descriptors, limits, signal actions and umask, program_descriptors.h)
// is data the caller writes, set in the child just before it runs the
// program.  Every process a run needs beside the program is the test's
// child, ended and reaped with the run.  Runs held with ptrace, sent
// signals or met by a second run: program_signals.h.
//
// run_case_test runs a table of run_case: what tableau.txt and out_x.txt
// are, what surrounds the converter, and every byte it must leave: standard
// output and error, exit status, out_x.txt and tableau.txt.  On an ordinary
// case it holds the generator against the converter too.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program_descriptors.h"
#include "reference.h"

namespace harness {

namespace fs = std::filesystem;

inline constexpr uid_t UNPRIVILEGED = 65534;

// Whether the programs run are the Windows ones, under Wine, the harness
// still a Linux program.
#ifdef TABLEAU2C_WINDOWS_PROGRAMS
inline constexpr bool WINDOWS_PROGRAMS = true;
#else
inline constexpr bool WINDOWS_PROGRAMS = false;
#endif

// Whether the programs are built on the POSIX system layer, which knows
// no more of Linux than POSIX tells.
#ifdef TABLEAU2C_POSIX_LAYER
inline constexpr bool POSIX_LAYER = true;
#else
inline constexpr bool POSIX_LAYER = false;
#endif

// The environment variable that names the Wine prefix of user UNPRIVILEGED,
// for the Windows programs run as that user; unset, the prefix that the
// test fixture made, whose path it wrote in the file
// TABLEAU2C_UNPRIVILEGED_WINEPREFIX_FILE.  That user runs Wine itself,
// TABLEAU2C_WINE64: the emulator of the build may lie where only root
// reaches.
inline constexpr const char* UNPRIVILEGED_WINEPREFIX = "TABLEAU2C_UNPRIVILEGED_WINEPREFIX";
#ifdef TABLEAU2C_WINDOWS_PROGRAMS
inline constexpr const char* UNPRIVILEGED_WINEPREFIX_FILE = TABLEAU2C_UNPRIVILEGED_WINEPREFIX_FILE;
inline constexpr const char* WINE64 = TABLEAU2C_WINE64;
#else
inline constexpr const char* UNPRIVILEGED_WINEPREFIX_FILE = "";
inline constexpr const char* WINE64 = "";
#endif

// What the program is started through: nothing natively; in a cross build
// the emulator and its arguments, which the build hands over.
inline const std::vector<std::string> EMULATOR = {TABLEAU2C_EMULATOR};

// A new process, as fork() makes it.  Under qemu-i386 (7.2) the C
// library's fork never returns in the child, so there the tests take the
// kernel's clone call, which leaves out only the C library's fork
// handlers: the tests register none.
inline pid_t new_process()
{
#if defined(__i386__)
    if (!EMULATOR.empty())
        return static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
#endif
    return fork();
}

// Where a case cannot run, with the reason, in a field of the case's own
// row (a TEST_F says so at its start): its subject does not exist there.
struct cannot_run {
    std::string_view emulated = {}; // under user-mode emulation (qemu-user)
    std::string_view windows = {};  // against the Windows programs, under Wine
    std::string_view posix = {};    // programs of the POSIX system layer
};

// Why a case that cannot run where says cannot run here, or "".
inline std::string_view skip_reason(const cannot_run& where)
{
    if (WINDOWS_PROGRAMS)
        return where.windows;
    if (POSIX_LAYER && !where.posix.empty())
        return where.posix;
    return EMULATOR.empty() ? "" : where.emulated;
}

// Where skip_reason's reason holds, for the message.
inline std::string skip_place(const cannot_run& where)
{
    if (WINDOWS_PROGRAMS)
        return "the Windows programs";
    if (POSIX_LAYER && !where.posix.empty())
        return "the POSIX system layer";
    return "under " + EMULATOR.front();
}

// Skips the current test, with the reason printed, where it cannot run.
#define SKIP_WHERE_IT_CANNOT_RUN(...)                                                                       \
    do {                                                                                                   \
        if (const std::string_view reason = ::harness::skip_reason(__VA_ARGS__); !reason.empty())          \
            GTEST_SKIP() << ::harness::skip_place(__VA_ARGS__) << ": " << reason;                          \
    } while (false)

inline constexpr std::string_view NO_PTRACE = "qemu-user has no ptrace, and the test holds the run with ptrace at a "
                                              "system call of the program";

inline constexpr std::string_view EMULATOR_PROC = "under qemu-user, /proc shows the emulator's system calls and "
                                                  "signal mask, not the program's";

// The emulator runs in the program's process and takes memory of its own,
// so a limit swept around the program's size measures the emulator.
inline constexpr std::string_view EMULATOR_MEMORY = "the memory limits would apply to the emulator, which needs far "
                                                    "more than the program";

inline constexpr std::string_view NO_POSIX_SIGNALS = "Windows has no POSIX signals: of the stop signals only SIGINT "
                                                     "reaches a Windows program, as Ctrl-C";
inline constexpr std::string_view NO_SIGNAL_ACTIONS = "Windows has no signal actions or mask that a program inherits";
inline constexpr std::string_view WINE_SERVER_CALL = "Wine's server takes the lock and renames the file, not a "
                                                     "system call of the program that the test could hold the run at";
inline constexpr std::string_view NO_FIFOS = "Windows has no FIFOs by path";
inline constexpr std::string_view NO_RLIMITS = "Windows has no RLIMIT_* limits";
inline constexpr std::string_view NO_CLOSED_STANDARD = "Windows has no descriptors 0-2 to find closed at a program's "
                                                       "start: a missing standard handle is another case";
inline constexpr std::string_view NO_DEVICE_PATHS = "Windows has no /dev or /proc paths";
inline constexpr std::string_view NO_MODES = "Windows has no POSIX modes, umask or set-ID bits";

// What the POSIX system layer cannot know of Linux.
inline constexpr std::string_view POSIX_KEPT_SIGNALS = "glibc keeps signals 32 and 33 and refuses to hold them: either "
                                                       "ends the run at once, as SIGKILL does";
inline constexpr std::string_view POSIX_THREAD_SELF = "the run's descriptors are known by /dev/fd alone: "
                                                      "/proc/thread-self/fd is another directory, its entries "
                                                      "followed as links";
inline constexpr std::string_view POSIX_OTHER_PROCESS = "another process's /proc/PID/fd/N is followed as a link, "
                                                        "to the file's path";

// A program that hangs is killed after this long, so that every test ends
// by itself.  Far more than the slowest run takes.
inline constexpr unsigned WATCHDOG_SECONDS = 120;

inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct cell {
    int row;
    int column;
    long value;
};

// The text of out_x.txt for a table of 999s but for the given cells.
inline std::string initializer_text(const std::vector<cell>& cells)
{
    reference::table table = reference::fill({});
    for (const cell& c : cells)
        table[c.row][c.column] = c.value;
    return reference::initializer(table);
}

// The table tableau2c-generate writes: out_x.txt's text without the
// backspace, and a final newline.
inline std::string generated_text(std::string converted)
{
    std::erase(converted, '\b');
    return converted + "\n";
}

// A wait status in words, for the failure messages.
inline std::string describe_wait_status(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// The example's record and its diagnostic line, which the converter's and
// the generator's cases share.
inline const std::string DIAGNOSED = "3 5 17 42\n200 1 1 1\n";
inline const std::string DIAGNOSTIC = "1   a:200, b:1, x:1, y:1\n";

// An input of 3 GiB, more than a 32-bit offset reaches, for both programs:
// sparse, a record and then zeros that take no disk.
inline constexpr off_t THREE_GIBIBYTES = off_t{3} << 30;

inline void write_sparse_input(const fs::path& path)
{
    write_file(path, "1 1 0 1\n");
    ASSERT_EQ(truncate(path.c_str(), THREE_GIBIBYTES), 0) << std::strerror(errno);
}

inline off_t size_of_file(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << std::strerror(errno);
    return status.st_size;
}

// The directory in which the tests make what user UNPRIVILEGED must reach,
// their runs' directories and the programs' copies: TMPDIR when that user
// may enter it, else /tmp.  As root, TMPDIR may be private (libpam-tmpdir
// gives root one of mode 700), and the user would reach nothing under it.
inline fs::path shared_temp_directory()
{
    static const fs::path chosen = [] {
        const fs::path own = fs::temp_directory_path();
        if (geteuid() != 0)
            return own;
        const pid_t child = new_process();
        if (child == 0)
            _exit(setgroups(0, nullptr) == 0 && setgid(UNPRIVILEGED) == 0 && setuid(UNPRIVILEGED) == 0 &&
                          access(own.c_str(), X_OK) == 0
                      ? 0
                      : 1);
        int status = 1;
        const bool reached = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                             WEXITSTATUS(status) == 0;
        return reached ? own : fs::path("/tmp");
    }();
    return chosen;
}

// A process of the test that fills a pipe with the file at path, for a
// pipe_fed_from descriptor, then ends.  It holds nothing of the pipe but
// its writing end, so that it ends when the program closes the reading
// end; a program that stops reading and lives on would leave it waiting in
// a write, so the run kills it and reaps it (program_run::finish).
struct feeder {
    pid_t process = -1;
    int reading_end = -1;
    pid_t run = -1; // the run it feeds, once started
};

inline feeder feed_pipe(const fs::path& path)
{
    std::array<int, 2> ends{-1, -1};
    const int source = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0 || pipe2(ends.data(), O_CLOEXEC) != 0) {
        if (source >= 0)
            close(source);
        return {};
    }
    const pid_t process = new_process();
    if (process == 0) {
        alarm(WATCHDOG_SECONDS);
        // Nor any other descriptor of the test: a copy of the test pipe or
        // of another run's pipe would keep that open as long as it runs.
        for (int number = 0; number < 1024; ++number)
            if (number != source && number != ends[1])
                close(number);
        std::array<char, 4096> piece;
        ssize_t length;
        while ((length = read(source, piece.data(), piece.size())) > 0)
            if (write(ends[1], piece.data(), static_cast<std::size_t>(length)) != length)
                _exit(1);
        _exit(length == 0 ? 0 : 1);
    }
    close(source);
    close(ends[1]);
    if (process < 0) {
        close(ends[0]);
        return {};
    }
    return {.process = process, .reading_end = ends[0]};
}

// Ends a feeder, whether it is done or waits in a write, and reaps it.
inline void end_feeder(const feeder& fed)
{
    kill(fed.process, SIGKILL);
    waitpid(fed.process, nullptr, 0);
}


struct run_result {
    int status;
    std::string out;
    std::string err;
};

// How program_run::start starts the program.
struct start_options {
    std::vector<std::string> arguments = {};
    surroundings started_with = {};
    std::string name = "std"; // of the files under root that take standard output and error
    bool traced = false;      // stopped before it runs the program, for the caller to trace with ptrace
    // As the user who runs the tests, root too, in that user's Wine prefix:
    // where a privileged user must be refused as well.
    bool as_the_tests_user = false;
};

class program_run : public testing::Test {
protected:
    // The binaries are copied where the unprivileged user can reach them:
    // the build tree may sit under a directory only root may enter.
    static void SetUpTestSuite()
    {
        std::string pattern = (shared_temp_directory() / "tableau2c-bin-XXXXXX").string();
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
        std::string pattern = (shared_temp_directory() / "tableau2c-run-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::permissions(root, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
        directory = root / "work";
        fs::create_directory(directory);
        if (WINDOWS_PROGRAMS && geteuid() == 0) {
            unprivileged_wineprefix = getenv(UNPRIVILEGED_WINEPREFIX) != nullptr ? getenv(UNPRIVILEGED_WINEPREFIX)
                                                                                  : read_file(UNPRIVILEGED_WINEPREFIX_FILE);
            while (!unprivileged_wineprefix.empty() && unprivileged_wineprefix.back() == '\n')
                unprivileged_wineprefix.pop_back();
            if (unprivileged_wineprefix.empty())
                GTEST_FAIL() << "as root, the Windows programs run as user " << UNPRIVILEGED
                             << " in a Wine prefix that user owns: neither " << UNPRIVILEGED_WINEPREFIX
                             << " nor the test fixture's " << UNPRIVILEGED_WINEPREFIX_FILE << " names one";
        }
    }

    void TearDown() override
    {
        // Those of runs the test did not finish.
        for (const feeder& fed : feeders)
            end_feeder(fed);
        feeders.clear();
        fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root);
    }

    // Starts the program in directory, as the unprivileged user when run as
    // root.
    pid_t start(const start_options& how)
    {
        const fs::path out_path = root / (how.name + "out");
        const fs::path err_path = root / (how.name + "err");
        std::vector<int> fed_ends;
        const std::size_t first_feeder = feeders.size();
        for (const descriptor& wanted : how.started_with.descriptors)
            if (wanted.is == descriptor_is::pipe_fed_from) {
                const feeder fed = feed_pipe(directory / wanted.path);
                EXPECT_GT(fed.process, 0) << "no process to feed a pipe with " << wanted.path;
                if (fed.process > 0) {
                    feeders.push_back(fed);
                    fed_ends.push_back(fed.reading_end);
                }
            }
        const pid_t child = new_process();
        if (child == 0) {
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(directory.c_str()) != 0)
                _exit(120);
            // No core file from a run that SIGQUIT ends.
            const rlimit no_core{0, 0};
            if (setrlimit(RLIMIT_CORE, &no_core) != 0)
                _exit(120);
            const bool as_unprivileged = geteuid() == 0 && !how.as_the_tests_user;
            if (as_unprivileged) {
                if (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED) != 0 || setuid(UNPRIVILEGED) != 0)
                    _exit(121);
                // Wine refuses a prefix that another user owns; its own
                // messages would mix with the program's.  Its server's
                // directory goes in TMPDIR, which may be private to root:
                // that user's is <prefix>/tmp, as the fixture made it
                // (windows_unprivileged_prefix.sh).
                const std::string wine_tmpdir = unprivileged_wineprefix + "/tmp";
                if (WINDOWS_PROGRAMS && ((mkdir(wine_tmpdir.c_str(), 0700) != 0 && errno != EEXIST) ||
                                         setenv("TMPDIR", wine_tmpdir.c_str(), 1) != 0 ||
                                         setenv("WINEPREFIX", unprivileged_wineprefix.c_str(), 1) != 0 ||
                                         setenv("WINEDEBUG", "-all", 0) != 0 ||
                                         setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 0) != 0))
                    _exit(121);
            }
            if (how.traced && (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || raise(SIGSTOP) != 0))
                _exit(124);
            std::vector<char*> argv;
            if (WINDOWS_PROGRAMS && as_unprivileged)
                argv.push_back(const_cast<char*>(WINE64));
            else
                for (const std::string& word : EMULATOR)
                    argv.push_back(const_cast<char*>(word.c_str()));
            const std::string program = (binary_directory / program_name).string();
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& argument : how.arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            // Kept across exec: a program that hangs dies of SIGALRM.
            alarm(WATCHDOG_SECONDS);
            set_surroundings(how.started_with, test_pipe, fed_ends);
            execv(argv[0], argv.data());
            _exit(122);
        }
        for (std::size_t index = first_feeder; index < feeders.size(); ++index) {
            close(feeders[index].reading_end);
            feeders[index].run = child;
        }
        return child;
    }

    // Waits for the program started as name; its status, with what it wrote.
    run_result finish(pid_t child, const std::string& name = "std")
    {
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << describe_wait_status(status);
        end_feeders_of(child);
        return {WEXITSTATUS(status), read_file(root / (name + "out")), read_file(root / (name + "err"))};
    }

    run_result run(const std::vector<std::string>& arguments = {}, const surroundings& started_with = {})
    {
        return finish(start({.arguments = arguments, .started_with = started_with}));
    }

    // Ends the feeders of the run child, which has ended: what it did not
    // read, nobody will.
    void end_feeders_of(pid_t child)
    {
        std::erase_if(feeders, [child](const feeder& fed) {
            if (fed.run != child)
                return false;
            end_feeder(fed);
            return true;
        });
    }

    // Hands the case's files to the user the program runs as.
    void give_away(const fs::path& path)
    {
        if (geteuid() == 0) {
            ASSERT_EQ(lchown(path.c_str(), UNPRIVILEGED, UNPRIVILEGED), 0);
        }
    }

    static inline fs::path binary_directory;
    // The program run: the test build's converter, the one built without
    // the sanitizers, or the generator.
    std::string program_name = "tableau2c";
    // As root, the Wine prefix of user UNPRIVILEGED.
    std::string unprivileged_wineprefix;
    fs::path root;
    fs::path directory;
    // The descriptor that the_test_pipe copies into the run.
    int test_pipe = -1;
    // The feeders of the pipe_fed_from descriptors of the runs started and
    // not yet finished.
    std::vector<feeder> feeders;
};

// What tableau.txt is when the run starts.
enum class tableau_file {
    text,             // a regular file of the case's input
    absent,
    read_only_text,   // the case's input, readable by anyone, writable by none
    directory,
    fifo,
    link_to_dev_null,
    link_to_stdin,    // to /proc/self/fd/0, whatever standard input the case gives
    link_to_out_x,    // a symbolic link to out_x.txt, which holds the case's input
};

// What out_x.txt is when the run starts.
enum class out_x_file {
    absent,
    old,                 // a regular file of OLD_OUTPUT
    read_only_old,       // the same, readable by anyone, writable by none
    link_to_input,       // a symbolic link to tableau.txt
    hard_link_to_input,
    link_to_dev_null,
    link_to_dev_full,
    fifo_read_after_the_run,     // the test holds its reading end: the table waits in it
    fifo_nobody_reads,
    fifo_read_whole,             // by a reader waiting in its open
    fifo_whose_reader_takes_1000_bytes, // and then leaves
};

// What out_x.txt holds after the run.
enum class out_x_after {
    table,  // the initializer of the case's cells
    empty,  // emptied, nothing written
    absent, // never created
    old,    // OLD_OUTPUT, untouched
    unread, // not examined (a device, a FIFO nobody reads)
    input,  // the input itself, checked as tableau.txt
    table_through_fifo,              // the table, read from the FIFO out_x.txt
    table_through_reader,            // the table, as the FIFO's reader took it
    first_1000_bytes_through_reader, // the table's first 1,000 bytes, as the reader took them
};

inline const std::string OLD_OUTPUT = "old table\n";
inline const std::string HELLO = "bonjour\n";
inline const std::vector<cell> EXAMPLE_CELL{{4, 2, 42}};

// One run of the converter: what it finds, and all it must leave.
struct run_case {
    std::string name;
    // What the run finds.
    std::string input = ""; // the text of tableau.txt, where it holds one
    tableau_file tableau = tableau_file::text;
    out_x_file out_x = out_x_file::absent;
    bool directory_writable = true;
    surroundings started_with = {};
    std::vector<std::string> arguments = {};
    // Run as the user who runs the tests, root too, not as UNPRIVILEGED.
    bool as_the_tests_user = false;
    // What it leaves; standard error is always empty.
    std::string expected_stdout = "";
    int expected_status = 0;
    out_x_after expected_out_x = out_x_after::table;
    std::vector<cell> cells = {}; // of the expected table, 999 elsewhere
    cannot_run cannot = {};
};

inline void PrintTo(const run_case& c, std::ostream* out)
{
    *out << c.name;
}

inline const auto case_name = [](const testing::TestParamInfo<run_case>& info) { return info.param.name; };

// Starts a process that opens the FIFO at path for reading, waiting there
// for a writer, takes up to most bytes, writes them to got and leaves.  It
// is waiting in its open when this returns, so the program finds a reader.
inline pid_t start_fifo_reader(const fs::path& path, const fs::path& got, std::size_t most)
{
    // Opened here, before the program starts, so that the FIFO has its
    // reader whenever the program opens it; the child then reads.
    const int fifo = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0)
        return -1;
    const pid_t reader = new_process();
    if (reader == 0) {
        alarm(WATCHDOG_SECONDS);
        const int out = open(got.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || fcntl(fifo, F_SETFL, 0) != 0)
            _exit(1);
        std::array<char, 4096> piece;
        std::size_t taken = 0;
        for (;;) {
            const ssize_t length = read(fifo, piece.data(), std::min(piece.size(), most - taken));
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
            if (taken == most)
                break;
        }
        _exit(0);
    }
    close(fifo);
    return reader;
}

class run_case_test : public program_run, public testing::WithParamInterface<run_case> {
protected:
    // Makes the case's files, runs the converter and compares all it left.
    void run_the_case()
    {
        const run_case& c = GetParam();
        const fs::path input = directory / "tableau.txt";
        const fs::path output = directory / "out_x.txt";
        if (c.as_the_tests_user && !WINDOWS_PROGRAMS && geteuid() == 0)
            GTEST_SKIP() << "root may write any file on a POSIX system; on Windows the read-only attribute "
                            "stops every user";
        give_away(directory);
        ASSERT_NO_FATAL_FAILURE(make_tableau(c));
        ASSERT_NO_FATAL_FAILURE(make_out_x(c));
        if (!c.directory_writable)
            fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

        const run_result result = finish(
            start({.arguments = c.arguments, .started_with = c.started_with, .as_the_tests_user = c.as_the_tests_user}));
        if (fifo_reader > 0) {
            int reader_status = 0;
            EXPECT_EQ(waitpid(fifo_reader, &reader_status, 0), fifo_reader);
            EXPECT_EQ(reader_status, 0) << "the reader of the FIFO failed";
        }

        EXPECT_EQ(result.status, c.expected_status);
        EXPECT_EQ(result.out, c.expected_stdout);
        EXPECT_EQ(result.err, "");
        if (c.tableau == tableau_file::text || c.tableau == tableau_file::read_only_text ||
            c.tableau == tableau_file::link_to_out_x) {
            EXPECT_EQ(read_file(input), c.input) << "tableau.txt changed";
        }

        switch (c.expected_out_x) {
        case out_x_after::table:
            EXPECT_EQ(read_file(output), initializer_text(c.cells));
            break;
        case out_x_after::empty:
            ASSERT_TRUE(fs::exists(output));
            EXPECT_EQ(fs::file_size(output), 0u);
            break;
        case out_x_after::absent:
            EXPECT_FALSE(fs::exists(output));
            break;
        case out_x_after::old:
            EXPECT_EQ(read_file(output), OLD_OUTPUT);
            break;
        case out_x_after::unread:
        case out_x_after::input:
            break;
        case out_x_after::table_through_fifo: {
            std::string text;
            std::array<char, 4096> piece;
            ssize_t length;
            while ((length = read(fifo_end, piece.data(), piece.size())) > 0)
                text.append(piece.data(), static_cast<std::size_t>(length));
            EXPECT_EQ(text, initializer_text(c.cells));
            break;
        }
        case out_x_after::table_through_reader:
            EXPECT_EQ(read_file(root / "got"), initializer_text(c.cells));
            break;
        case out_x_after::first_1000_bytes_through_reader:
            EXPECT_EQ(read_file(root / "got"), initializer_text(c.cells).substr(0, 1000));
            break;
        }

        // The generator on the same input, in ordinary surroundings: the
        // table and the messages are the converter's, in the form of build
        // tools.
        if (c.tableau == tableau_file::text && (c.out_x == out_x_file::absent || c.out_x == out_x_file::old) &&
            c.directory_writable && ordinary(c.started_with) && c.arguments.empty())
            expect_generator_as_the_converter(c.input, result);
    }

    void TearDown() override
    {
        if (fifo_end >= 0)
            close(fifo_end);
        program_run::TearDown();
    }

private:
    // Makes tableau.txt as the case has it.
    void make_tableau(const run_case& c)
    {
        const fs::path input = directory / "tableau.txt";
        switch (c.tableau) {
        case tableau_file::absent:
            return;
        case tableau_file::text:
        case tableau_file::read_only_text:
            write_file(input, c.input);
            break;
        case tableau_file::directory:
            fs::create_directory(input);
            break;
        case tableau_file::fifo:
            ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
            break;
        case tableau_file::link_to_dev_null:
            fs::create_symlink("/dev/null", input);
            break;
        case tableau_file::link_to_stdin:
            fs::create_symlink("/proc/self/fd/0", input);
            break;
        case tableau_file::link_to_out_x:
            write_file(directory / "out_x.txt", c.input);
            give_away(directory / "out_x.txt");
            fs::create_symlink("out_x.txt", input);
            break;
        }
        give_away(input);
        if (c.tableau == tableau_file::read_only_text)
            fs::permissions(input, READ_ONLY);
    }

    // Makes out_x.txt as the case has it, after tableau.txt.
    void make_out_x(const run_case& c)
    {
        const fs::path output = directory / "out_x.txt";
        switch (c.out_x) {
        case out_x_file::absent:
            return;
        case out_x_file::old:
        case out_x_file::read_only_old:
            write_file(output, OLD_OUTPUT);
            break;
        case out_x_file::link_to_input:
            fs::create_symlink("tableau.txt", output);
            break;
        case out_x_file::hard_link_to_input:
            fs::create_hard_link(directory / "tableau.txt", output);
            return;
        case out_x_file::link_to_dev_null:
            fs::create_symlink("/dev/null", output);
            break;
        case out_x_file::link_to_dev_full:
            fs::create_symlink("/dev/full", output);
            break;
        case out_x_file::fifo_read_after_the_run:
        case out_x_file::fifo_nobody_reads:
        case out_x_file::fifo_read_whole:
        case out_x_file::fifo_whose_reader_takes_1000_bytes:
            ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
            break;
        }
        give_away(output);
        if (c.out_x == out_x_file::read_only_old)
            fs::permissions(output, READ_ONLY);
        if (c.out_x == out_x_file::fifo_read_after_the_run) {
            fifo_end = open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(fifo_end, 0);
        }
        if (c.out_x == out_x_file::fifo_read_whole || c.out_x == out_x_file::fifo_whose_reader_takes_1000_bytes) {
            fifo_reader = start_fifo_reader(output, root / "got",
                                            c.out_x == out_x_file::fifo_read_whole ? SIZE_MAX : 1000);
            ASSERT_GT(fifo_reader, 0);
        }
    }

    // Runs the generator on tableau.txt, which the converter has just read,
    // and compares it with what the converter did: each diagnostic line
    // becomes a warning at the line and column of its record's first
    // number, a fault an error at its column with the line and a caret
    // under it, and the table the same but for its ending.  Every input
    // here fits the scanner's first fill, which holds it whole.
    void expect_generator_as_the_converter(const std::string& input, const run_result& converted)
    {
        program_name = "tableau2c-generate";
        const run_result generated = run({"tableau.txt", "table.inc"});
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
                const std::size_t words = line.find(": ");
                expected_err += line.substr(0, words) + ":" + std::to_string(scanned.fault_column) + ": error: " +
                                line.substr(words + 2) + "\n";
                if (scanned.fault_offset != std::string::npos)
                    expected_err += reference::source_excerpt(input, scanned.fault_line, scanned.fault_offset);
            } else {
                const std::size_t index = std::stoull(line.substr(0, line.find(' ')));
                ASSERT_LT(index, scanned.record_lines.size()) << line;
                expected_err += "tableau.txt:" + std::to_string(scanned.record_lines[index]) + ":" +
                                std::to_string(scanned.record_columns[index]) + ": warning: " + line + " [-Wbeyond-triangle]\n";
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

    static constexpr fs::perms READ_ONLY = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

    // The test's reading end of out_x_file::fifo_read_after_the_run.
    int fifo_end = -1;
    // The reader of out_x_file::fifo_read_whole and
    // fifo_whose_reader_takes_1000_bytes, which writes what it took to
    // root / "got".
    pid_t fifo_reader = -1;
};

// The converter's tables of cases, each instantiated in its file of cases
// and run by one test (converter_run_test.cpp).
class end_to_end_test : public run_case_test {};

} // namespace harness
