#pragma once

#include <sys/stat.h>

#include "conversion/diagnostic_lines.h"
#include "system/stop_signals.h"

// The two files of a run, tableau.txt and out_x.txt, opened, emptied, held
// and closed as the README's "What a run guarantees" says.  Each step takes
// what the one before returned: the run keeps no state of its own beside.
// The files are read and written through their descriptors alone: a FILE
// stream would allocate its buffer, and a memory limit could then turn a
// valid run into a failed one.

// Whether standard output is a regular tableau.txt itself (the same device and
// inode): the run then writes nothing at all, not even the greeting.
bool standard_output_is_input();

struct converter_input {
    int descriptor;           // -1 when not open
    struct stat status;       // as opened: out_x.txt must not be the same file
    bool standard_place_free; // a standard descriptor was free at its open
};

// Opens tableau.txt for update, above the standard descriptors.  descriptor
// is -1 when it is missing, not readable and writable, or not a regular
// file.
converter_input open_input();

struct converter_output {
    int descriptor; // the table is written here; -1 when not open
    // A copy of descriptor, kept until the close: it holds the lock until
    // the other is closed and is what empties the file after a failure.
    int kept;
    bool regular;   // a regular file, emptied; a device or a FIFO is not
    bool holding;   // the stop signals are held (hold_output to the close)
    stop_hold hold;
};

// Opens out_x.txt for writing (a regular file or a new one for update,
// created with the default permissions; anything else for writing only; a
// symbolic link followed), waits for any other run that holds it once the
// messages so far are written, and empties it.  descriptor is -1, with
// out_x.txt not touched, when it cannot be opened or emptied, is a FIFO
// nobody reads, or is the file input reads.
converter_output open_output(const converter_input& input, diagnostic_lines& messages);

// Before the first byte of the table: from here to the close a stop signal
// waits, so that out_x.txt is emptied again or the table whole when the
// signal ends the run.  A device or a FIFO is not held: its reader may
// never come.
void hold_output(converter_output& output);

// Closes output.  When complete, the table written to it is final once the
// close succeeds; otherwise, and when the close fails, out_x.txt is left
// empty.  Either way the lock is released.  Returns whether the close
// succeeded.  A stop signal that came while the table was written ends the
// run here, out_x.txt emptied.
bool close_output(converter_output& output, bool complete);
