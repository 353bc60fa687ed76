#include "system/places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

// POSIX.1-2008's: each piece of a path is resolved relative to the
// directory the last piece led to, held open, so that any path the system
// takes works and the working directory never changes.  A directory that
// may be searched but not read cannot be opened where the system has no
// O_SEARCH (glibc): its part of the path then stays in the name, resolved
// from the last directory held, as openat, fstatat, renameat and unlinkat
// need search permission alone.  Descriptors are named by the entries of
// the directory /dev/fd is, whatever their kind.

extern const int PLACE_WORKING_DIRECTORY = AT_FDCWD;

namespace {

#ifdef O_SEARCH
constexpr int DIRECTORY_FLAGS = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The length of name's directory part, its last slash included; 0 for a
// single piece.
std::size_t directory_part(const char* name)
{
    const char* const slash = std::strrchr(name, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - name) + 1;
}

// Whether the directory that holds the last piece of place.name is the
// one /dev/fd leads to, which lists the run's own descriptors (on Linux
// a link to the process's own directory of descriptors, which other names
// of that directory reach too).
bool in_own_descriptor_directory(const file_place& place)
{
    const std::size_t length = directory_part(place.name.data());
    std::array<char, PATH_BYTES> directory_path;
    if (length == 0) {
        directory_path[0] = '.';
        directory_path[1] = '\0';
    } else {
        std::memcpy(directory_path.data(), place.name.data(), length);
        directory_path[length] = '\0';
    }
    file_status here, own;
    return status_in_directory(place.directory, directory_path.data(), true, here) == 0 &&
           path_status("/dev/fd", own) == 0 && same_file(here.identity, own.identity);
}

} // namespace

// Opens the directory part of place.name, relative to place.directory,
// as the new place.directory; place.name then holds the last part alone.
// A directory that may be searched but not read stays in the name.
int enter_directory(file_place& place)
{
    char* const path = place.name.data();
    const std::size_t directory_length = directory_part(path);
    if (directory_length == 0)
        return 0;
    std::array<char, PATH_BYTES> directory_path;
    std::memcpy(directory_path.data(), path, directory_length);
    directory_path[directory_length] = '\0';
    const int directory = openat(place.directory, directory_path.data(), DIRECTORY_FLAGS);
    if (directory < 0)
        return errno == EACCES ? 0 : errno;
    close_place(place);
    place.directory = directory;
    std::memmove(path, path + directory_length, std::strlen(path + directory_length) + 1);
    return 0;
}

// Puts a link's text in place of the last piece of place.name: a relative
// one is read from the link's directory, which place.directory and any
// directory part still in the name lead to.
int take_link(file_place& place, const char* link, std::size_t link_length)
{
    const std::size_t kept = link[0] == '/' ? 0 : directory_part(place.name.data());
    if (kept + link_length >= place.name.size())
        return ENAMETOOLONG;
    std::memcpy(place.name.data() + kept, link, link_length);
    place.name[kept + link_length] = '\0';
    return 0;
}

int look_at_piece(file_place& place, followed_path& found)
{
    const char* const piece = place.name.data() + directory_part(place.name.data());
    const int number = descriptor_number(piece);
    const bool own_descriptor = number >= 0 && in_own_descriptor_directory(place);
    if (const int failure = place_status(place, false, found.status); failure != 0) {
        // No file is made among the descriptors: a closed one is an error.
        if (failure != ENOENT || own_descriptor)
            return failure;
        found.end = PATH_NEW;
        return 0;
    }
    found.number = number;
    found.end = own_descriptor ? PATH_OWN_DESCRIPTOR : PATH_FILE;
    return 0;
}

moved_file move_to_free_place(const file_place& file, const file_place& place)
{
    // POSIX's rename always replaces; link never does.
    return move_by_second_name(file, place);
}
