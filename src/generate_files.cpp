#include "generate_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// As many links as the kernel itself follows in a path before ELOOP.
constexpr int MOST_LINKS = 40;

// The temporary file's name in OUTPUT's directory, with the six characters
// mkostemp replaces.  Hidden, and short so that any OUTPUT name leaves room.
constexpr std::string_view TEMPORARY_NAME = ".tableau2c-generate.XXXXXX";

bool is_standard(const char* path)
{
    return std::strcmp(path, "-") == 0;
}

bool same_file(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Puts the directory part of path ("" or up to its last '/') and then name
// into out.  False, with errno set, when the whole does not fit.
bool join_to_directory(std::array<char, PATH_MAX>& out, const char* path, std::string_view name)
{
    const char* const slash = std::strrchr(path, '/');
    const std::size_t directory = slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
    if (directory + name.size() >= out.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    // path may be out itself: the directory part stays where it is.
    std::memmove(out.data(), path, directory);
    std::memcpy(out.data() + directory, name.data(), name.size());
    out[directory + name.size()] = '\0';
    return true;
}

// Follows the symbolic links of path to the file they end at, which may not
// exist yet, into target.  False, with errno set, when a link cannot be read
// or there are too many.
bool follow_links(const char* path, std::array<char, PATH_MAX>& target)
{
    const std::size_t length = std::strlen(path);
    if (length >= target.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(target.data(), path, length + 1);
    for (int links = 0; links <= MOST_LINKS; ++links) {
        struct stat status;
        if (lstat(target.data(), &status) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(status.st_mode))
            return true;
        std::array<char, PATH_MAX> link;
        const ssize_t link_length = readlink(target.data(), link.data(), link.size());
        if (link_length < 0)
            return false;
        if (static_cast<std::size_t>(link_length) >= link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string_view link_text(link.data(), static_cast<std::size_t>(link_length));
        // An absolute link replaces the path; a relative one, its last part.
        if (link_text.starts_with('/')) {
            std::memcpy(target.data(), link_text.data(), link_text.size());
            target[link_text.size()] = '\0';
        } else if (!join_to_directory(target, target.data(), link_text)) {
            return false;
        }
    }
    errno = ELOOP;
    return false;
}

// Reads count bytes at offset, fewer only at the end of the file.  -1 on
// failure.
ssize_t read_at(int descriptor, unsigned char* bytes, std::size_t count, off_t offset)
{
    std::size_t got = 0;
    while (got < count) {
        const ssize_t length = pread(descriptor, bytes + got, count - got, offset + static_cast<off_t>(got));
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0)
            return -1;
        if (length == 0)
            break;
        got += static_cast<std::size_t>(length);
    }
    return static_cast<ssize_t>(got);
}

// Whether the regular file path holds exactly the bytes of descriptor.  Any
// doubt (no such file, a read that fails) counts as a difference: the file
// is then replaced, which is always safe.
bool same_text(int descriptor, const char* path, std::span<unsigned char> scratch)
{
    const int old = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (old < 0)
        return false;
    struct stat written_status, old_status;
    bool same = fstat(descriptor, &written_status) == 0 && fstat(old, &old_status) == 0 &&
                S_ISREG(old_status.st_mode) && written_status.st_size == old_status.st_size;
    const std::size_t half = scratch.size() / 2;
    for (off_t offset = 0; same && offset < written_status.st_size;) {
        const ssize_t got = read_at(descriptor, scratch.data(), half, offset);
        same = got > 0 && read_at(old, scratch.data() + half, static_cast<std::size_t>(got), offset) == got &&
               std::memcmp(scratch.data(), scratch.data() + half, static_cast<std::size_t>(got)) == 0;
        offset += got;
    }
    close(old);
    return same;
}

// Removes the temporary file, keeping the errno of the failure that led
// here.
void remove_temporary(const generator_output& output)
{
    const int failure = errno;
    unlink(output.temporary.data());
    errno = failure;
}

} // namespace

standard_descriptors claim_standard_descriptors()
{
    standard_descriptors standard{};
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        standard.open[static_cast<std::size_t>(descriptor)] = fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
        // The lowest free number: this very one, the lower ones being open.
        if (!standard.open[static_cast<std::size_t>(descriptor)] && open("/dev/null", O_RDWR) != descriptor)
            _exit(1); // no file may take it, and nothing else can hold its place
    }
    return standard;
}

int open_generator_input(const char* path, const standard_descriptors& standard)
{
    int descriptor = STDIN_FILENO;
    if (is_standard(path)) {
        if (!standard.open[STDIN_FILENO]) {
            errno = EBADF;
            return -1;
        }
    } else {
        descriptor = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0)
            return -1;
    }
    // Reading a directory fails on some file systems only, and late.
    struct stat status;
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        const int failure = S_ISDIR(status.st_mode) ? EISDIR : errno;
        if (descriptor != STDIN_FILENO)
            close(descriptor);
        errno = failure;
        return -1;
    }
    return descriptor;
}

output_status open_generator_output(generator_output& output, const char* path, int input,
                                    const standard_descriptors& standard)
{
    output.descriptor = -1;
    output.replacing = false;
    struct stat input_status;
    if (fstat(input, &input_status) != 0)
        return OUTPUT_FAILED;

    if (is_standard(path)) {
        struct stat status;
        if (!standard.open[STDOUT_FILENO]) {
            errno = EBADF;
            return OUTPUT_FAILED;
        }
        if (fstat(STDOUT_FILENO, &status) == 0 && S_ISREG(status.st_mode) && same_file(status, input_status))
            return OUTPUT_IS_INPUT;
        output.descriptor = STDOUT_FILENO;
        return OUTPUT_OPEN;
    }

    if (!follow_links(path, output.target))
        return OUTPUT_FAILED;
    struct stat status;
    const bool exists = stat(output.target.data(), &status) == 0;
    if (exists && same_file(status, input_status))
        return OUTPUT_IS_INPUT;
    if (exists && !S_ISREG(status.st_mode)) {
        // Written in place: a device or a FIFO has no half-written state to
        // hide, and a directory is refused by the open.
        output.descriptor = open(output.target.data(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        return output.descriptor >= 0 ? OUTPUT_OPEN : OUTPUT_FAILED;
    }

    // Beside the file it replaces: a rename works within one file system.
    if (!join_to_directory(output.temporary, output.target.data(), TEMPORARY_NAME))
        return OUTPUT_FAILED;
    mode_t mode = 0;
    if (exists) {
        mode = status.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Held before the temporary file exists, so that no stop signal can
    // leave it behind.
    hold_stop_signals(output.hold);
    output.descriptor = mkostemp(output.temporary.data(), O_CLOEXEC);
    if (output.descriptor < 0) {
        const int failure = errno;
        release_stop_signals(output.hold);
        errno = failure;
        return OUTPUT_FAILED;
    }
    output.replacing = true;
    // mkostemp creates the file 0600.
    if (fchmod(output.descriptor, mode) != 0) {
        finish_generator_output(output, false, {});
        return OUTPUT_FAILED;
    }
    return OUTPUT_OPEN;
}

bool finish_generator_output(generator_output& output, bool written, std::span<unsigned char> scratch)
{
    if (!output.replacing) {
        if (output.descriptor == STDOUT_FILENO)
            return written;
        const int failure = errno;
        const bool closed = close(output.descriptor) == 0;
        if (!written)
            errno = failure;
        return written && closed;
    }

    const bool unchanged = written && same_text(output.descriptor, output.target.data(), scratch);
    const int failure = errno;
    const bool closed = close(output.descriptor) == 0;
    if (written)
        written = closed;
    else
        errno = failure;
    // A stop signal that came meanwhile: nothing is put in place.
    const int stop = held_stop_signal(output.hold);
    if (stop != 0) {
        unlink(output.temporary.data());
        end_by_stop_signal(output.hold, stop);
    }
    bool done = false;
    if (!written) {
        remove_temporary(output);
    } else if (unchanged) {
        remove_temporary(output);
        done = true;
    } else if (rename(output.temporary.data(), output.target.data()) != 0) {
        remove_temporary(output);
    } else {
        done = true;
    }
    const int result_errno = errno;
    release_stop_signals(output.hold);
    errno = result_errno;
    return done;
}
