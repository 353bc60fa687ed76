// The converter's runs held with ptrace at a point of their life
// (program_signals.h): sent a signal there, they end by it and leave the
// old out_x.txt, nothing or the whole table, never a part of one; a signal
// ignored or blocked at the start stays so; a second run waits for the
// first.

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/wait.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"
#include "program_signals.h"

namespace {

using namespace harness;

struct interrupt_case {
    std::string name;
    int signal_number;
    stop_point point;
    out_x_after expected_out_x;
    cannot_run cannot;
};

void PrintTo(const interrupt_case& c, std::ostream* out)
{
    *out << c.name;
}

// Runs of the converter held with ptrace at a point of their life, there to
// be sent a signal or to meet a second run.
class held_run : public program_run {
protected:
    // Starts a run as how says, traced, and holds it at point; false, the
    // run gone, if it ends before.
    bool start_held_at(stop_point point, pid_t& child, start_options how = {})
    {
        how.traced = true;
        child = start(how);
        return hold_at(child, point, directory / "out_x.txt");
    }

    // A stop signal that the run started with ignored or blocked, sent
    // while the table is written, changes nothing.
    void expect_signal_changes_nothing(const surroundings& started_with, int signal_number)
    {
        const fs::path output = directory / "out_x.txt";
        give_away(directory);
        write_file(directory / "tableau.txt", DIAGNOSED);
        give_away(directory / "tableau.txt");
        pid_t child = 0;
        if (!start_held_at(stop_point::first_write, child, {.started_with = started_with}))
            return;
        ASSERT_EQ(kill(child, signal_number), 0);
        ASSERT_EQ(ptrace(PTRACE_DETACH, child, nullptr, nullptr), 0);
        const run_result result = finish(child);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, HELLO + DIAGNOSTIC);
        EXPECT_EQ(read_file(output), initializer_text(EXAMPLE_CELL));
    }
};

// A run stopped by a signal at a given point of its life: it ends by that
// signal, and out_x.txt holds the old file, nothing, or the whole table,
// never a part of one.  The run is held with ptrace at the point, sent the
// signal and let go.
class interrupted_run_test : public held_run, public testing::WithParamInterface<interrupt_case> {};

TEST_P(interrupted_run_test, run_ends_by_the_signal_and_leaves_no_part_of_a_table)
{
    SKIP_WHERE_IT_CANNOT_RUN(GetParam().cannot);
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
    EXPECT_EQ(read_file(input), DIAGNOSED) << "tableau.txt changed";
    if (WINDOWS_PROGRAMS) {
        // Emptied by then, at each point that a Windows run is held at.
        expect_ended_by_ctrl_c(status, read_file(output), "", initializer_text(EXAMPLE_CELL));
        return;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << describe_wait_status(status);

    switch (c.expected_out_x) {
    case out_x_after::old:
        EXPECT_EQ(read_file(output), OLD_OUTPUT);
        break;
    case out_x_after::empty:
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
        const cannot_run cannot = {.emulated = NO_PTRACE, .windows = number == SIGINT ? "" : NO_POSIX_SIGNALS};
        cases.push_back({.name = prefix + "_before_out_x_is_emptied_leaves_it_untouched",
                         .signal_number = number,
                         .point = stop_point::locking,
                         .expected_out_x = out_x_after::old,
                         .cannot = {.emulated = NO_PTRACE, .windows = number == SIGINT ? WINE_SERVER_CALL : NO_POSIX_SIGNALS}});
        cases.push_back({.name = prefix + "_while_the_table_is_written_leaves_out_x_empty",
                         .signal_number = number,
                         .point = stop_point::first_write,
                         .expected_out_x = out_x_after::empty,
                         .cannot = cannot});
        cases.push_back({.name = prefix + "_at_the_close_leaves_the_whole_table",
                         .signal_number = number,
                         .point = stop_point::closing,
                         .expected_out_x = out_x_after::table,
                         .cannot = cannot});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(signals, interrupted_run_test, testing::ValuesIn(interrupt_cases()), interrupt_case_name);

// The same for every stop signal (stop_signals, program_signals.h): empty
// while the input is read and while the table is written, whole at the
// close.  (The four above have their cases at the write and at the close
// already.)
std::vector<interrupt_case> every_stop_signal_cases()
{
    std::vector<interrupt_case> cases;
    for (const auto& [name, number] : stop_signals()) {
        const cannot_run cannot = {.emulated = NO_PTRACE, .windows = number == SIGINT ? "" : NO_POSIX_SIGNALS};
        cases.push_back({.name = name + "_while_the_input_is_read_leaves_out_x_empty",
                         .signal_number = number,
                         .point = stop_point::reading,
                         .expected_out_x = out_x_after::empty,
                         .cannot = cannot});
        if (number == SIGINT || number == SIGTERM || number == SIGHUP || number == SIGQUIT)
            continue;
        cases.push_back({.name = name + "_while_the_table_is_written_leaves_out_x_empty",
                         .signal_number = number,
                         .point = stop_point::first_write,
                         .expected_out_x = out_x_after::empty,
                         .cannot = {.emulated = cannot.emulated,
                                    .windows = cannot.windows,
                                    .posix = number == 32 || number == 33 ? POSIX_KEPT_SIGNALS : ""}});
        cases.push_back({.name = name + "_at_the_close_leaves_the_whole_table",
                         .signal_number = number,
                         .point = stop_point::closing,
                         .expected_out_x = out_x_after::table,
                         .cannot = cannot});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(every_stop_signal, interrupted_run_test, testing::ValuesIn(every_stop_signal_cases()),
                         interrupt_case_name);

struct kept_signal_case {
    std::string name;
    surroundings started_with;
    int signal_number;
    cannot_run cannot = {.emulated = NO_PTRACE, .windows = NO_SIGNAL_ACTIONS};
};

void PrintTo(const kept_signal_case& c, std::ostream* out)
{
    *out << c.name;
}

// A stop signal ignored or blocked when the run starts stays so: sent while
// the table is written, it changes nothing.
class kept_signal_test : public held_run, public testing::WithParamInterface<kept_signal_case> {};

TEST_P(kept_signal_test, run_ends_as_usual)
{
    SKIP_WHERE_IT_CANNOT_RUN(GetParam().cannot);
    expect_signal_changes_nothing(GetParam().started_with, GetParam().signal_number);
}

INSTANTIATE_TEST_SUITE_P(signals, kept_signal_test,
    testing::Values(
        kept_signal_case{.name = "ignored_sigusr1",
                         .started_with = {.ignored_signals = {SIGUSR1}},
                         .signal_number = SIGUSR1},
        kept_signal_case{.name = "ignored_sigrtmax",
                         .started_with = {.ignored_signals = {SIGRTMAX}},
                         .signal_number = SIGRTMAX},
        kept_signal_case{.name = "blocked_sigusr1",
                         .started_with = {.blocked_signals = {SIGUSR1}},
                         .signal_number = SIGUSR1}),
    [](const testing::TestParamInfo<kept_signal_case>& info) { return info.param.name; });

// A run started to ignore SIGHUP, as nohup starts it, keeps ignoring it
// while it writes.
TEST_F(interrupted_run_test, ignored_sighup_stays_ignored)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.emulated = NO_PTRACE, .windows = NO_SIGNAL_ACTIONS});
    expect_signal_changes_nothing({.ignored_signals = {SIGHUP}}, SIGHUP);
}

// Two runs at once on one out_x.txt: the second waits until the first has
// closed its table, then leaves its own, whole.  The first is held at its
// first write to out_x.txt; tableau.txt, which it has read by then, is
// replaced for the second.
TEST_F(interrupted_run_test, second_run_waits_for_the_first_and_leaves_its_whole_table)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.emulated = NO_PTRACE});
    const fs::path input = directory / "tableau.txt";
    const fs::path output = directory / "out_x.txt";
    give_away(directory);
    write_file(input, DIAGNOSED);
    give_away(input);

    pid_t first = 0;
    if (!start_held_at(stop_point::first_write, first, {.name = "first"}))
        return;
    const std::string second_input = "1 1 0 7\n";
    write_file(input, second_input);
    const pid_t second = start({.name = "second"});
    const bool second_ended = !second_run_waits(second, output);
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

} // namespace
