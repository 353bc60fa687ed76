#include "run_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace {

// The signals that stop a run and that the run can catch.
constexpr std::array<int, 4> STOP_SIGNALS{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The descriptor of out_x.txt that the run keeps beside the one it writes:
// it holds the lock until the other is closed and is what empties the file
// after a failure.  -1 outside the output's lifetime.
int kept_descriptor = -1;

// The same descriptor while a stop signal must empty out_x.txt: from the
// emptying to the close, for a regular file only.  -1 otherwise.
volatile std::sig_atomic_t signal_discard_descriptor = -1;

extern "C" void on_stop_signal(int signal_number)
{
    const int descriptor = signal_discard_descriptor;
    // Nothing more can be done if this fails.
    if (descriptor >= 0 && ftruncate(descriptor, 0) != 0) {
    }
    // SA_RESETHAND has put back the default action: the signal, delivered
    // again once the handler returns, ends the run as it would have.
    std::raise(signal_number);
}

sigset_t stop_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : STOP_SIGNALS)
        sigaddset(&set, signal_number);
    return set;
}

// Opens path above the standard descriptors, so that no message is ever
// written into it, and without waiting: opening a FIFO or a device could
// wait for the other end.  -1 on failure.
int open_run_file(const char* path, int flags)
{
    int descriptor = open(path, flags | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
    if (descriptor >= 0 && descriptor <= STDERR_FILENO) {
        const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(descriptor);
        descriptor = moved;
    }
    if (descriptor < 0)
        return -1;
    // Reads and writes wait as usual.  O_NONBLOCK is the only flag of the
    // open that F_SETFL can change, so clearing them all clears just it.
    if (fcntl(descriptor, F_SETFL, 0) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

bool same_file(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

void set_signal_actions()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);

    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    stop.sa_mask = stop_signal_set();
    stop.sa_flags = SA_RESETHAND;
    for (const int signal_number : STOP_SIGNALS) {
        struct sigaction current {};
        // A run started to ignore a signal (nohup, a background job) keeps
        // ignoring it.
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaction(signal_number, &stop, nullptr);
    }
}

int open_input()
{
    // Not opened at all when it is something else than a regular file:
    // opening some devices has effects.  fstat checks again what was opened.
    struct stat status;
    if (stat("tableau.txt", &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    // For update, though only ever read: the input must be one the user may
    // also write.
    const int descriptor = open_run_file("tableau.txt", O_RDWR);
    if (descriptor < 0)
        return -1;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

int open_output(int input)
{
    // Not truncated by the open: out_x.txt may turn out to be the input.
    const int descriptor = open_run_file("out_x.txt", O_RDWR | O_CREAT);
    if (descriptor < 0)
        return -1;
    struct stat input_status;
    struct stat output_status;
    int kept = -1;
    if (fstat(input, &input_status) == 0 && fstat(descriptor, &output_status) == 0 &&
        !same_file(input_status, output_status))
        kept = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (kept < 0) {
        close(descriptor);
        return -1;
    }

    // Only another run holds this lock, until it has closed its table.  A
    // file system without locks still gets its table.
    while (flock(kept, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Devices and FIFOs have nothing to empty.
    const bool regular = S_ISREG(output_status.st_mode);
    if (regular && ftruncate(kept, 0) != 0) {
        close(descriptor);
        close(kept);
        return -1;
    }
    kept_descriptor = kept;
    if (regular)
        signal_discard_descriptor = kept;
    return descriptor;
}

bool close_output(int output, bool complete)
{
    // A whole table, once closed, must stay: a stop signal arriving during
    // the close waits until the handler no longer empties the file.
    const sigset_t stop_signals = stop_signal_set();
    sigset_t previous;
    if (complete)
        sigprocmask(SIG_BLOCK, &stop_signals, &previous);
    const bool closed = close(output) == 0;
    if (complete && closed)
        signal_discard_descriptor = -1;
    // Emptied through the run's own descriptor, still under the lock: by
    // name it could be another run's file by now.
    const int discard = signal_discard_descriptor;
    if (discard >= 0 && ftruncate(discard, 0) != 0) {
        // Nothing more can be done; the failure is reported all the same.
    }
    signal_discard_descriptor = -1;
    if (kept_descriptor >= 0)
        close(kept_descriptor);
    kept_descriptor = -1;
    if (complete)
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    return closed;
}
