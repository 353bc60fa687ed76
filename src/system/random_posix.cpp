#include "system/random.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

// /dev/urandom, which every POSIX system a port would take has: one read,
// the descriptor closed again at once.
std::uint64_t random_bits()
{
    std::uint64_t bits = 0;
    const int descriptor = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        const ssize_t length = read(descriptor, &bits, sizeof bits);
        close(descriptor);
        if (length == static_cast<ssize_t>(sizeof bits))
            return bits;
    }
    // No device (a chroot without /dev, descriptors used up): the time and
    // the process differ enough between runs.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) * 0x9e3779b97f4a7c15U ^ static_cast<std::uint64_t>(now.tv_sec) ^
           (static_cast<std::uint64_t>(getpid()) << 32);
}
