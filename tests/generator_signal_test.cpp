// tableau2c-generate INPUT OUTPUT: the converter's table for build tools.
// Its tables and messages are held against the converter's on every input
// of the converter's cases (converter_run_test.cpp); here, what is its own:
// how its runs end by a stop signal, held with ptrace (program_signals.h)
// or blocked on its warnings.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "generator_run.h"
#include "program_signals.h"

namespace {

using namespace harness;

struct generator_signal_case {
    std::string name;
    int signal_number;
    stop_point point;
    cannot_run cannot;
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
    SKIP_WHERE_IT_CANNOT_RUN(GetParam().cannot);
    const generator_signal_case& c = GetParam();
    const fs::path table = directory / "table.inc";
    write_file(table, OLD_OUTPUT);
    give_away(table);
    const pid_t child = start({.arguments = {"tableau.txt", "table.inc"}, .traced = true});
    if (!hold_at(child, c.point, table))
        return;
    ASSERT_EQ(kill(child, c.signal_number), 0);
    ASSERT_EQ(ptrace(PTRACE_DETACH, child, nullptr, nullptr), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator{}), 2)
        << "a temporary file left behind";
    if (WINDOWS_PROGRAMS) {
        expect_ended_by_ctrl_c(status, read_file(table), OLD_OUTPUT, generated_text(initializer_text(EXAMPLE_CELL)));
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << describe_wait_status(status);
        EXPECT_EQ(read_file(table), c.point == stop_point::renaming ? generated_text(initializer_text(EXAMPLE_CELL))
                                                                    : OLD_OUTPUT);
    }
    EXPECT_EQ(read_file(directory / "tableau.txt"), DIAGNOSED);
}

std::vector<generator_signal_case> generator_signal_cases()
{
    std::vector<generator_signal_case> cases;
    for (const auto& [name, number] : stop_signals()) {
        const std::string_view windows = number == SIGINT ? "" : NO_POSIX_SIGNALS;
        cases.push_back({.name = name + "_while_the_temporary_file_is_written_leaves_the_old_table",
                         .signal_number = number,
                         .point = stop_point::temporary_write,
                         .cannot = {.emulated = NO_PTRACE,
                                    .windows = windows,
                                    .posix = number == 32 || number == 33 ? POSIX_KEPT_SIGNALS : ""}});
        cases.push_back({.name = name + "_at_the_rename_leaves_the_whole_new_table",
                         .signal_number = number,
                         .point = stop_point::renaming,
                         .cannot = {.emulated = NO_PTRACE, .windows = number == SIGINT ? WINE_SERVER_CALL : windows}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(every_stop_signal, generator_signal_test, testing::ValuesIn(generator_signal_cases()),
                         [](const testing::TestParamInfo<generator_signal_case>& info) { return info.param.name; });


// Whether process blocks signal_number, from /proc/PID/status: a mask in
// hexadecimal, its last digit for signals 1 to 4, of 16 digits or (mips) 32.
bool blocks(pid_t process, int signal_number)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("SigBlk:")) {
            const std::string mask = line.substr(line.find_first_not_of(" \t", 7));
            const auto place = static_cast<std::size_t>(signal_number - 1);
            const std::string digit(1, mask[mask.size() - 1 - place / 4]);
            return (std::stoi(digit, nullptr, 16) >> (place % 4) & 1) != 0;
        }
    return false;
}

// A run whose standard error nobody reads waits in writing its last
// warnings, with no temporary file made and no signal held: a stop signal
// ends it at once, and OUTPUT is as it was.  2,000 warnings fill the
// messages' buffer once and a pipe's worth more.
TEST_F(generator_run, stop_signal_ends_a_run_blocked_on_its_warnings)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.emulated = EMULATOR_PROC});
    std::string input = "3 5 17 42\n";
    for (int i = 1; i <= 2000; ++i)
        input += "200 1 1 " + std::to_string(i) + "\n";
    write_file(directory / "tableau.txt", input);
    write_file(directory / "old.inc", OLD_OUTPUT);
    give_away(directory / "old.inc");
    const auto before = listing();
    std::array<int, 2> ends{-1, -1};
    ASSERT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
    test_pipe = ends[1];
    const pid_t child = start({.arguments = {"tableau.txt", "old.inc"},
                               .started_with = {.descriptors = {the_test_pipe(2)}}});
    close(ends[1]);
    test_pipe = -1;
    // Blocked in a write once the pipe is full: the first buffer has gone.
    int status = 0;
    bool ended = false;
    int queued = 0;
    while (!(ended = waitpid(child, &status, WNOHANG) == child) &&
           !(ioctl(ends[0], FIONREAD, &queued) == 0 && queued > 60000 && waits_in(child, SYS_write)))
        usleep(1000);
    ASSERT_FALSE(ended) << "the run did not wait for its reader: " << describe_wait_status(status);
    // A Windows program has no signal mask to read, and gets Ctrl-C alone:
    // held, it would end when the watchdog stops it.
    const bool held = !WINDOWS_PROGRAMS && blocks(child, SIGTERM);
    EXPECT_FALSE(held) << "the stop signals are held while the warnings wait for their reader";
    if (held)
        close(ends[0]); // the write fails, and the run ends by itself
    ASSERT_EQ(kill(child, WINDOWS_PROGRAMS ? SIGINT : SIGTERM), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WINDOWS_PROGRAMS)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == CONTROL_C_EXIT) << describe_wait_status(status);
    else
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe_wait_status(status);
    if (!held)
        close(ends[0]);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(read_file(directory / "old.inc"), OLD_OUTPUT);
}

} // namespace
