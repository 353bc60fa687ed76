#include "system/places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

// What both POSIX layers, the Linux one and the plain POSIX one, do alike:
// the loop that follows a path, with each layer's own steps (places.h),
// and what is done with a file at the place found.  The name may hold a
// directory part, which every call here resolves from the directory held,
// as openat, fstatat, renameat and unlinkat do.

namespace {

int error_of(int result)
{
    return result == 0 ? 0 : errno;
}

// The length of name's directory part, its last slash included; 0 for a
// single piece.
std::size_t directory_part(const char* name)
{
    const char* const slash = std::strrchr(name, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - name) + 1;
}

int start_following(const char* path, file_place& place, followed_path& found)
{
    place.directory = AT_FDCWD;
    found = {};
    const std::size_t length = std::strlen(path);
    if (length >= place.name.size())
        return ENAMETOOLONG;
    std::memcpy(place.name.data(), path, length + 1);
    return 0;
}

bool ends_in_directory_name(const file_place& place)
{
    const char* const slash = std::strrchr(place.name.data(), '/');
    const std::string_view last = slash != nullptr ? slash + 1 : place.name.data();
    return last.empty() || last == "." || last == "..";
}

int read_link_at(const file_place& place, std::array<char, PATH_BYTES>& link, std::size_t& length)
{
    const ssize_t read = readlinkat(place.directory, place.name.data(), link.data(), link.size());
    if (read < 0)
        return errno;
    // An empty link leads nowhere.
    if (read == 0)
        return ENOENT;
    if (static_cast<std::size_t>(read) >= link.size())
        return ENAMETOOLONG;
    length = static_cast<std::size_t>(read);
    link[length] = '\0';
    return 0;
}

// Links followed in one path before ELOOP: as many as Linux follows;
// POSIX's least SYMLOOP_MAX is 8, and systems follow far more, and a
// longer chain here would only be refused by the system.
constexpr int MOST_LINKS = 40;

} // namespace

int follow_path(const char* path, file_place& place, followed_path& found)
{
    if (const int failure = start_following(path, place, found); failure != 0)
        return failure;
    for (int links = 0; links <= MOST_LINKS; ++links) {
        if (ends_in_directory_name(place)) {
            found.end = PATH_DIRECTORY_NAME;
            return 0;
        }
        if (const int failure = enter_directory(place); failure != 0)
            return failure;
        if (const int failure = look_at_piece(place, found); failure != 0)
            return failure;
        // A descriptor's file is the one its link names.
        if (found.end == PATH_OWN_DESCRIPTOR || found.end == PATH_OTHER_DESCRIPTOR) {
            if (place_status(place, true, found.status) != 0)
                found.status.kind = FILE_OTHER;
            return 0;
        }
        if (found.end != PATH_FILE || found.status.kind != FILE_SYMBOLIC_LINK)
            return 0;
        // A link: its text, relative to its directory.
        std::array<char, PATH_BYTES> text;
        std::size_t length = 0;
        if (const int failure = read_link_at(place, text, length); failure != 0)
            return failure;
        if (const int failure = take_link(place, text.data(), length); failure != 0)
            return failure;
    }
    return ELOOP;
}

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
    // In the same directory: behind the same directory part, if any.
    const std::size_t kept = directory_part(place.name.data());
    if (kept + name.size() >= beside.name.size())
        return ENAMETOOLONG;
    beside.directory = place.directory;
    std::memmove(beside.name.data(), place.name.data(), kept);
    std::memcpy(beside.name.data() + kept, name.data(), name.size());
    beside.name[kept + name.size()] = '\0';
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

moved_file move_by_second_name(const file_place& file, const file_place& place)
{
    if (linkat(file.directory, file.name.data(), place.directory, place.name.data(), 0) == 0) {
        // The table is in place: a first name left behind would only be a
        // second name of it, and its directory just took a link.
        const int unlinked = unlinkat(file.directory, file.name.data(), 0);
        static_cast<void>(unlinked);
        return {0, false};
    }
    int error = errno;
    // A file system with no links either (link refused: EPERM): the name
    // is looked at and the file renamed, which leaves a gap between the
    // two, but still puts the table.
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
        struct stat named;
        if (fstatat(place.directory, place.name.data(), &named, AT_SYMLINK_NOFOLLOW) == 0)
            return {EEXIST, true};
        error = error_of(renameat(file.directory, file.name.data(), place.directory, place.name.data()));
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
