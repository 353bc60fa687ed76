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

static_assert(PLACE_WORKING_DIRECTORY == AT_FDCWD);

namespace {

// As many links as the kernel itself follows in a path before ELOOP.
constexpr int MOST_LINKS = 40;

// The file system of /proc, whose links name open files rather than paths
// (statfs(2)).
constexpr long PROC_SUPER_MAGIC = 0x9fa0;

int error_of(int result)
{
    return result == 0 ? 0 : errno;
}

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

// The descriptor a name of /proc/self/fd stands for; -1 when it is none.
int descriptor_number(const char* name)
{
    int number = 0;
    if (*name == '\0')
        return -1;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9' || number > (INT_MAX - 9) / 10)
            return -1;
        number = number * 10 + (*name - '0');
    }
    return number;
}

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

bool on_proc(const file_place& place)
{
    struct statfs file_system;
    return (place.directory != AT_FDCWD ? fstatfs(place.directory, &file_system) : statfs(".", &file_system)) == 0 &&
           file_system.f_type == PROC_SUPER_MAGIC;
}

} // namespace

int follow_path(const char* path, file_place& place, followed_path& found)
{
    place.directory = AT_FDCWD;
    found = {};
    const std::size_t length = std::strlen(path);
    if (length >= place.name.size())
        return ENAMETOOLONG;
    std::memcpy(place.name.data(), path, length + 1);
    for (int links = 0; links <= MOST_LINKS; ++links) {
        const char* const slash = std::strrchr(place.name.data(), '/');
        const std::string_view last = slash != nullptr ? slash + 1 : place.name.data();
        if (last.empty() || last == "." || last == "..") {
            found.end = PATH_DIRECTORY_NAME;
            return 0;
        }
        if (const int failure = enter_directory(place); failure != 0)
            return failure;
        const bool proc = on_proc(place);
        if (const int failure = place_status(place, false, found.status); failure != 0) {
            if (failure != ENOENT || proc)
                return failure;
            found.end = PATH_NEW;
            return 0;
        }
        if (found.status.kind == FILE_SYMBOLIC_LINK && proc) {
            found.number = in_own_descriptor_directory(place) ? descriptor_number(place.name.data()) : -1;
            found.end = found.number >= 0 ? PATH_OWN_DESCRIPTOR : PATH_OTHER_DESCRIPTOR;
            if (place_status(place, true, found.status) != 0)
                found.status.kind = FILE_OTHER;
            return 0;
        }
        if (found.status.kind != FILE_SYMBOLIC_LINK) {
            found.end = PATH_FILE;
            return 0;
        }
        // An ordinary link: its text, relative to its directory.
        std::array<char, PATH_BYTES> link;
        const ssize_t link_length = readlinkat(place.directory, place.name.data(), link.data(), link.size());
        if (link_length < 0)
            return errno;
        if (static_cast<std::size_t>(link_length) >= link.size())
            return ENAMETOOLONG;
        std::memcpy(place.name.data(), link.data(), static_cast<std::size_t>(link_length));
        place.name[static_cast<std::size_t>(link_length)] = '\0';
    }
    return ELOOP;
}

void close_place(file_place& place)
{
    if (place.directory != AT_FDCWD)
        close(place.directory);
    place.directory = AT_FDCWD;
}

int place_status(const file_place& place, bool follow_link, file_status& status)
{
    return status_in_directory(place.directory, place.name.data(), follow_link, status);
}

opened_file open_to_lock(const file_place& place, bool& readable)
{
    constexpr int FLAGS = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    readable = true;
    int descriptor = openat(place.directory, place.name.data(), O_RDONLY | FLAGS);
    if (descriptor < 0 && errno == EACCES) {
        readable = false;
        descriptor = openat(place.directory, place.name.data(), O_WRONLY | FLAGS);
    }
    return {descriptor, descriptor < 0 ? errno : 0};
}

opened_file open_to_write(const file_place& place, bool append)
{
    const int descriptor =
        openat(place.directory, place.name.data(), O_WRONLY | (append ? O_APPEND : 0) | O_NOCTTY | O_CLOEXEC);
    return {descriptor, descriptor < 0 ? errno : 0};
}

created_file create_exclusive(const file_place& place)
{
    const int descriptor =
        openat(place.directory, place.name.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    const int error = descriptor < 0 ? errno : 0;
    return {descriptor, error, error == EEXIST};
}

int place_beside(const file_place& place, std::string_view name, file_place& beside)
{
    if (name.size() >= beside.name.size())
        return ENAMETOOLONG;
    beside.directory = place.directory;
    std::memcpy(beside.name.data(), name.data(), name.size());
    beside.name[name.size()] = '\0';
    return 0;
}

int remove_file(const file_place& place)
{
    return error_of(unlinkat(place.directory, place.name.data(), 0));
}

int keep_mode(int descriptor, const file_status* old)
{
    if (old == nullptr) {
        const mode_t mask = umask(0);
        umask(mask);
        return error_of(fchmod(descriptor, 0666 & ~mask));
    }
    // Refused when the run may not give the file away (or the owner has no
    // number here): it stays the run's, which its status tells.  A write
    // by anyone but root clears the set-ID bits, and so does chown: the
    // mode comes last.
    const int given_away = fchown(descriptor, old->owner, old->group);
    static_cast<void>(given_away);
    file_status status;
    if (const int failure = descriptor_status(descriptor, status); failure != 0)
        return failure;
    mode_t mode = old->mode;
    if (status.owner != old->owner)
        mode &= ~static_cast<mode_t>(S_ISUID);
    if (status.group != old->group)
        mode &= ~static_cast<mode_t>(S_ISGID);
    return error_of(fchmod(descriptor, mode));
}

int replace_file(const file_place& replacement, const file_place& replaced, bool, int&)
{
    return error_of(renameat(replacement.directory, replacement.name.data(), replaced.directory, replaced.name.data()));
}

moved_file move_to_free_place(const file_place& file, const file_place& place)
{
    if (renameat2(file.directory, file.name.data(), place.directory, place.name.data(), RENAME_NOREPLACE) == 0)
        return {0, false};
    int error = errno;
    // EINVAL: a file system whose rename cannot refuse; ENOSYS: a kernel
    // older than the call.  The same as plain POSIX does it.
    if (error == EINVAL || error == ENOSYS) {
        if (linkat(file.directory, file.name.data(), place.directory, place.name.data(), 0) == 0) {
            // The table is in place: a first name left behind would only
            // be a second name of it, and its directory just took a link.
            const int unlinked = unlinkat(file.directory, file.name.data(), 0);
            static_cast<void>(unlinked);
            return {0, false};
        }
        error = errno;
        // A file system with no links either (link refused: EPERM): the
        // name is looked at and the file renamed, which leaves a gap
        // between the two, but still puts the table.
        if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
            struct stat named;
            if (fstatat(place.directory, place.name.data(), &named, AT_SYMLINK_NOFOLLOW) == 0)
                return {EEXIST, true};
            error = error_of(renameat(file.directory, file.name.data(), place.directory, place.name.data()));
        }
    }
    return {error, error == EEXIST};
}

bool replacement_met_another_run(int)
{
    return false;
}

opened_file open_for_reading(const char* path)
{
    const int descriptor = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return {-1, errno};
    // Reading a directory fails on some file systems only, and late.
    file_status status;
    int error = descriptor_status(descriptor, status);
    if (error == 0 && status.kind == FILE_DIRECTORY)
        error = EISDIR;
    if (error != 0) {
        close(descriptor);
        return {-1, error};
    }
    return {descriptor, 0};
}
