#pragma once

// What surrounds a run of the harness (program_run.h) when the program
// starts: its descriptors, limits, signal actions and umask, data that the
// caller writes and that the run's child sets just before it runs the
// program.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <optional>
#include <span>
#include <vector>

namespace harness {

// What a descriptor of the run is when the program starts.
enum class descriptor_is {
    closed,
    opened,              // path, opened with flags
    opened_then_deleted, // path, opened with flags and then removed
    pipe_without_reader, // the writing end of a pipe whose reading end is closed
    pipe_never_written,  // the reading end of a pipe whose writing end the program holds too
    the_test_pipe,       // a copy of the writing end the test keeps in program_run::test_pipe
    pipe_fed_from,       // the reading end of a pipe that a process of the test fills with path, then closes
};

struct descriptor {
    int number;
    descriptor_is is;
    const char* path = nullptr; // relative to the run's directory
    int flags = 0;
};

inline descriptor closed(int number)
{
    return {.number = number, .is = descriptor_is::closed};
}

inline descriptor opened(int number, const char* path, int flags)
{
    return {.number = number, .is = descriptor_is::opened, .path = path, .flags = flags};
}

inline descriptor appending(int number, const char* path)
{
    return opened(number, path, O_WRONLY | O_APPEND);
}

inline descriptor opened_then_deleted(int number, const char* path)
{
    return {.number = number, .is = descriptor_is::opened_then_deleted, .path = path, .flags = O_WRONLY | O_TRUNC};
}

inline descriptor pipe_without_reader(int number)
{
    return {.number = number, .is = descriptor_is::pipe_without_reader};
}

inline descriptor pipe_never_written(int number)
{
    return {.number = number, .is = descriptor_is::pipe_never_written};
}

inline descriptor the_test_pipe(int number)
{
    return {.number = number, .is = descriptor_is::the_test_pipe};
}

inline descriptor pipe_fed_from(int number, const char* path)
{
    return {.number = number, .is = descriptor_is::pipe_fed_from, .path = path};
}

// A resource limit, soft and hard, as setrlimit names it.
struct limit {
    int resource;
    rlim_t value;
};

// What surrounds the program when it starts, beyond its directory.  A
// limit on open files counts the program's own descriptors alone: the
// test's are closed first (the test pipe and the fed pipes with them, so
// neither goes with it).
struct surroundings {
    std::vector<descriptor> descriptors = {}; // set in this order
    std::vector<limit> limits = {};
    std::vector<int> ignored_signals = {}; // as nohup starts a program
    std::vector<int> blocked_signals = {};
    std::optional<mode_t> umask = {};
};

// Whether surroundings are those of a run from a shell, with nothing set.
inline bool ordinary(const surroundings& around)
{
    return around.descriptors.empty() && around.limits.empty() && around.ignored_signals.empty() &&
           around.blocked_signals.empty() && !around.umask;
}

// Opens path as flags and moves it to number, or ends the child.
inline void open_as(const char* path, int flags, int number)
{
    const int opened_file = open(path, flags | O_CLOEXEC, 0600);
    // The copy keeps no close-on-exec; the number itself would.
    if (opened_file < 0 ||
        (opened_file == number ? fcntl(opened_file, F_SETFD, 0) : dup2(opened_file, number)) < 0)
        _exit(123);
}

// Closes every descriptor above the standard ones that the test's own
// surroundings left open.
inline void close_inherited_descriptors()
{
    for (int number = STDERR_FILENO + 1; number < 1024; ++number)
        close(number);
}

// fed_ends: the reading ends of the pipes of the pipe_fed_from
// descriptors still to set, in their order.
inline void set_descriptor(const descriptor& wanted, int test_pipe, std::span<const int>& fed_ends)
{
    std::array<int, 2> ends{-1, -1};
    switch (wanted.is) {
    case descriptor_is::closed:
        close(wanted.number);
        return;
    case descriptor_is::opened:
        open_as(wanted.path, wanted.flags, wanted.number);
        return;
    case descriptor_is::opened_then_deleted:
        open_as(wanted.path, wanted.flags, wanted.number);
        if (unlink(wanted.path) != 0)
            _exit(123);
        return;
    case descriptor_is::pipe_without_reader:
        if (pipe2(ends.data(), O_CLOEXEC) != 0 || close(ends[0]) != 0 || dup2(ends[1], wanted.number) < 0)
            _exit(123);
        return;
    case descriptor_is::pipe_never_written:
        // Both ends stay open in the program: a read would wait.
        if (pipe(ends.data()) != 0 || dup2(ends[0], wanted.number) < 0)
            _exit(123);
        return;
    case descriptor_is::the_test_pipe:
        if (dup2(test_pipe, wanted.number) < 0)
            _exit(123);
        return;
    case descriptor_is::pipe_fed_from:
        // The test made the pipe and its feeder (feed_pipe), before this
        // process: the feeder is the test's child, ended with the run.
        if (fed_ends.empty() || dup2(fed_ends.front(), wanted.number) < 0)
            _exit(123);
        fed_ends = fed_ends.subspan(1);
        return;
    }
}

// Sets around in the child, just before it runs the program, or ends the
// child.
inline void set_surroundings(const surroundings& around, int test_pipe, std::span<const int> fed_ends)
{
    if (std::any_of(around.limits.begin(), around.limits.end(),
                    [](const limit& each) { return each.resource == RLIMIT_NOFILE; }))
        close_inherited_descriptors();
    for (const descriptor& wanted : around.descriptors)
        set_descriptor(wanted, test_pipe, fed_ends);
    for (const limit& each : around.limits) {
        const rlimit value{each.value, each.value};
        if (setrlimit(each.resource, &value) != 0)
            _exit(123);
    }
    for (const int signal_number : around.ignored_signals)
        if (signal(signal_number, SIG_IGN) == SIG_ERR)
            _exit(123);
    if (!around.blocked_signals.empty()) {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal_number : around.blocked_signals)
            sigaddset(&blocked, signal_number);
        if (sigprocmask(SIG_BLOCK, &blocked, nullptr) != 0)
            _exit(123);
    }
    if (around.umask)
        umask(*around.umask);
}

} // namespace harness
