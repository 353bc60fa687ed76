#include "converter/converter_files.h"

#include "system/locks.h"

// The converter's files, written once over the system module's calls
// (files.h, locks.h, stop_signals.h).

namespace {

void close_if_open(int descriptor)
{
    if (descriptor >= 0)
        close_descriptor(descriptor);
}

// Closes both descriptors of a failed output, whose error the run
// reports as erreur2 alone.
void close_output_descriptors(converter_output& output)
{
    close_if_open(output.descriptor);
    close_if_open(output.lock_holder);
    output.descriptor = -1;
    output.lock_holder = -1;
}

} // namespace

bool standard_output_is_input()
{
    file_status standard_output;
    file_status input;
    // Only a regular input can change by being written; standard output
    // on the device that an unusable tableau.txt names harms nothing.
    return descriptor_status(STANDARD_OUTPUT, standard_output) == 0 &&
           path_status(CONVERTER_INPUT_NAME, input) == 0 && input.kind == FILE_REGULAR &&
           same_file(standard_output.identity, input.identity);
}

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
    const opened_file opened = open_without_waiting(CONVERTER_INPUT_NAME, OPEN_FOR_UPDATE);
    if (opened.descriptor < 0)
        return input;
    if (descriptor_status(opened.descriptor, status) != 0 || status.kind != FILE_REGULAR) {
        close_descriptor(opened.descriptor);
        return input;
    }
    input.descriptor = opened.descriptor;
    input.identity = status.identity;
    return input;
}

converter_output open_output(const converter_input& input)
{
    converter_output output{};
    output.descriptor = -1;
    // Every descriptor the run needs is taken before out_x.txt may be
    // created: removing a file created in vain would race with a second run
    // already waiting on its lock.  The place is held by a copy of the
    // input's descriptor until out_x.txt takes it.
    output.lock_holder = duplicate_descriptor(input.descriptor);
    if (output.lock_holder < 0)
        return output;

    // A regular file, or a new one, is opened for update, as before; it is
    // not truncated by the open: out_x.txt may turn out to be the input.
    // Anything else is opened for writing only: a FIFO opened for update
    // would be its own reader, and never learn that the other has gone.
    // Without a reader, a FIFO opened without waiting fails.
    file_status named;
    const bool other = path_status(CONVERTER_OUTPUT_NAME, named) == 0 && named.kind != FILE_REGULAR;
    output.descriptor =
        open_without_waiting(CONVERTER_OUTPUT_NAME, other ? OPEN_FOR_WRITING : OPEN_FOR_UPDATE_OR_CREATE).descriptor;
    file_status status;
    if (output.descriptor < 0 || descriptor_status(output.descriptor, status) != 0 ||
        same_file(input.identity, status.identity) || (!other && status.kind != FILE_REGULAR) ||
        duplicate_into(output.descriptor, output.lock_holder) != 0) {
        // (A FIFO or a device put in the place of a regular file after the
        // look at its name is refused: it was opened for update.)
        close_output_descriptors(output);
        return output;
    }
    // Only another run holds this lock, until it has closed its table.  A
    // file system without locks still gets its table.
    output.must_wait = lock_file(output.lock_holder, false) == LOCK_HELD_ELSEWHERE;
    output.regular = status.kind == FILE_REGULAR;
    return output;
}

bool empty_output(converter_output& output)
{
    if (output.must_wait)
        lock_file(output.lock_holder, true);
    output.must_wait = false;
    // The old table goes before the first record is read: a run stopped
    // from here on leaves an empty file, never a stale table that looks
    // good.  An empty file is what a stop must leave, so no signal is held
    // until the table is written.
    if (output.regular && empty_file(output.descriptor) != 0) {
        close_output_descriptors(output);
        return false;
    }
    return true;
}

void hold_output(converter_output& output)
{
    // The stretch is short: the table goes to a regular file.
    if (!output.regular)
        return;
    hold_stop_signals(output.hold);
    output.holding = true;
}

bool close_output(converter_output& output, table_written table)
{
    // A stop signal that came while the table was written: the table, whole
    // or not, is emptied through the run's own descriptor, still under the
    // lock (by name it could be another run's file by now), and the signal
    // ends the run.
    const int stop = output.holding ? held_stop_signal(output.hold) : 0;
    if (stop != 0) {
        // Nothing more can be done if the emptying fails.
        empty_file(output.lock_holder);
        end_by_stop_signal(output.hold, stop);
    }
    // A stop signal that comes during the close still waits: a whole table,
    // once closed, must stay.
    const bool closed = close_descriptor(output.descriptor) == 0;
    // Nothing more can be done if the emptying fails; the failure is
    // reported all the same.
    if ((table != TABLE_WHOLE || !closed) && output.regular)
        empty_file(output.lock_holder);
    close_descriptor(output.lock_holder);
    output.descriptor = -1;
    output.lock_holder = -1;
    if (output.holding)
        release_stop_signals(output.hold);
    output.holding = false;
    return closed;
}
