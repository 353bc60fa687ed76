#pragma once

// The lock two runs on one file take: whole-file and exclusive, held by
// the open file (every descriptor duplicated from it shares it) until its
// last descriptor is closed; on Windows, by the descriptor that took it,
// until that one is closed, which both programs close last.  It keeps out
// only another run that asks for it, never a reader or a writer of the
// file.

enum lock_outcome {
    LOCK_TAKEN,
    LOCK_HELD_ELSEWHERE, // another open file holds it, and wait was false
    LOCK_FAILED,         // the file system takes no lock
};

// Takes the lock of the file open at descriptor; with wait, waits for the
// open file that holds it to close.
lock_outcome lock_file(int descriptor, bool wait);
