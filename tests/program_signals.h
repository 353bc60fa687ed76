#pragma once

// Runs of the harness (program_run.h) held where the test wants them: the
// program traced with ptrace and stopped at the entry of a system call of
// a point of its life, there to be sent a signal or to meet a second run;
// whether a run waits for another's lock; the stop signals; how a Windows
// program ends by Ctrl-C.

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"

namespace harness {

// Whether process waits in the system call number: /proc/PID/syscall begins
// with the number while it does.
inline bool waits_in(pid_t process, long number)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/syscall");
    std::string first;
    in >> first;
    return first == std::to_string(number);
}

// Whether descriptor, in process, is a pipe whose other end the process
// holds too.
inline bool descriptor_is_own_pipe(pid_t process, const std::string& descriptor)
{
    const fs::path descriptors = "/proc/" + std::to_string(process) + "/fd";
    std::error_code error;
    const fs::path pipe = fs::read_symlink(descriptors / descriptor, error);
    if (error || !pipe.string().starts_with("pipe:"))
        return false;
    int ends = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(descriptors, error))
        ends += fs::read_symlink(entry.path(), error) == pipe;
    return ends >= 2;
}

// Whether process waits for the lock of the file at path, which it holds
// open.  A Linux program waits in flock; a Windows program under Wine in
// the read of the pipe on which Wine's server wakes a thread that waits
// for an object, both of its ends the process's own.  A Windows generator
// waits before it opens OUTPUT (its lock is a mutex of the file's
// identity), holding its INPUT, in the same directory, instead.
inline bool waits_for_the_lock(pid_t process, const fs::path& path)
{
    if (!WINDOWS_PROGRAMS)
        return waits_in(process, SYS_flock);
    std::ifstream in("/proc/" + std::to_string(process) + "/syscall");
    std::string number;
    std::string descriptor;
    in >> number >> descriptor;
    if (number != std::to_string(SYS_read) || !descriptor.starts_with("0x"))
        return false;
    bool holds_path = false;
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", error))
        holds_path = holds_path || fs::equivalent(entry.path(), path, error) ||
                     fs::equivalent(fs::read_symlink(entry.path(), error).parent_path(), path.parent_path(), error);
    return holds_path && descriptor_is_own_pipe(process, std::to_string(std::stoul(descriptor, nullptr, 16)));
}

// Waits until process, a run started after another, waits for the lock of
// the file at path; false, with its wait status, if it ends first.  Under
// Wine the sign must hold over polls a while apart: a Windows run waits on
// its own pipe for a moment in other calls too.
inline bool waits_for_the_lock_until_it_ends(pid_t process, const fs::path& path, int& status)
{
    const int polls = WINDOWS_PROGRAMS ? 20 : 1;
    for (int seen = 0; seen < polls;) {
        if (waitpid(process, &status, WNOHANG) == process)
            return false;
        seen = waits_for_the_lock(process, path) ? seen + 1 : 0;
        if (seen < polls)
            usleep(1000);
    }
    return true;
}

// Whether a run started after another waits for the lock of the file at
// path, as it must: a failure, with its end, when it ended first.
inline bool second_run_waits(pid_t second, const fs::path& path)
{
    int status = 0;
    const bool waits = waits_for_the_lock_until_it_ends(second, path, status);
    EXPECT_TRUE(waits) << "the second run did not wait: " << describe_wait_status(status);
    return waits;
}

// Where a traced run is stopped, at the entry of a system call.
enum class stop_point {
    locking,     // flock: out_x.txt is open, not yet emptied
    reading,     // the first read of tableau.txt: out_x.txt is locked and emptied
    first_write, // the first write to out_x.txt: the table is being written
    closing,     // the first close of out_x.txt after a write to it: the whole table is in it
    // tableau2c-generate's stretch with a temporary file:
    temporary_write, // the first write to the temporary file
    renaming,        // the rename of the temporary file over the table
};

// Whether descriptor, in process, is a temporary file of tableau2c-generate.
inline bool descriptor_is_temporary(pid_t process, std::uint64_t descriptor)
{
    std::error_code error;
    const fs::path target = fs::read_symlink(
        "/proc/" + std::to_string(process) + "/fd/" + std::to_string(descriptor), error);
    return !error && target.filename().string().starts_with(".tableau2c-generate.");
}

// Whether descriptor, in process, is the file at path.
inline bool descriptor_is(pid_t process, std::uint64_t descriptor, const fs::path& path)
{
    const std::string link = "/proc/" + std::to_string(process) + "/fd/" + std::to_string(descriptor);
    struct stat of_descriptor;
    struct stat of_path;
    return stat(link.c_str(), &of_descriptor) == 0 && stat(path.c_str(), &of_path) == 0 &&
           of_descriptor.st_dev == of_path.st_dev && of_descriptor.st_ino == of_path.st_ino;
}

// output_written: a write to output has been seen.  Wine closes
// descriptors of its own on out_x.txt before the table is written, so only
// a close after the table counts as the close.
inline bool reached(pid_t child, stop_point point, const __ptrace_syscall_info& call, const fs::path& output,
             bool output_written)
{
    switch (point) {
    case stop_point::locking:
        return call.entry.nr == SYS_flock;
    case stop_point::reading:
        return call.entry.nr == SYS_read && descriptor_is(child, call.entry.args[0], output.parent_path() / "tableau.txt");
    case stop_point::first_write:
        return call.entry.nr == SYS_write && descriptor_is(child, call.entry.args[0], output);
    case stop_point::closing:
        return output_written && call.entry.nr == SYS_close && descriptor_is(child, call.entry.args[0], output);
    case stop_point::temporary_write:
        return call.entry.nr == SYS_write && descriptor_is_temporary(child, call.entry.args[0]);
    case stop_point::renaming:
        // The calls the processor has: AArch64 has no rename, riscv64
        // renameat2 alone.
#ifdef SYS_rename
        if (call.entry.nr == SYS_rename)
            return true;
#endif
#ifdef SYS_renameat
        if (call.entry.nr == SYS_renameat)
            return true;
#endif
        return call.entry.nr == SYS_renameat2;
    }
    return false;
}

// Takes up a child started traced: waits for the stop it made itself
// before it runs the program, and has its system calls' stops told from
// signals (TRACESYSGOOD), its exec seen and its end tied to the tracer's.
// False when it ended instead, or could not be traced.
inline bool start_tracing(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return false;
    const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    return ptrace(PTRACE_SETOPTIONS, child, nullptr, options) == 0;
}

// Runs a child started traced on to the entry of the first system call at
// point, where it stays stopped.  False, with its wait status in
// end_status, when it ended before.
inline bool run_to(pid_t child, stop_point point, const fs::path& output, int& end_status)
{
    end_status = 0;
    if (!start_tracing(child))
        return false;
    int status = 0;
    long signal_to_pass = 0;
    bool output_written = false;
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
            if (call.op != PTRACE_SYSCALL_INFO_ENTRY)
                continue;
            if (reached(child, point, call, output, output_written))
                return true;
            output_written = output_written || reached(child, stop_point::first_write, call, output, false);
        } else if (status >> 16 == 0) {
            // A signal sent to the child, not a stop of the tracing itself.
            signal_to_pass = WSTOPSIG(status);
        }
    }
}

// run_to for a test: a run that ends before the point is a failure, and
// gone.
inline bool hold_at(pid_t child, stop_point point, const fs::path& output)
{
    int end_status = 0;
    if (run_to(child, point, output, end_status))
        return true;
    ADD_FAILURE() << "the run never reached the stop: " << describe_wait_status(end_status);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return false;
}

// STATUS_CONTROL_C_EXIT (0xC000013A), as an exit status reads it: modulo
// 256.
inline constexpr int CONTROL_C_EXIT = 0x3A;

// A Windows program gets SIGINT as Ctrl-C, on a thread that the system
// starts for it whenever it runs, and holds it off while it puts a table in
// place: the run ends with STATUS_CONTROL_C_EXIT, or as usual where it was
// done first.  Either way the file holds what it held before the table
// (before) or the whole table, never a part.
inline void expect_ended_by_ctrl_c(int status, const std::string& left, const std::string& before, const std::string& table)
{
    ASSERT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == CONTROL_C_EXIT || WEXITSTATUS(status) == 0))
        << describe_wait_status(status);
    if (WEXITSTATUS(status) == 0)
        EXPECT_EQ(left, table) << "a run that ended as usual";
    else
        EXPECT_TRUE(left == before || left == table) << "a part of a table: " << left.size() << " bytes";
}

// Every signal sent from outside whose default action ends the process,
// the two real-time signals below the C library's SIGRTMIN included: it
// keeps them for itself, yet anyone may send them.
inline std::vector<std::pair<std::string, int>> stop_signals()
{
    std::vector<std::pair<std::string, int>> signals{
        {"sighup", SIGHUP},       {"sigint", SIGINT},   {"sigquit", SIGQUIT}, {"sigterm", SIGTERM},
        {"sigalrm", SIGALRM},     {"sigusr1", SIGUSR1}, {"sigusr2", SIGUSR2}, {"sigxcpu", SIGXCPU},
        {"sigvtalrm", SIGVTALRM}, {"sigprof", SIGPROF}, {"sigio", SIGIO},     {"sigpwr", SIGPWR},
        {"sigsys", SIGSYS},       {"signal_32", 32},    {"signal_33", 33}};
#ifdef SIGSTKFLT // not on mips
    signals.emplace_back("sigstkflt", SIGSTKFLT);
#endif
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        signals.emplace_back("sigrtmin_plus_" + std::to_string(number - SIGRTMIN), number);
    return signals;
}

} // namespace harness
