#include "system/write_all.h"

#include <unistd.h>

#include <cerrno>

bool write_all(int descriptor, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that takes nothing of a non-empty buffer would take
        // nothing again.
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}
