#include "system/converter_files.h"

// What the converter's files do alike on every system, on the system
// module's calls (files.h, stop_signals.h).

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
        if (empty_file(output.kept) != 0) {
            // Nothing more can be done.
        }
        end_by_stop_signal(output.hold, stop);
    }
    // A stop signal that comes during the close still waits: a whole table,
    // once closed, must stay.
    const bool closed = close_descriptor(output.descriptor) == 0;
    if ((!complete || !closed) && output.regular && empty_file(output.kept) != 0) {
        // Nothing more can be done; the failure is reported all the same.
    }
    close_descriptor(output.kept);
    output.descriptor = -1;
    output.kept = -1;
    if (output.holding)
        release_stop_signals(output.hold);
    output.holding = false;
    return closed;
}
