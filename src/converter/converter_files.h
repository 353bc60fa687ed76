#pragma once

#include "system/files.h"
#include "system/stop_signals.h"

// The converter's two files, tableau.txt and out_x.txt, in the working
// directory: opened, locked, emptied, held and closed so that a run keeps
// the promises of the README's "What a run guarantees", on every system
// alike.  Each step takes what the one before returned: the run keeps no
// state of its own beside.  The files are read and written through their
// descriptors alone.

inline constexpr char CONVERTER_INPUT_NAME[] = "tableau.txt";
inline constexpr char CONVERTER_OUTPUT_NAME[] = "out_x.txt";

// Whether standard output is a regular tableau.txt itself: the run then
// writes nothing at all, not even the greeting.
bool standard_output_is_input();

struct converter_input {
    int descriptor;         // -1 when not open
    file_identity identity; // out_x.txt must not be the same file
};

// Opens tableau.txt for update.  descriptor is -1 when it is missing, not
// both readable and writable, or not a regular file.
converter_input open_input();

struct converter_output {
    int descriptor; // the table is written here; -1 when not open
    // A second descriptor of the file, taken before it may be created and
    // kept until the close: it holds the lock and empties the file after
    // a failure.
    int lock_holder;
    bool regular;   // a regular file, emptied; a device or a FIFO is not
    bool must_wait; // another run holds the lock (empty_output waits)
    bool holding;   // the stop signals are held (hold_output to the close)
    stop_hold hold;
};

// Opens out_x.txt for writing and takes its lock if no other run holds
// it; it is not emptied yet.  descriptor is -1, with out_x.txt not
// touched and not created, when it cannot be opened, is a FIFO nobody
// reads, or is the file that input reads.
converter_output open_output(const converter_input& input);

// Waits for the run that holds the lock when one does (must_wait: the
// caller writes what the user has been told first), then empties a
// regular out_x.txt.  False, with output closed, when it cannot be
// emptied.
bool empty_output(converter_output& output);

// Before the first byte of the table: from here to the close a stop signal
// waits (a device or a FIFO, whose reader may never come, excepted).
void hold_output(converter_output& output);

enum table_written {
    TABLE_WHOLE,      // every byte of the table reached the output
    TABLE_CUT_SHORT,  // the input or a write failed: no table must stay
};

// Closes output.  A whole table written to it is final once the close
// succeeds; otherwise, and when the close fails, out_x.txt is left empty.
// Either way the lock is released.  Returns whether the close succeeded.
// A stop signal held since hold_output ends the run here instead, with
// out_x.txt emptied first: the process does not come back.
bool close_output(converter_output& output, table_written table);
