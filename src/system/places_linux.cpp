#include "system/places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

// Linux's: O_PATH, and the links of /proc that name open files rather
// than paths.  The kernel resolves each piece of a path relative to the
// directory the last piece led to, held open: any path the kernel takes
// works, and the working directory never changes.

extern const int PLACE_WORKING_DIRECTORY = AT_FDCWD;

namespace {

// The file system of /proc, whose links name open files rather than paths
// (statfs(2)).
constexpr long PROC_SUPER_MAGIC = 0x9fa0;

// Whether the directory of place, one of /proc, lists the run's own
// descriptors.
bool in_own_descriptor_directory(const file_place& place)
{
    file_status here, own;
    if (status_in_directory(place.directory, ".", true, here) != 0)
        return false;
    return (path_status("/proc/self/fd", own) == 0 && same_file(here.identity, own.identity)) ||
           (path_status("/proc/thread-self/fd", own) == 0 && same_file(here.identity, own.identity));
}

bool on_proc(const file_place& place)
{
    struct statfs file_system;
    return (place.directory != AT_FDCWD ? fstatfs(place.directory, &file_system) : statfs(".", &file_system)) == 0 &&
           file_system.f_type == PROC_SUPER_MAGIC;
}

} // namespace

// Opens the directory part of place.name, relative to place.directory,
// as the new place.directory; place.name then holds the last part alone.
int enter_directory(file_place& place)
{
    char* const path = place.name.data();
    char* const slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return 0;
    const std::size_t directory_length = static_cast<std::size_t>(slash - path) + 1;
    std::array<char, PATH_BYTES> directory_path;
    std::memcpy(directory_path.data(), path, directory_length);
    directory_path[directory_length] = '\0';
    // O_PATH: a directory that is write-and-search only is followed too.
    const int directory = openat(place.directory, directory_path.data(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return errno;
    close_place(place);
    place.directory = directory;
    std::memmove(path, slash + 1, std::strlen(slash + 1) + 1);
    return 0;
}

int look_at_piece(file_place& place, followed_path& found)
{
    const bool proc = on_proc(place);
    if (const int failure = place_status(place, false, found.status); failure != 0) {
        if (failure != ENOENT || proc)
            return failure;
        found.end = PATH_NEW;
        return 0;
    }
    found.end = PATH_FILE;
    if (found.status.kind == FILE_SYMBOLIC_LINK && proc) {
        found.number = in_own_descriptor_directory(place) ? descriptor_number(place.name.data()) : -1;
        found.end = found.number >= 0 ? PATH_OWN_DESCRIPTOR : PATH_OTHER_DESCRIPTOR;
    }
    return 0;
}

int take_link(file_place& place, const char* link, std::size_t link_length)
{
    // The kernel reads a relative link from the directory held.
    std::memcpy(place.name.data(), link, link_length + 1);
    return 0;
}
moved_file move_to_free_place(const file_place& file, const file_place& place)
{
    if (renameat2(file.directory, file.name.data(), place.directory, place.name.data(), RENAME_NOREPLACE) == 0)
        return {0, false};
    const int error = errno;
    // EINVAL: a file system whose rename cannot refuse; ENOSYS: a kernel
    // older than the call.  Then as plain POSIX does it.
    if (error == EINVAL || error == ENOSYS)
        return move_by_second_name(file, place);
    return {error, error == EEXIST};
}
