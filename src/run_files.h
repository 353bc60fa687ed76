#pragma once

// The two files of a run and what keeps them safe, whatever surrounds the
// run:
//
// - tableau.txt is opened for update but never written, and only when it
//   is a regular file: a FIFO or a device would never end, or would change
//   by being opened.
// - out_x.txt is refused when it is tableau.txt under another name, so that
//   emptying it can never empty the input.
// - Another run on the same out_x.txt is waited for: the file is locked
//   from before it is emptied until it is closed, so two tables never mix.
// - Once emptied, out_x.txt holds either a whole table or nothing: after a
//   failed write or close, and when SIGINT, SIGTERM, SIGHUP or SIGQUIT stops
//   the run before the close, it is left empty (SIGKILL and a power loss
//   aside).
// - No file of the run takes descriptor 0, 1 or 2, even when the run starts
//   with them closed: messages never land in a file.

// Sets what the signals do for the whole run: a write to a closed pipe or
// beyond the file size limit fails, rather than killing the run; the stop
// signals empty out_x.txt while it is being written, then end the run as
// they would have.  A stop signal ignored at the start stays ignored.
void set_signal_actions();

// The files are read and written through their descriptors alone: a FILE
// stream would allocate its buffer, and a memory limit could then turn a
// valid run into a failed one.

// Opens tableau.txt for update.  Its descriptor, or -1 when it is missing,
// not readable and writable, or not a regular file.
int open_input();

// Opens out_x.txt for writing (created with the default permissions, a
// symbolic link followed), waits for any other run that holds it, and
// empties it.  Its descriptor, or -1, with out_x.txt not touched, when it
// cannot be opened or emptied, or is the file input reads.
int open_output(int input);

// Closes output.  When complete, the table written to it is final once the
// close succeeds; otherwise, and when the close fails, out_x.txt is left
// empty.  Either way the lock is released.  Returns whether the close
// succeeded.
bool close_output(int output, bool complete);
