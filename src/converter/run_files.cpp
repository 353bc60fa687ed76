#include "converter/run_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Reads and writes wait as usual.  O_NONBLOCK is the only flag of the open
// that F_SETFL can change, so clearing them all clears just it.
bool clear_nonblocking(int descriptor)
{
    return fcntl(descriptor, F_SETFL, 0) == 0;
}

// Opens path without waiting: opening a FIFO or a device could wait for
// the other end.  -1 on failure.
int open_without_waiting(const char* path, int flags)
{
    return open(path, flags | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
}

bool same_file(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void close_if_open(int descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
}

} // namespace

bool standard_output_is_input()
{
    struct stat standard_output;
    struct stat input;
    // Only a regular input can change by being written; standard output
    // on the device that an unusable tableau.txt names harms nothing.
    return fstat(STDOUT_FILENO, &standard_output) == 0 && stat("tableau.txt", &input) == 0 &&
           S_ISREG(input.st_mode) && same_file(standard_output, input);
}

converter_input open_input()
{
    converter_input input{};
    input.descriptor = -1;
    // Not opened at all when it is something else than a regular file:
    // opening some devices has effects.  fstat checks again what was opened.
    if (stat("tableau.txt", &input.status) != 0 || !S_ISREG(input.status.st_mode))
        return input;
    // For update, though only ever read: the input must be one the user may
    // also write.
    int descriptor = open_without_waiting("tableau.txt", O_RDWR);
    if (descriptor >= 0 && descriptor <= STDERR_FILENO) {
        // Above the standard descriptors, so that no message is ever
        // written into it.
        input.standard_place_free = true;
        const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(descriptor);
        descriptor = moved;
    }
    if (descriptor < 0)
        return input;
    if (!clear_nonblocking(descriptor) || fstat(descriptor, &input.status) != 0 || !S_ISREG(input.status.st_mode)) {
        close(descriptor);
        return input;
    }
    input.descriptor = descriptor;
    return input;
}

converter_output open_output(const converter_input& input, diagnostic_lines& messages)
{
    converter_output output{};
    output.descriptor = -1;
    output.kept = -1;
    // Every descriptor the run needs is taken before out_x.txt may be
    // created: removing a file created in vain would race with a second run
    // already waiting on its lock.  The places are held by copies of the
    // input's descriptor until out_x.txt takes them.  The second is needed
    // only where out_x.txt would take a standard descriptor.
    const int kept = fcntl(input.descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int spare = input.standard_place_free ? fcntl(input.descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1)
                                          : input.descriptor;
    if (kept < 0 || spare < 0) {
        close_if_open(kept);
        if (spare != input.descriptor)
            close_if_open(spare);
        return output;
    }
    if (spare == input.descriptor)
        spare = -1;

    // A regular file, or a new one, is opened for update, as before; it is
    // not truncated by the open: out_x.txt may turn out to be the input.
    // Anything else is opened for writing only: a FIFO opened for update
    // would be its own reader, and never learn that the other has gone.
    // Without a reader, a FIFO opened without waiting fails with ENXIO.
    struct stat named;
    const bool other = stat("out_x.txt", &named) == 0 && !S_ISREG(named.st_mode);
    int descriptor = open_without_waiting("out_x.txt", other ? O_WRONLY : O_RDWR | O_CREAT);
    if (descriptor >= 0 && descriptor <= STDERR_FILENO) {
        // Moved above the standard descriptors, into the place kept for it.
        const int moved = dup3(descriptor, spare, O_CLOEXEC);
        close(descriptor);
        descriptor = moved;
        if (moved >= 0)
            spare = -1;
    }
    close_if_open(spare);
    struct stat output_status;
    if (descriptor < 0 || !clear_nonblocking(descriptor) || fstat(descriptor, &output_status) != 0 ||
        same_file(input.status, output_status) || (!other && !S_ISREG(output_status.st_mode)) ||
        dup3(descriptor, kept, O_CLOEXEC) != kept) {
        // (A FIFO or a device put in the place of a regular file after the
        // look at its name is refused: it was opened for update.)
        close_if_open(descriptor);
        close(kept);
        return output;
    }

    // Only another run holds this lock, until it has closed its table.  A
    // file system without locks still gets its table.  What the user has
    // been told so far is written before a wait.
    if (flock(kept, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        flush_diagnostics(messages);
        while (flock(kept, LOCK_EX) != 0 && errno == EINTR) {
        }
    }

    // The old table goes before the first record is read: a run stopped
    // from here on leaves an empty file, never a stale table that looks
    // good.  An empty file is what a stop must leave, so no signal is held
    // until the table is written.
    output.regular = S_ISREG(output_status.st_mode);
    if (output.regular && ftruncate(descriptor, 0) != 0) {
        close(descriptor);
        close(kept);
        return output;
    }
    output.descriptor = descriptor;
    output.kept = kept;
    return output;
}

void hold_output(converter_output& output)
{
    // The stretch is short: the table goes to a regular file.
    if (!output.regular)
        return;
    hold_stop_signals(output.hold);
    output.holding = true;
}

bool close_output(converter_output& output, bool complete)
{
    // A stop signal that came while the table was written: the table, whole
    // or not, is emptied through the run's own descriptor, still under the
    // lock (by name it could be another run's file by now), and the signal
    // ends the run.
    const int stop = output.holding ? held_stop_signal(output.hold) : 0;
    if (stop != 0) {
        if (ftruncate(output.kept, 0) != 0) {
            // Nothing more can be done.
        }
        end_by_stop_signal(output.hold, stop);
    }
    // A stop signal that comes during the close still waits: a whole table,
    // once closed, must stay.
    const bool closed = close(output.descriptor) == 0;
    if ((!complete || !closed) && output.regular && ftruncate(output.kept, 0) != 0) {
        // Nothing more can be done; the failure is reported all the same.
    }
    close(output.kept);
    output.descriptor = -1;
    output.kept = -1;
    if (output.holding)
        release_stop_signals(output.hold);
    output.holding = false;
    return closed;
}
