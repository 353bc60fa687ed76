// A converter and a generator at once on one out_x.txt, each held at the
// moment where the order of their steps matters: a run that exits 0 had
// its table under the name when it released its lock, whether out_x.txt
// was new, existing, or removed by hand meanwhile.  The generator reads
// its records from a FIFO that the test feeds, so that it is held past
// OUTPUT's look until the test lets it go on; the converter is held with
// ptrace once it has locked and emptied its out_x.txt, or by SIGSTOP once /proc/locks shows
// it waiting for the generator's.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "program_signals.h"

namespace {

using namespace harness;

const std::string CONVERTER_RECORDS = "1 1 0 5\n";
const std::string GENERATOR_RECORDS = "1 1 0 7\n";

// Far longer than any step waited for takes: a bound that keeps a broken
// run from hanging the test, never a measure.
constexpr auto MOST_WAIT = std::chrono::seconds(60);

enum class lock_state { none, held, waiting };

// What /proc/locks shows of the flock locks of process: held, waited for,
// or none.
lock_state flock_of(pid_t process)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string pid = std::to_string(process);
    lock_state state = lock_state::none;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, word, kind, mode, owner;
        fields >> number >> word;
        const bool waiting = word == "->";
        if (waiting)
            fields >> word;
        fields >> kind >> mode >> owner;
        if (word != "FLOCK" || owner != pid)
            continue;
        if (waiting)
            return lock_state::waiting;
        state = lock_state::held;
    }
    return state;
}

// Runs the converter, started traced, on to the return of its first
// ftruncate after a flock that took a lock, where it stays stopped: it
// holds its lock, has found that the name leads to the file it locked, and
// has emptied the file it is about to write.  False when it ended before,
// or could not be traced.
bool run_to_emptied(pid_t child)
{
    if (!harness::start_tracing(child))
        return false;
    int status = 0;
    long signal_to_pass = 0;
    unsigned long long entered = 0;
    bool locked = false;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, signal_to_pass) != 0)
            return false;
        signal_to_pass = 0;
        if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
            return false;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info call{};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call) <= 0)
                return false;
            if (call.op == PTRACE_SYSCALL_INFO_ENTRY)
                entered = call.entry.nr;
            else if (call.op == PTRACE_SYSCALL_INFO_EXIT && call.exit.rval == 0) {
                if (locked && entered == SYS_ftruncate)
                    return true;
                locked = locked || entered == SYS_flock;
            }
        } else if (status >> 16 == 0) {
            // A signal sent to the child, not a stop of the tracing itself.
            signal_to_pass = WSTOPSIG(status);
        }
    }
}

// Whose table text is, in a few words: a failure shows that, not the
// tables' many bytes.
std::string whose(const std::string& text)
{
    if (text == initializer_text({{0, 0, 5}}))
        return "the converter's";
    if (text == generated_text(initializer_text({{0, 0, 7}})))
        return "the generator's";
    if (text == OLD_OUTPUT)
        return "the old table";
    return "none of the tables, " + std::to_string(text.size()) + " bytes";
}

enum class output_before {
    absent,          // out_x.txt is new to both runs
    present,         // an old table, which the generator locks first
    removed_by_hand, // an old table the generator locked, then removed
};

enum class first_to_release { converter, generator };

struct race_case {
    std::string name;
    output_before before;
    // Which run holds the lock while the other waits for it, and so which
    // table is under the name at the end.
    first_to_release first;
};

void PrintTo(const race_case& c, std::ostream* out)
{
    *out << c.name;
}

class new_output_race : public program_run, public testing::WithParamInterface<race_case> {
protected:
    void SetUp() override
    {
        program_run::SetUp();
        give_away(directory);
        write_file(directory / "tableau.txt", CONVERTER_RECORDS);
        give_away(directory / "tableau.txt");
    }

    void TearDown() override
    {
        // Whatever failed, every run ends with the test.
        for (const pid_t child : children) {
            if (child > 0 && waitpid(child, nullptr, WNOHANG) == 0) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
        }
        if (records >= 0)
            close(records);
        program_run::TearDown();
    }

    pid_t start_as(const std::string& program, const start_options& how)
    {
        program_name = program;
        const pid_t child = start(how);
        children.push_back(child);
        return child;
    }

    // Waits until done says so, or the bound passes; whether it did.
    template <typename condition>
    static bool wait_until(condition done)
    {
        const auto end = std::chrono::steady_clock::now() + MOST_WAIT;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            usleep(1000);
        }
        return true;
    }

    // Whether child has ended, reaped then with its status in status.
    static bool ended(pid_t child, int& status) { return waitpid(child, &status, WNOHANG) == child; }

    std::vector<pid_t> children;
    int records = -1; // the test's end of the generator's FIFO
};

TEST_P(new_output_race, a_run_exits_0_with_its_table_under_the_name)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.emulated = NO_PTRACE, .windows = NO_FIFOS});
    const race_case& c = GetParam();
    const fs::path output = directory / "out_x.txt";
    if (c.before != output_before::absent) {
        write_file(output, OLD_OUTPUT);
        give_away(output);
    }
    const fs::path fifo = directory / "records";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    give_away(fifo);
    // Open for reading too, so that neither end waits for the other.
    records = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(records, 0);
    const pid_t generator = start_as("tableau2c-generate", {.arguments = {"records", "out_x.txt"}, .name = "gen"});

    // The first record read: the generator is past OUTPUT's look (and its
    // lock, on an old table), held for the rest.
    ASSERT_EQ(write(records, GENERATOR_RECORDS.data(), GENERATOR_RECORDS.size()),
              static_cast<ssize_t>(GENERATOR_RECORDS.size()));
    ASSERT_TRUE(wait_until([&] {
        int queued = 1;
        return ioctl(records, FIONREAD, &queued) == 0 && queued == 0;
    })) << "the generator did not read its first record";
    if (c.before != output_before::absent) {
        ASSERT_TRUE(wait_until([&] { return flock_of(generator) == lock_state::held; }))
            << "the generator did not lock the old out_x.txt";
    }
    if (c.before == output_before::removed_by_hand)
        fs::remove(output);

    const bool converter_holds = c.first == first_to_release::converter;
    const pid_t converter = start_as("tableau2c", {.name = "conv", .traced = converter_holds});
    if (converter_holds) {
        ASSERT_TRUE(run_to_emptied(converter)) << "the converter never emptied the out_x.txt it locked";
    } else {
        ASSERT_TRUE(wait_until([&] { return flock_of(converter) == lock_state::waiting; }))
            << "the converter never waited for the generator's lock";
        ASSERT_EQ(kill(converter, SIGSTOP), 0);
    }

    // The generator's input ends: it puts its table, or waits to.
    ASSERT_EQ(close(records), 0);
    records = -1;
    int generator_status = 0;
    bool generator_ended = false;
    ASSERT_TRUE(wait_until([&] {
        generator_ended = ended(generator, generator_status);
        return generator_ended || flock_of(generator) == lock_state::waiting;
    })) << "the generator neither ended nor waited for a lock";

    if (c.first == first_to_release::converter) {
        EXPECT_FALSE(generator_ended) << "the generator put its table while the converter held out_x.txt, "
                                      << describe_wait_status(generator_status);
        // Held where it waits: the converter's table is seen under the
        // name once the converter has released its lock.
        if (!generator_ended) {
            ASSERT_EQ(kill(generator, SIGSTOP), 0);
        }
        ASSERT_EQ(ptrace(PTRACE_DETACH, converter, nullptr, nullptr), 0);
        const run_result converter_result = finish(converter, "conv");
        EXPECT_EQ(converter_result.status, 0);
        EXPECT_EQ(converter_result.out, HELLO);
        EXPECT_EQ(whose(read_file(output)), "the converter's") << "the converter exited 0 and its table is not under the name";
        if (!generator_ended) {
            ASSERT_EQ(kill(generator, SIGCONT), 0);
            const run_result generator_result = finish(generator, "gen");
            generator_status = generator_result.status;
            EXPECT_EQ(generator_result.err, "");
        } else {
            generator_status = WIFEXITED(generator_status) ? WEXITSTATUS(generator_status) : -1;
        }
        EXPECT_EQ(generator_status, 0);
        EXPECT_EQ(whose(read_file(output)), "the generator's");
    } else {
        // The generator holds the old table; it puts its own and lets the
        // converter go on, which then writes the new file under the name.
        ASSERT_TRUE(generator_ended) << "the generator waited for a lock it held";
        EXPECT_TRUE(WIFEXITED(generator_status) && WEXITSTATUS(generator_status) == 0)
            << describe_wait_status(generator_status);
        EXPECT_EQ(whose(read_file(output)), "the generator's");
        ASSERT_EQ(kill(converter, SIGCONT), 0);
        const run_result converter_result = finish(converter, "conv");
        EXPECT_EQ(converter_result.status, 0);
        EXPECT_EQ(whose(read_file(output)), "the converter's");
    }
    // Nothing left beside out_x.txt: no temporary file, no second name.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out_x.txt", "records", "tableau.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    held, new_output_race,
    testing::Values(
        // The converter creates out_x.txt after the generator found none:
        // the generator's first table must not move in over it.
        race_case{"new_output_created_meanwhile", output_before::absent, first_to_release::converter},
        // A hand removes the old table the generator locked, and the
        // converter creates a new one: the generator treats the name as new.
        race_case{"old_output_removed_by_hand", output_before::removed_by_hand, first_to_release::converter},
        // The generator holds the old table and the converter waits for it.
        race_case{"old_output_held_by_the_generator", output_before::present, first_to_release::generator}),
    [](const testing::TestParamInfo<race_case>& info) { return info.param.name; });

} // namespace
