#pragma once

#include "diagnostic_lines.h"

// The two files of a run and what keeps them safe, whatever surrounds the
// run:
//
// - tableau.txt is opened for update but never written, and only when it
//   is a regular file: a FIFO or a device would never end, or would change
//   by being opened.
// - out_x.txt is refused when it is tableau.txt under another name, so that
//   emptying it can never empty the input.
// - Another run on the same out_x.txt is waited for: the file is locked
//   from its open until it is closed, so two tables never mix.
// - out_x.txt is emptied only once the input has been read whole, just
//   before the table is written; from then on it holds either a whole table
//   or nothing: after a failed write or close, and when a stop signal
//   (stop_signals.h) ends the run before the close, it is left empty
//   (SIGKILL and a power loss aside).  A run stopped before leaves it as it
//   was.
// - An out_x.txt that is not a regular file is opened for writing only: a
//   FIFO with no reader is refused at once, and one whose reader leaves
//   before the table is through fails the run.
// - A run that cannot open out_x.txt creates nothing: every descriptor the
//   run needs is taken before the file may be created.
// - No file of the run takes descriptor 0, 1 or 2, even when the run starts
//   with them closed: messages never land in a file.
//
// The files are read and written through their descriptors alone: a FILE
// stream would allocate its buffer, and a memory limit could then turn a
// valid run into a failed one.

// Opens tableau.txt for update.  Its descriptor, or -1 when it is missing,
// not readable and writable, or not a regular file.
int open_input();

// Opens out_x.txt for writing (a regular file or a new one for update,
// created with the default permissions; anything else for writing only; a
// symbolic link followed) and waits for any other run that holds it, once
// the messages so far are written.  Its
// descriptor, or -1, with out_x.txt not touched, when it cannot be opened,
// is a FIFO nobody reads, or is the file input reads.
int open_output(int input, diagnostic_lines& messages);

// Empties out_x.txt, just before the table is written to it.  False when
// it cannot be emptied; output is then to be closed as incomplete.
bool empty_output(int output);

// Closes output.  When complete, the table written to it is final once the
// close succeeds; otherwise, and when the close fails, out_x.txt is left
// empty.  Either way the lock is released.  Returns whether the close
// succeeded.  A stop signal that came while the table was written ends the
// run here, out_x.txt emptied.
bool close_output(int output, bool complete);
