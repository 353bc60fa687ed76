#include "system/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

// PATH_MAX is 4096 on Linux, 1024 on macOS and the BSDs; a system may
// leave it undefined, having no such limit.
#ifdef PATH_MAX
static_assert(PATH_BYTES >= PATH_MAX, "a path the kernel takes fits");
#endif

extern const int CLOSED_DESCRIPTOR_ERROR = EBADF;
extern const int MISSING_FILE_ERROR = ENOENT;

namespace {

file_kind kind_of(mode_t mode)
{
    if (S_ISREG(mode))
        return FILE_REGULAR;
    if (S_ISDIR(mode))
        return FILE_DIRECTORY;
    if (S_ISFIFO(mode))
        return FILE_FIFO;
    if (S_ISCHR(mode))
        return FILE_CHARACTER_DEVICE;
    if (S_ISBLK(mode))
        return FILE_BLOCK_DEVICE;
    if (S_ISLNK(mode))
        return FILE_SYMBOLIC_LINK;
    return FILE_OTHER;
}

// 0, with status filled, when the call succeeded.
int status_from(int result, const struct stat& from, file_status& status)
{
    if (result != 0)
        return errno;
    status.identity = {static_cast<std::uint64_t>(from.st_dev), static_cast<std::uint64_t>(from.st_ino)};
    status.kind = kind_of(from.st_mode);
    status.size = static_cast<std::uint64_t>(from.st_size);
    status.mode = static_cast<std::uint32_t>(from.st_mode & 07777);
    status.owner = static_cast<std::uint32_t>(from.st_uid);
    status.group = static_cast<std::uint32_t>(from.st_gid);
    return 0;
}

} // namespace

bool same_file(const file_identity& first, const file_identity& second)
{
    return first.device == second.device && first.number == second.number;
}

standard_descriptors claim_standard_descriptors()
{
    standard_descriptors standard{};
    for (int descriptor = STANDARD_INPUT; descriptor <= STANDARD_ERROR; ++descriptor) {
        const bool open = fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
        standard.open[static_cast<std::size_t>(descriptor)] = open;
        // The lowest free number: this very one, the lower ones being open.
        if (!open && ::open("/dev/null", O_RDWR) != descriptor)
            _exit(1); // no file may take it, and nothing else can hold its place
    }
    return standard;
}

int descriptor_status(int descriptor, file_status& status)
{
    struct stat from;
    const int result = fstat(descriptor, &from);
    return status_from(result, from, status);
}

int path_status(const char* path, file_status& status)
{
    struct stat from;
    const int result = stat(path, &from);
    return status_from(result, from, status);
}

int link_status(const char* path, file_status& status)
{
    struct stat from;
    const int result = lstat(path, &from);
    return status_from(result, from, status);
}

int status_in_directory(int directory, const char* name, bool follow_link, file_status& status)
{
    struct stat from;
    const int result = fstatat(directory, name, &from, follow_link ? 0 : AT_SYMLINK_NOFOLLOW);
    return status_from(result, from, status);
}

opened_file open_without_waiting(const char* path, open_access access)
{
    int flags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    switch (access) {
    case OPEN_FOR_WRITING:
        flags |= O_WRONLY;
        break;
    case OPEN_FOR_UPDATE:
        flags |= O_RDWR;
        break;
    case OPEN_FOR_UPDATE_OR_CREATE:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    const int descriptor = open(path, flags, 0666);
    if (descriptor < 0)
        return {-1, errno};
    // O_NONBLOCK is the only flag of the open that F_SETFL can change, so
    // clearing them all clears just it.
    if (fcntl(descriptor, F_SETFL, 0) != 0) {
        const int error = errno;
        close(descriptor);
        return {-1, error};
    }
    return {descriptor, 0};
}

int duplicate_descriptor(int descriptor)
{
    return fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

int duplicate_into(int descriptor, int target)
{
    // dup2 and then FD_CLOEXEC, as dup3 is not on every POSIX system; the
    // run starts no program between the two.
    if (dup2(descriptor, target) != target || fcntl(target, F_SETFD, FD_CLOEXEC) != 0)
        return errno;
    return 0;
}
