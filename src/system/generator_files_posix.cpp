#include "system/generator_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "system/stop_signals.h"

// How the promises are kept:
// - OUTPUT is found before INPUT is read, the kernel resolving each piece of
//   its path relative to the directory the last piece led to, held open;
//   the run's working directory never changes.  Any path the kernel takes
//   works, and a run holds three files at most beside the standard ones.
// - A link that lives on /proc names a descriptor: one of the run's own is
//   written in place as "-" writes standard output; another process's is
//   opened through the link and appended to.
// - An existing regular OUTPUT stays open and locked (flock) from before
//   INPUT is read until the new table is in place.  The open file is what
//   the table is compared with; the comparison comes before any temporary
//   file.

namespace {

// As many links as the kernel itself follows in a path before ELOOP.
constexpr int MOST_LINKS = 40;

// The file system of /proc, whose links name open files rather than paths
// (statfs(2)).
constexpr long PROC_SUPER_MAGIC = 0x9fa0;

// Hidden, and short so that any name the directory takes leaves room.
constexpr std::string_view TEMPORARY_PREFIX = ".tableau2c-generate.";
constexpr std::size_t RANDOM_CHARACTERS = 6;
static_assert(TEMPORARY_PREFIX.size() + RANDOM_CHARACTERS < TEMPORARY_NAME_BYTES);

// As many names as mkstemp tries before it gives up.
constexpr int TEMPORARY_TRIES = 100;

bool is_standard(const char* path)
{
    return std::strcmp(path, "-") == 0;
}

// The error of a call that returned result, or 0.
int error_of(int result)
{
    return result == 0 ? 0 : errno;
}

// Whether the descriptor holds the regular file INPUT reads, as the files
// named "-" are checked: a terminal may well be both.
bool descriptor_is_input(int descriptor, int input)
{
    file_status status, input_status;
    return descriptor_status(descriptor, status) == 0 && descriptor_status(input, input_status) == 0 &&
           status.kind == FILE_REGULAR && same_file(status.identity, input_status.identity);
}

// Whether the directory open at directory, one of /proc, lists the run's
// own descriptors.
bool in_own_descriptor_directory(int directory)
{
    file_status here, own;
    if (status_in_directory(directory, ".", true, here) != 0)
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

// A link on /proc in OUTPUT's directory, named name: a descriptor of the
// run, or of another process.  The error of a descriptor the run may
// not write through.
int take_descriptor_link(generator_output& output, int input, const standard_descriptors& standard)
{
    const int number = in_own_descriptor_directory(output.directory) ? descriptor_number(output.name.data()) : -1;
    if (number < 0) {
        output.kind = OUTPUT_OTHER_DESCRIPTOR;
        file_status status, input_status;
        output.is_input = status_in_directory(output.directory, output.name.data(), true, status) == 0 &&
                          descriptor_status(input, input_status) == 0 && status.kind == FILE_REGULAR &&
                          same_file(status.identity, input_status.identity);
        return 0;
    }
    output.kind = OUTPUT_OWN_DESCRIPTOR;
    output.descriptor = number;
    // A closed standard descriptor holds a stand-in; INPUT's was not open
    // when the run started.
    if (number <= STANDARD_ERROR && !standard.open[static_cast<std::size_t>(number)])
        return EBADF;
    if (number == input && input != STANDARD_INPUT)
        return ENOENT;
    output.is_input = descriptor_is_input(number, input);
    return 0;
}

// Opens the directory part of output.name, relative to output.directory,
// as the new output.directory; output.name then holds the last part alone.
// The error when the directory cannot be opened.
int enter_directory(generator_output& output)
{
    char* const path = output.name.data();
    char* const slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return 0;
    const std::size_t directory_length = static_cast<std::size_t>(slash - path) + 1;
    std::array<char, PATH_BYTES> directory_path;
    std::memcpy(directory_path.data(), path, directory_length);
    directory_path[directory_length] = '\0';
    // O_PATH: a directory that is write-and-search only is followed too.
    const int directory = openat(output.directory, directory_path.data(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return errno;
    if (output.directory != AT_FDCWD)
        close(output.directory);
    output.directory = directory;
    std::memmove(path, slash + 1, std::strlen(slash + 1) + 1);
    return 0;
}

// Follows path, link by link, to what it names.  The error when a piece
// cannot be found or there are too many links.
int follow_output_path(generator_output& output, const char* path, int input, const standard_descriptors& standard)
{
    const std::size_t length = std::strlen(path);
    if (length >= output.name.size())
        return ENAMETOOLONG;
    std::memcpy(output.name.data(), path, length + 1);
    for (int links = 0; links <= MOST_LINKS; ++links) {
        // "dir/", "." or "..": a directory, refused by its open.
        const char* const slash = std::strrchr(output.name.data(), '/');
        const std::string_view last = slash != nullptr ? slash + 1 : output.name.data();
        if (last.empty() || last == "." || last == "..") {
            output.kind = OUTPUT_IN_PLACE;
            return 0;
        }
        if (const int failure = enter_directory(output); failure != 0)
            return failure;
        struct statfs file_system;
        const bool on_proc = (output.directory != AT_FDCWD ? fstatfs(output.directory, &file_system)
                                                           : statfs(".", &file_system)) == 0 &&
                             file_system.f_type == PROC_SUPER_MAGIC;
        if (const int failure = status_in_directory(output.directory, output.name.data(), false, output.old);
            failure != 0) {
            if (failure != ENOENT || on_proc)
                return failure;
            output.kind = OUTPUT_REPLACED;
            output.exists = false;
            return 0;
        }
        if (output.old.kind == FILE_SYMBOLIC_LINK && on_proc)
            return take_descriptor_link(output, input, standard);
        if (output.old.kind != FILE_SYMBOLIC_LINK) {
            file_status input_status;
            output.is_input = descriptor_status(input, input_status) == 0 &&
                              same_file(output.old.identity, input_status.identity);
            output.kind = output.old.kind == FILE_REGULAR ? OUTPUT_REPLACED : OUTPUT_IN_PLACE;
            output.exists = true;
            return 0;
        }
        // An ordinary link: its text, relative to its directory.
        const ssize_t link_length = readlinkat(output.directory, output.name.data(), output.link.data(),
                                               output.link.size());
        if (link_length < 0)
            return errno;
        if (static_cast<std::size_t>(link_length) >= output.link.size())
            return ENAMETOOLONG;
        std::memcpy(output.name.data(), output.link.data(), static_cast<std::size_t>(link_length));
        output.name[static_cast<std::size_t>(link_length)] = '\0';
    }
    return ELOOP;
}

// Opens and locks the regular file output.name, waiting for a run that
// holds it, until the file locked is the one the name holds: a run that
// had it has renamed a new one over it.  A file the run cannot open is not
// locked.
void lock_old_file(generator_output& output)
{
    for (;;) {
        constexpr int FLAGS = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        output.lock_readable = true;
        output.lock = openat(output.directory, output.name.data(), O_RDONLY | FLAGS);
        if (output.lock < 0 && errno == EACCES) {
            output.lock_readable = false;
            output.lock = openat(output.directory, output.name.data(), O_WRONLY | FLAGS);
        }
        if (output.lock < 0)
            return;
        while (flock(output.lock, LOCK_EX) != 0 && errno == EINTR) {
        }
        file_status locked;
        if (descriptor_status(output.lock, locked) == 0 &&
            status_in_directory(output.directory, output.name.data(), false, output.old) == 0 &&
            same_file(locked.identity, output.old.identity))
            return;
        close(output.lock);
        output.lock = -1;
        if (status_in_directory(output.directory, output.name.data(), false, output.old) != 0) {
            output.exists = false;
            return;
        }
        if (output.old.kind != FILE_REGULAR)
            return;
    }
}

// Whether count bytes at offset are exactly those of text, none failing
// to come.
bool holds_at(int descriptor, std::string_view text, unsigned char* bytes, std::size_t offset)
{
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t length = pread(descriptor, bytes + got, text.size() - got, static_cast<off_t>(offset + got));
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return false;
        got += static_cast<std::size_t>(length);
    }
    return std::memcmp(bytes, text.data(), text.size()) == 0;
}

// Whether the locked old file holds exactly text.  Any doubt (a file that
// could not be read) counts as a difference: the file is then replaced,
// which is always safe.
bool old_file_holds(const generator_output& output, std::string_view text, std::span<unsigned char> scratch)
{
    file_status status;
    if (output.lock < 0 || !output.lock_readable || descriptor_status(output.lock, status) != 0 ||
        status.size != text.size())
        return false;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t count = std::min(scratch.size(), text.size() - offset);
        if (!holds_at(output.lock, text.substr(offset, count), scratch.data(), offset))
            return false;
        offset += count;
    }
    // Nothing beyond: a file that grew since its status was taken differs.
    for (;;) {
        const ssize_t length = pread(output.lock, scratch.data(), 1, static_cast<off_t>(text.size()));
        if (length < 0 && errno == EINTR)
            continue;
        return length == 0;
    }
}

// Six random letters and digits for the temporary file's name.
void random_temporary_name(generator_output& output)
{
    constexpr std::string_view LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        // The pool is not ready this early in the system's life: the time
        // and the process differ enough, and a name taken is tried again.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        bits = static_cast<std::uint64_t>(now.tv_nsec) * 0x9e3779b97f4a7c15U ^
               static_cast<std::uint64_t>(now.tv_sec) ^ (static_cast<std::uint64_t>(getpid()) << 32);
    }
    char* out = std::copy(TEMPORARY_PREFIX.begin(), TEMPORARY_PREFIX.end(), output.temporary.data());
    for (std::size_t i = 0; i < RANDOM_CHARACTERS; ++i, bits /= LETTERS.size())
        *out++ = LETTERS[bits % LETTERS.size()];
    *out = '\0';
}

// Creates the temporary file beside OUTPUT, in its directory,
// readable and writable by the run alone until it is whole.  The error
// when it cannot.
int create_temporary(generator_output& output)
{
    int failure = EEXIST;
    for (int tries = 0; tries < TEMPORARY_TRIES && failure == EEXIST; ++tries) {
        random_temporary_name(output);
        output.descriptor =
            openat(output.directory, output.temporary.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
        failure = output.descriptor < 0 ? errno : 0;
    }
    return failure;
}

// Gives the whole temporary file, its last byte written, the old file's
// owner, group and mode where the run may, or 0666 less the umask for a
// first one.  The set-ID bits are kept only with the owner or group they
// belong to: a write by anyone but root clears them, and so does chown.
int set_temporary_mode(const generator_output& output)
{
    if (!output.exists) {
        const mode_t mask = umask(0);
        umask(mask);
        return error_of(fchmod(output.descriptor, 0666 & ~mask));
    }
    // Refused when the run may not give the file away (or the owner has no
    // number here): it stays the run's, which its status tells.
    if (fchown(output.descriptor, output.old.owner, output.old.group) != 0) {
    }
    file_status status;
    if (const int failure = descriptor_status(output.descriptor, status); failure != 0)
        return failure;
    mode_t mode = output.old.mode;
    if (status.owner != output.old.owner)
        mode &= ~static_cast<mode_t>(S_ISUID);
    if (status.group != output.old.group)
        mode &= ~static_cast<mode_t>(S_ISGID);
    return error_of(fchmod(output.descriptor, mode));
}

// Writes text to a new temporary file and renames it over OUTPUT, with the
// stop signals held while the temporary file exists.
int replace_output(generator_output& output, std::string_view text)
{
    // Held before the temporary file exists, so that no stop signal can
    // leave it behind.
    stop_hold hold;
    hold_stop_signals(hold);
    if (const int failure = create_temporary(output); failure != 0) {
        release_stop_signals(hold);
        return failure;
    }
    // The mode after the last write, which would clear set-ID bits.
    int failure = write_all(output.descriptor, text.data(), text.size());
    if (failure == 0)
        failure = set_temporary_mode(output);
    if (const int closing = close_descriptor(output.descriptor); failure == 0)
        failure = closing;
    // A stop signal that came meanwhile: nothing is put in place.  One that
    // comes once the rename has begun ends the run with the table in place.
    const int stop = held_stop_signal(hold);
    if (stop != 0) {
        unlinkat(output.directory, output.temporary.data(), 0);
        end_by_stop_signal(hold, stop);
    }
    if (failure == 0)
        failure = error_of(renameat(output.directory, output.temporary.data(), output.directory, output.name.data()));
    if (failure != 0)
        unlinkat(output.directory, output.temporary.data(), 0);
    release_stop_signals(hold);
    return failure;
}

// Writes text to the descriptor and closes it: the error of the write, or
// else of the close.
int write_and_close(int descriptor, std::string_view text)
{
    const int failure = write_all(descriptor, text.data(), text.size());
    const int closing = close_descriptor(descriptor);
    return failure != 0 ? failure : closing;
}

} // namespace

opened_file open_generator_input(const char* path, const standard_descriptors& standard)
{
    opened_file input{STANDARD_INPUT, 0};
    if (is_standard(path)) {
        if (!standard.open[STANDARD_INPUT])
            return {-1, EBADF};
    } else {
        input.descriptor = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (input.descriptor < 0)
            return {-1, errno};
    }
    // Reading a directory fails on some file systems only, and late.
    file_status status;
    input.error = descriptor_status(input.descriptor, status);
    if (input.error == 0 && status.kind == FILE_DIRECTORY)
        input.error = EISDIR;
    if (input.error != 0) {
        if (input.descriptor != STANDARD_INPUT)
            close(input.descriptor);
        input.descriptor = -1;
    }
    return input;
}

void find_generator_output(generator_output& output, const char* path, int input,
                           const standard_descriptors& standard)
{
    output.failure = 0;
    output.is_input = false;
    output.descriptor = -1;
    output.exists = false;
    output.lock = -1;
    output.lock_readable = false;
    output.directory = AT_FDCWD;
    if (is_standard(path)) {
        output.kind = OUTPUT_OWN_DESCRIPTOR;
        output.descriptor = STANDARD_OUTPUT;
        if (!standard.open[STANDARD_OUTPUT])
            output.failure = EBADF;
        else
            output.is_input = descriptor_is_input(STANDARD_OUTPUT, input);
        return;
    }
    output.failure = follow_output_path(output, path, input, standard);
    if (output.failure == 0 && output.kind == OUTPUT_REPLACED && output.exists && !output.is_input)
        lock_old_file(output);
}

int put_generator_output(generator_output& output, std::string_view text, std::span<unsigned char> scratch)
{
    switch (output.kind) {
    case OUTPUT_OWN_DESCRIPTOR:
        // Standard output is closed by the caller, the other standard
        // descriptors stay for the messages.
        if (output.descriptor <= STANDARD_ERROR)
            return write_all(output.descriptor, text.data(), text.size());
        return write_and_close(output.descriptor, text);
    case OUTPUT_OTHER_DESCRIPTOR:
    case OUTPUT_IN_PLACE: {
        // Written in place: a device or a FIFO has no half-written state to
        // hide, and a directory is refused by the open.  Another process's
        // file is appended to, never written over.
        const int append = output.kind == OUTPUT_OTHER_DESCRIPTOR ? O_APPEND : 0;
        output.descriptor = openat(output.directory, output.name.data(), O_WRONLY | append | O_NOCTTY | O_CLOEXEC);
        if (output.descriptor < 0)
            return errno;
        return write_and_close(output.descriptor, text);
    }
    case OUTPUT_REPLACED:
        break;
    }
    const int failure = old_file_holds(output, text, scratch) ? 0 : replace_output(output, text);
    // The lock goes with the file, once the new one is in its place.
    if (output.lock >= 0)
        close(output.lock);
    if (output.directory != AT_FDCWD)
        close(output.directory);
    return failure;
}
