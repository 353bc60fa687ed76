#include "generator/generate_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "system/write_all.h"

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

bool same_file(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether the descriptor holds the regular file INPUT reads, as the files
// named "-" are checked: a terminal may well be both.
bool descriptor_is_input(int descriptor, int input)
{
    struct stat status, input_status;
    return fstat(descriptor, &status) == 0 && fstat(input, &input_status) == 0 && S_ISREG(status.st_mode) &&
           same_file(status, input_status);
}

// Whether the run's working directory, a directory of /proc, lists the
// run's own descriptors.
bool in_own_descriptor_directory()
{
    struct stat here, own;
    if (stat(".", &here) != 0)
        return false;
    return (stat("/proc/self/fd", &own) == 0 && same_file(here, own)) ||
           (stat("/proc/thread-self/fd", &own) == 0 && same_file(here, own));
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

// A link on /proc in the working directory, named name: a descriptor of
// the run, or of another process.
void take_descriptor_link(generator_output& output, int input, const standard_descriptors& standard)
{
    const int number = in_own_descriptor_directory() ? descriptor_number(output.name.data()) : -1;
    if (number < 0) {
        output.kind = OUTPUT_OTHER_DESCRIPTOR;
        struct stat status, input_status;
        output.is_input = stat(output.name.data(), &status) == 0 && fstat(input, &input_status) == 0 &&
                          S_ISREG(status.st_mode) && same_file(status, input_status);
        return;
    }
    output.kind = OUTPUT_OWN_DESCRIPTOR;
    output.descriptor = number;
    // A closed standard descriptor holds /dev/null; INPUT's was not open
    // when the run started.
    if (number <= STDERR_FILENO && !standard.open[static_cast<std::size_t>(number)])
        output.failure = EBADF;
    else if (number == input && input != STDIN_FILENO)
        output.failure = ENOENT;
    else
        output.is_input = descriptor_is_input(number, input);
}

// Moves the run into the directory part of output.name, which then holds
// the last part alone.  False, with errno set, when the directory cannot
// be entered.
bool enter_directory(generator_output& output)
{
    char* const path = output.name.data();
    char* const slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return true;
    const std::size_t directory_length = static_cast<std::size_t>(slash - path) + 1;
    std::memcpy(output.link.data(), path, directory_length);
    output.link[directory_length] = '\0';
    // O_PATH: a directory that is write-and-search only is entered too.
    const int directory = open(output.link.data(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return false;
    const bool entered = fchdir(directory) == 0;
    const int failure = errno;
    close(directory);
    errno = failure;
    if (entered)
        std::memmove(path, slash + 1, std::strlen(slash + 1) + 1);
    return entered;
}

// Follows path, link by link, to what it names.  False, with errno set, when
// a piece cannot be found or there are too many links.
bool follow_output_path(generator_output& output, const char* path, int input, const standard_descriptors& standard)
{
    const std::size_t length = std::strlen(path);
    if (length >= output.name.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(output.name.data(), path, length + 1);
    for (int links = 0; links <= MOST_LINKS; ++links) {
        // "dir/", "." or "..": a directory, refused by its open.
        const char* const slash = std::strrchr(output.name.data(), '/');
        const std::string_view last = slash != nullptr ? slash + 1 : output.name.data();
        if (last.empty() || last == "." || last == "..") {
            output.kind = OUTPUT_IN_PLACE;
            return true;
        }
        if (!enter_directory(output))
            return false;
        struct statfs file_system;
        const bool on_proc = statfs(".", &file_system) == 0 && file_system.f_type == PROC_SUPER_MAGIC;
        if (lstat(output.name.data(), &output.old) != 0) {
            if (errno != ENOENT || on_proc)
                return false;
            output.kind = OUTPUT_REPLACED;
            output.exists = false;
            return true;
        }
        if (S_ISLNK(output.old.st_mode) && on_proc) {
            take_descriptor_link(output, input, standard);
            return true;
        }
        if (!S_ISLNK(output.old.st_mode)) {
            struct stat input_status;
            output.is_input = fstat(input, &input_status) == 0 && same_file(output.old, input_status);
            output.kind = S_ISREG(output.old.st_mode) ? OUTPUT_REPLACED : OUTPUT_IN_PLACE;
            output.exists = true;
            return true;
        }
        // An ordinary link: its text, relative to its directory, where the
        // run now is.
        const ssize_t link_length = readlink(output.name.data(), output.link.data(), output.link.size());
        if (link_length < 0)
            return false;
        if (static_cast<std::size_t>(link_length) >= output.link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(output.name.data(), output.link.data(), static_cast<std::size_t>(link_length));
        output.name[static_cast<std::size_t>(link_length)] = '\0';
    }
    errno = ELOOP;
    return false;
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
        output.lock = open(output.name.data(), O_RDONLY | FLAGS);
        if (output.lock < 0 && errno == EACCES) {
            output.lock_readable = false;
            output.lock = open(output.name.data(), O_WRONLY | FLAGS);
        }
        if (output.lock < 0)
            return;
        struct stat locked;
        while (flock(output.lock, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (fstat(output.lock, &locked) == 0 && lstat(output.name.data(), &output.old) == 0 &&
            same_file(locked, output.old))
            return;
        close(output.lock);
        output.lock = -1;
        if (lstat(output.name.data(), &output.old) != 0) {
            output.exists = false;
            return;
        }
        if (!S_ISREG(output.old.st_mode))
            return;
    }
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

// Whether the locked old file holds exactly text.  Any doubt (a file that
// could not be read) counts as a difference: the file is then replaced,
// which is always safe.
bool old_file_holds(const generator_output& output, std::string_view text, std::span<unsigned char> scratch)
{
    struct stat status;
    if (output.lock < 0 || !output.lock_readable || fstat(output.lock, &status) != 0 ||
        status.st_size != static_cast<off_t>(text.size()))
        return false;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t count = std::min(scratch.size(), text.size() - offset);
        if (read_at(output.lock, scratch.data(), count, static_cast<off_t>(offset)) != static_cast<ssize_t>(count) ||
            std::memcmp(scratch.data(), text.data() + offset, count) != 0)
            return false;
        offset += count;
    }
    // Nothing beyond: a file that grew since its status was taken differs.
    return read_at(output.lock, scratch.data(), 1, static_cast<off_t>(text.size())) == 0;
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

// Creates the temporary file beside OUTPUT (the run is in its directory),
// readable and writable by the run alone until it is whole.
int create_temporary(generator_output& output)
{
    for (int tries = 0; tries < TEMPORARY_TRIES; ++tries) {
        random_temporary_name(output);
        const int descriptor =
            openat(AT_FDCWD, output.temporary.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

// Gives the whole temporary file, its last byte written, the old file's
// owner, group and mode where the run may, or 0666 less the umask for a
// first one.  The set-ID bits are kept only with the owner or group they
// belong to: a write by anyone but root clears them, and so does chown.
bool set_temporary_mode(const generator_output& output)
{
    if (!output.exists) {
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(output.descriptor, 0666 & ~mask) == 0;
    }
    struct stat status;
    // Refused when the run may not give the file away (or the owner has no
    // number here): it stays the run's, which fstat tells.
    if (fchown(output.descriptor, output.old.st_uid, output.old.st_gid) != 0) {
    }
    if (fstat(output.descriptor, &status) != 0)
        return false;
    mode_t mode = output.old.st_mode & 07777;
    if (status.st_uid != output.old.st_uid)
        mode &= ~static_cast<mode_t>(S_ISUID);
    if (status.st_gid != output.old.st_gid)
        mode &= ~static_cast<mode_t>(S_ISGID);
    return fchmod(output.descriptor, mode) == 0;
}

// Writes text to a new temporary file and renames it over OUTPUT, with the
// stop signals held while the temporary file exists.
bool replace_output(generator_output& output, std::string_view text)
{
    // Held before the temporary file exists, so that no stop signal can
    // leave it behind.
    hold_stop_signals(output.hold);
    output.descriptor = create_temporary(output);
    if (output.descriptor < 0) {
        const int failure = errno;
        release_stop_signals(output.hold);
        errno = failure;
        return false;
    }
    // The mode after the last write, which would clear set-ID bits.
    bool written = write_all(output.descriptor, text.data(), text.size()) && set_temporary_mode(output);
    int failure = errno;
    if (close(output.descriptor) != 0 && written) {
        written = false;
        failure = errno;
    }
    // A stop signal that came meanwhile: nothing is put in place.  One that
    // comes once the rename has begun ends the run with the table in place.
    const int stop = held_stop_signal(output.hold);
    if (stop != 0) {
        unlinkat(AT_FDCWD, output.temporary.data(), 0);
        end_by_stop_signal(output.hold, stop);
    }
    if (written && renameat(AT_FDCWD, output.temporary.data(), AT_FDCWD, output.name.data()) != 0) {
        written = false;
        failure = errno;
    }
    if (!written)
        unlinkat(AT_FDCWD, output.temporary.data(), 0);
    release_stop_signals(output.hold);
    errno = failure;
    return written;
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

bool standard_error_is_input(int input, const standard_descriptors& standard)
{
    struct stat status, input_status;
    return standard.open[STDERR_FILENO] && fstat(STDERR_FILENO, &status) == 0 && fstat(input, &input_status) == 0 &&
           same_file(status, input_status) &&
           (S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISBLK(status.st_mode));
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
    if (is_standard(path)) {
        output.kind = OUTPUT_OWN_DESCRIPTOR;
        output.descriptor = STDOUT_FILENO;
        if (!standard.open[STDOUT_FILENO])
            output.failure = EBADF;
        else
            output.is_input = descriptor_is_input(STDOUT_FILENO, input);
        return;
    }
    if (!follow_output_path(output, path, input, standard)) {
        output.failure = errno;
        return;
    }
    if (output.kind == OUTPUT_REPLACED && output.exists && !output.is_input)
        lock_old_file(output);
}

bool put_generator_output(generator_output& output, std::string_view text, std::span<unsigned char> scratch)
{
    switch (output.kind) {
    case OUTPUT_OWN_DESCRIPTOR: {
        // Standard output is closed by the caller, the other standard
        // descriptors stay for the messages.
        const bool written = write_all(output.descriptor, text.data(), text.size());
        if (output.descriptor <= STDERR_FILENO)
            return written;
        const int failure = errno;
        const bool closed = close(output.descriptor) == 0;
        if (!written)
            errno = failure;
        return written && closed;
    }
    case OUTPUT_OTHER_DESCRIPTOR:
    case OUTPUT_IN_PLACE: {
        // Written in place: a device or a FIFO has no half-written state to
        // hide, and a directory is refused by the open.  Another process's
        // file is appended to, never written over.
        const int append = output.kind == OUTPUT_OTHER_DESCRIPTOR ? O_APPEND : 0;
        output.descriptor = open(output.name.data(), O_WRONLY | append | O_NOCTTY | O_CLOEXEC);
        if (output.descriptor < 0)
            return false;
        const bool written = write_all(output.descriptor, text.data(), text.size());
        const int failure = errno;
        const bool closed = close(output.descriptor) == 0;
        if (!written)
            errno = failure;
        return written && closed;
    }
    case OUTPUT_REPLACED:
        break;
    }
    const bool done = old_file_holds(output, text, scratch) || replace_output(output, text);
    // The lock goes with the file, once the new one is in its place.
    if (output.lock >= 0) {
        const int failure = errno;
        close(output.lock);
        errno = failure;
    }
    return done;
}
