#include "system/locks.h"

#include <sys/file.h>

#include <cerrno>

// flock, which every POSIX system a port would take has beside fcntl's
// locks: those go with the process, and any close of the file ends them.

lock_outcome lock_file(int descriptor, bool wait)
{
    int result;
    while ((result = flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
    }
    if (result == 0)
        return LOCK_TAKEN;
    return errno == EWOULDBLOCK ? LOCK_HELD_ELSEWHERE : LOCK_FAILED;
}
