// tableau2c-generate INPUT OUTPUT: the converter's table for build tools.
// Its tables and messages are held against the converter's on every input
// of the converter's cases (converter_run_test.cpp); here, what is its own:
// its runs at once on one OUTPUT, with each other and with the converter.

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "generator_run.h"
#include "program_signals.h"

namespace {

using namespace harness;

// Two runs at once on one OUTPUT: the one that reads INPUT later leaves its
// table.  The first is held at its first write to its temporary file, its
// input read; the second, started then on another input, with the table of
// that input already in place, waits for the first to be done and then
// puts its own table back.
TEST_F(generator_run, of_two_runs_at_once_the_later_reader_leaves_its_table)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.emulated = NO_PTRACE});
    const fs::path input = directory / "tableau.txt";
    const fs::path table = directory / "table.inc";
    const std::string second_input = "1 1 0 7\n";
    const std::string second_table = generated_text(initializer_text({{0, 0, 7}}));
    write_file(table, second_table);
    give_away(table);

    const pid_t first = start({.arguments = {"tableau.txt", "table.inc"}, .name = "first", .traced = true});
    if (!hold_at(first, stop_point::temporary_write, table))
        return;
    write_file(input, second_input);
    const pid_t second = start({.arguments = {"tableau.txt", "table.inc"}, .name = "second"});
    const bool second_ended = !second_run_waits(second, table);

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

// Which program a run is.
enum class program { converter, generator };

struct two_programs_case {
    std::string name;
    program first;  // held with the lock taken and its input read
    program second; // started then: it waits for the lock
};

void PrintTo(const two_programs_case& c, std::ostream* out)
{
    *out << c.name;
}

// Both programs at once on one out_x.txt: the converter on tableau.txt,
// the generator on an input of its own with out_x.txt for OUTPUT.
class two_programs_test : public program_run, public testing::WithParamInterface<two_programs_case> {
protected:
    pid_t start_program(program which, const std::string& name, bool traced)
    {
        program_name = which == program::converter ? "tableau2c" : "tableau2c-generate";
        const pid_t child =
            start({.arguments = which == program::converter ? std::vector<std::string>{}
                                                            : std::vector<std::string>{"generated.txt", "out_x.txt"},
                   .name = name,
                   .traced = traced});
        program_name = "tableau2c";
        return child;
    }
};

// The first is held with ptrace where it has the lock and its input read
// (the converter at its first write to out_x.txt, the generator at its
// first write to its temporary file); the second, started then, waits for
// the lock.  Once the first is let go and done, the second leaves its own
// table, whole, under the name out_x.txt, with status 0: after a
// generator, whose rename has put another file under the name, as after a
// converter.
TEST_P(two_programs_test, the_later_run_leaves_its_own_table)
{
    SKIP_WHERE_IT_CANNOT_RUN(cannot_run{.emulated = NO_PTRACE});
    const two_programs_case& c = GetParam();
    const fs::path output = directory / "out_x.txt";
    give_away(directory);
    for (const auto& [name, text] : {std::pair<const char*, const char*>{"tableau.txt", "1 1 0 11\n"},
                                     {"generated.txt", "1 1 0 22\n"},
                                     {"out_x.txt", "old table\n"}}) {
        write_file(directory / name, text);
        give_away(directory / name);
    }
    // What out_x.txt holds, in a word: a table is long.
    const auto whose = [](const std::string& text) -> std::string {
        if (text == initializer_text({{0, 0, 11}}))
            return "the converter's table";
        if (text == generated_text(initializer_text({{0, 0, 22}})))
            return "the generator's table";
        return std::to_string(text.size()) + " bytes of neither table";
    };

    const pid_t first = start_program(c.first, "first", true);
    if (!hold_at(first, c.first == program::converter ? stop_point::first_write : stop_point::temporary_write,
                 output))
        return;
    const pid_t second = start_program(c.second, "second", false);
    const bool second_ended = !second_run_waits(second, output);

    ASSERT_EQ(ptrace(PTRACE_DETACH, first, nullptr, nullptr), 0);
    const run_result first_result = finish(first, "first");
    EXPECT_EQ(first_result.status, 0);
    EXPECT_EQ(first_result.out + first_result.err, c.first == program::converter ? HELLO : "");
    if (!second_ended) {
        const run_result second_result = finish(second, "second");
        EXPECT_EQ(second_result.status, 0);
        EXPECT_EQ(second_result.out + second_result.err, c.second == program::converter ? HELLO : "");
    }
    EXPECT_EQ(whose(read_file(output)), c.second == program::converter ? "the converter's table"
                                                                        : "the generator's table");
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator{}), 3)
        << "a temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(two_runs, two_programs_test,
    testing::Values(two_programs_case{.name = "converter_behind_a_generator",
                                      .first = program::generator,
                                      .second = program::converter},
                    two_programs_case{.name = "generator_behind_a_converter",
                                      .first = program::converter,
                                      .second = program::generator}),
    [](const testing::TestParamInfo<two_programs_case>& info) { return info.param.name; });

struct crowd_case {
    std::string name;
    bool output_exists; // at the start of each round
};

void PrintTo(const crowd_case& c, std::ostream* out)
{
    *out << c.name;
}

class generator_crowd_test : public generator_run, public testing::WithParamInterface<crowd_case> {};

constexpr int CROWD = 8;
constexpr int CROWD_ROUNDS = 12;

// Rounds of eight runs at once on one OUTPUT, each on an input of its own:
// every run ends with status 0, OUTPUT is the whole table of one of them,
// and no temporary file is left beside it.
TEST_P(generator_crowd_test, every_run_leaves_a_whole_table)
{
    const fs::path table = directory / "table.inc";
    std::vector<std::string> tables;
    for (int run_number = 0; run_number < CROWD; ++run_number) {
        const fs::path input = directory / ("input" + std::to_string(run_number));
        write_file(input, "1 1 0 " + std::to_string(run_number + 1) + "\n");
        give_away(input);
        tables.push_back(generated_text(initializer_text({{0, 0, run_number + 1}})));
    }
    for (int round = 0; round < CROWD_ROUNDS; ++round) {
        fs::remove(table);
        if (GetParam().output_exists) {
            write_file(table, OLD_OUTPUT);
            give_away(table);
        }
        std::vector<pid_t> runs;
        for (int run_number = 0; run_number < CROWD; ++run_number)
            runs.push_back(start({.arguments = {"input" + std::to_string(run_number), "table.inc"},
                                  .name = "run" + std::to_string(run_number)}));
        for (int run_number = 0; run_number < CROWD; ++run_number) {
            const run_result result =
                finish(runs[static_cast<std::size_t>(run_number)], "run" + std::to_string(run_number));
            EXPECT_EQ(result.status, 0) << "round " << round << ", run " << run_number << ": " << result.err;
            EXPECT_EQ(result.out + result.err, "") << "round " << round << ", run " << run_number;
        }
        EXPECT_NE(std::find(tables.begin(), tables.end(), read_file(table)), tables.end())
            << "round " << round << ": not a whole table of a run";
        std::string left_beside;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            if (name != "tableau.txt" && name != "table.inc" && !name.starts_with("input"))
                left_beside += " " + name;
        }
        EXPECT_EQ(left_beside, "") << "round " << round << ": files left beside OUTPUT";
    }
}

INSTANTIATE_TEST_SUITE_P(concurrent, generator_crowd_test,
    testing::Values(crowd_case{.name = "on_an_existing_output", .output_exists = true},
                    crowd_case{.name = "on_a_new_output", .output_exists = false}),
    [](const testing::TestParamInfo<crowd_case>& info) { return info.param.name; });

} // namespace
