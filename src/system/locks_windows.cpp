/*
 * Locks through the descriptor's Windows handle, turning the system error into a lock_outcome.
 */
#include "system/locks.h"

#include "system/paths_windows.h"

lock_outcome lock_file(int descriptor, bool wait)
{
    const int error = lock_against_other_runs(handle_of(descriptor), wait);
    if (error == 0)
        return LOCK_TAKEN;
    // A descriptor with no handle ends here too, as LOCK_FAILED.
    return error == ERROR_LOCK_VIOLATION ? LOCK_HELD_ELSEWHERE : LOCK_FAILED;
}
