#include "system/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

static_assert(PATH_BYTES == PATH_MAX, "a path the kernel takes fits");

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
