#include "system/converter_files.h"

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

void close_if_open(int descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
}

} // namespace

converter_input open_input()
{
    converter_input input{};
    input.descriptor = -1;
    // Not opened at all when it is something else than a regular file:
    // opening some devices has effects.  What was opened is checked again.
    file_status status;
    if (path_status(CONVERTER_INPUT_NAME, status) != 0 || status.kind != FILE_REGULAR)
        return input;
    // For update, though only ever read: the input must be one the user may
    // also write.
    const int descriptor = open_without_waiting(CONVERTER_INPUT_NAME, O_RDWR);
    if (descriptor < 0)
        return input;
    if (!clear_nonblocking(descriptor) || descriptor_status(descriptor, status) != 0 ||
        status.kind != FILE_REGULAR) {
        close(descriptor);
        return input;
    }
    input.descriptor = descriptor;
    input.identity = status.identity;
    return input;
}

converter_output open_output(const converter_input& input)
{
    converter_output output{};
    output.descriptor = -1;
    output.kept = -1;
    // Every descriptor the run needs is taken before out_x.txt may be
    // created: removing a file created in vain would race with a second run
    // already waiting on its lock.  The place is held by a copy of the
    // input's descriptor until out_x.txt takes it.
    const int kept = fcntl(input.descriptor, F_DUPFD_CLOEXEC, 0);
    if (kept < 0)
        return output;

    // A regular file, or a new one, is opened for update, as before; it is
    // not truncated by the open: out_x.txt may turn out to be the input.
    // Anything else is opened for writing only: a FIFO opened for update
    // would be its own reader, and never learn that the other has gone.
    // Without a reader, a FIFO opened without waiting fails with ENXIO.
    file_status named;
    const bool other = path_status(CONVERTER_OUTPUT_NAME, named) == 0 && named.kind != FILE_REGULAR;
    const int descriptor = open_without_waiting(CONVERTER_OUTPUT_NAME, other ? O_WRONLY : O_RDWR | O_CREAT);
    file_status status;
    if (descriptor < 0 || !clear_nonblocking(descriptor) || descriptor_status(descriptor, status) != 0 ||
        same_file(input.identity, status.identity) || (!other && status.kind != FILE_REGULAR) ||
        dup3(descriptor, kept, O_CLOEXEC) != kept) {
        // (A FIFO or a device put in the place of a regular file after the
        // look at its name is refused: it was opened for update.)
        close_if_open(descriptor);
        close(kept);
        return output;
    }
    // Only another run holds this lock, until it has closed its table.  A
    // file system without locks still gets its table.
    output.must_wait = flock(kept, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    output.regular = status.kind == FILE_REGULAR;
    output.descriptor = descriptor;
    output.kept = kept;
    return output;
}

bool empty_output(converter_output& output)
{
    if (output.must_wait) {
        while (flock(output.kept, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // The old table goes before the first record is read: a run stopped
    // from here on leaves an empty file, never a stale table that looks
    // good.  An empty file is what a stop must leave, so no signal is held
    // until the table is written.
    if (output.regular && empty_file(output.descriptor) != 0) {
        close(output.descriptor);
        close(output.kept);
        output.descriptor = -1;
        output.kept = -1;
        return false;
    }
    return true;
}
