#pragma once

#include "system/files.h"

// The lock two runs take on a file keeps the file, not its name: a run
// that held the lock may have put a new file under the name (the
// generator's replacement) while the other waited, and the file the later
// run has locked is then one nobody will read.  Both programs therefore
// check, once they hold the lock, where the name leads now.

enum locked_name {
    NAME_LEADS_TO_LOCKED_FILE,
    NAME_LEADS_ELSEWHERE, // another file, named describes it: open and lock that one
    NAME_GONE,            // the name leads to nothing now
};

// Where the name leads, after the run took the lock of the file open at
// descriptor: named_error and named are the name's status, taken after the
// lock.  A locked file whose status cannot be had counts as elsewhere.
locked_name name_after_lock(int descriptor, int named_error, const file_status& named);
