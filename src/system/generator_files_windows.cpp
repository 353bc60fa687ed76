#include "system/generator_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "system/paths_windows.h"
#include "system/stop_signals.h"

// On Windows OUTPUT is held by its full path, a link resolved to the file
// it leads to: name is that path, in UTF-8.  The temporary file lies in
// the same directory and is put in place by ReplaceFileW, which keeps the
// old file's attributes and lets a reader that shares deletion keep its
// open file; a first file is moved into place.  Windows has no links that
// name a descriptor, so OUTPUT_OTHER_DESCRIPTOR never comes.

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Hidden by its leading dot from most listings, as on other systems.
constexpr std::string_view TEMPORARY_PREFIX = ".tableau2c-generate.";
constexpr std::size_t RANDOM_CHARACTERS = 6;
static_assert(TEMPORARY_PREFIX.size() + RANDOM_CHARACTERS < TEMPORARY_NAME_BYTES);
constexpr int TEMPORARY_TRIES = 100;

bool is_standard(const char* path)
{
    return std::strcmp(path, "-") == 0;
}

int last_error()
{
    return static_cast<int>(GetLastError());
}

// Whether the descriptor holds the regular file INPUT reads.
bool descriptor_is_input(int descriptor, int input)
{
    file_status status, input_status;
    return descriptor_status(descriptor, status) == 0 && descriptor_status(input, input_status) == 0 &&
           status.kind == FILE_REGULAR && same_file(status.identity, input_status.identity);
}

// The full path of the file open at handle, links resolved, into
// output.name, which holds the full path it was opened by.
int take_final_path(generator_output& output, HANDLE handle)
{
    wide_path final_path;
    const DWORD length = GetFinalPathNameByHandleW(handle, final_path.data(), static_cast<DWORD>(final_path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) {
        // Wine's GetFinalPathNameByHandleW fails on a path beyond MAX_PATH:
        // the full path stands, unless it ends in a link, which would be
        // replaced itself.
        const int error = last_error();
        file_status named;
        if (link_status(output.name.data(), named) != 0 || named.kind == FILE_SYMBOLIC_LINK)
            return error;
        return 0;
    }
    if (length >= final_path.size() ||
        wide_to_utf8(final_path.data(), output.name.data(), output.name.size()) == WIDE_TEXT_TOO_LONG)
        return ERROR_FILENAME_EXCED_RANGE;
    return 0;
}

// The full path that path names, without resolving links (for a file that
// does not exist yet), into output.name.
int take_full_path(generator_output& output, const char* path)
{
    wide_path given, full;
    if (const int error = system_path(path, given); error != 0)
        return error;
    const DWORD length = GetFullPathNameW(given.data(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0)
        return last_error();
    if (length >= full.size() || wide_to_utf8(full.data(), output.name.data(), output.name.size()) == WIDE_TEXT_TOO_LONG)
        return ERROR_FILENAME_EXCED_RANGE;
    return 0;
}

// Finds what OUTPUT names: a regular file, which is replaced, a new one,
// or a device or pipe, written in place.
int find_named_output(generator_output& output, const char* path, int input)
{
    if (const int error = take_full_path(output, path); error != 0)
        return error;
    wide_path name;
    if (const int error = system_path(output.name.data(), name); error != 0)
        return error;
    // No access asked: only what the file is, and where links lead.
    const HANDLE handle =
        CreateFileW(name.data(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A new file, in a directory that exists.
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
            return last_error();
        output.kind = OUTPUT_REPLACED;
        return 0;
    }
    const int descriptor = descriptor_of(handle, _O_RDONLY);
    if (descriptor < 0)
        return ERROR_TOO_MANY_OPEN_FILES;
    file_status input_status;
    int error = descriptor_status(descriptor, output.old);
    if (error == 0)
        error = descriptor_status(input, input_status);
    if (error == 0 && output.old.kind == FILE_REGULAR) {
        output.kind = OUTPUT_REPLACED;
        output.exists = true;
        output.is_input = same_file(output.old.identity, input_status.identity);
        error = take_final_path(output, handle);
    } else {
        // A directory, refused by the open for writing; a device or a
        // pipe, written as it is.
        output.kind = OUTPUT_IN_PLACE;
    }
    close_descriptor(descriptor);
    return error;
}

// Opens and locks the regular file output.name, waiting for a run that
// holds it, until the file locked is the one the name holds: a run that
// had it has put a new one in its place.  A file the run cannot open is not
// locked.
void lock_old_file(generator_output& output)
{
    wide_path name;
    if (system_path(output.name.data(), name) != 0)
        return;
    for (;;) {
        output.lock_readable = true;
        HANDLE handle = CreateFileW(name.data(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
            output.lock_readable = false;
            handle = CreateFileW(name.data(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
        }
        if (handle == INVALID_HANDLE_VALUE)
            return;
        output.lock = descriptor_of(handle, output.lock_readable ? _O_RDONLY : _O_WRONLY);
        if (output.lock < 0)
            return;
        file_status locked;
        lock_against_other_runs(handle, true);
        if (descriptor_status(output.lock, locked) == 0 && path_status(output.name.data(), output.old) == 0 &&
            same_file(locked.identity, output.old.identity))
            return;
        close_descriptor(output.lock);
        output.lock = -1;
        if (path_status(output.name.data(), output.old) != 0) {
            output.exists = false;
            return;
        }
        if (output.old.kind != FILE_REGULAR)
            return;
    }
}

// Reads count bytes at offset, fewer only at the end of the file.
// WIDE_TEXT_TOO_LONG stands for a failure.
std::size_t read_at(HANDLE handle, unsigned char* bytes, std::size_t count, std::uint64_t offset)
{
    std::size_t got = 0;
    while (got < count) {
        OVERLAPPED place{};
        place.Offset = static_cast<DWORD>(offset + got);
        place.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
        DWORD length = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count - got, 1 << 20));
        if (!ReadFile(handle, bytes + got, wanted, &length, &place))
            return GetLastError() == ERROR_HANDLE_EOF ? got : WIDE_TEXT_TOO_LONG;
        if (length == 0)
            break;
        got += length;
    }
    return got;
}

// Whether the locked old file holds exactly text.  Any doubt counts as a
// difference: the file is then replaced, which is always safe.
bool old_file_holds(const generator_output& output, std::string_view text, std::span<unsigned char> scratch)
{
    file_status status;
    if (output.lock < 0 || !output.lock_readable || descriptor_status(output.lock, status) != 0 ||
        status.size != text.size())
        return false;
    const HANDLE handle = handle_of(output.lock);
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t count = std::min(scratch.size(), text.size() - offset);
        if (read_at(handle, scratch.data(), count, offset) != count ||
            std::memcmp(scratch.data(), text.data() + offset, count) != 0)
            return false;
        offset += count;
    }
    // Nothing beyond: a file that grew since its status was taken differs.
    return read_at(handle, scratch.data(), 1, text.size()) == 0;
}

// Six random letters and digits for the temporary file's name: the time,
// the process and the try differ enough, and a name taken is tried again.
void random_temporary_name(generator_output& output, int attempt)
{
    constexpr std::string_view LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    std::uint64_t bits = (static_cast<std::uint64_t>(now.QuadPart) + static_cast<std::uint64_t>(attempt)) *
                             0x9e3779b97f4a7c15U ^
                         static_cast<std::uint64_t>(GetCurrentProcessId()) << 32;
    char* out = std::copy(TEMPORARY_PREFIX.begin(), TEMPORARY_PREFIX.end(), output.temporary.data());
    for (std::size_t i = 0; i < RANDOM_CHARACTERS; ++i, bits /= LETTERS.size())
        *out++ = LETTERS[bits % LETTERS.size()];
    *out = '\0';
}

// The temporary file's full path: OUTPUT's directory and its name.
int temporary_path(const generator_output& output, wide_path& out)
{
    const char* const name = output.name.data();
    const char* const separator = std::max(std::strrchr(name, '\\'), std::strrchr(name, '/'));
    const std::size_t directory = separator != nullptr ? static_cast<std::size_t>(separator - name) + 1 : 0;
    std::array<char, PATH_BYTES + TEMPORARY_NAME_BYTES> path;
    std::memcpy(path.data(), name, directory);
    std::memcpy(path.data() + directory, output.temporary.data(), std::strlen(output.temporary.data()) + 1);
    return system_path(path.data(), out);
}

// Creates the temporary file beside OUTPUT.  A handle, or
// INVALID_HANDLE_VALUE with the error in error.
HANDLE create_temporary(generator_output& output, wide_path& path, int& error)
{
    for (int attempt = 0; attempt < TEMPORARY_TRIES; ++attempt) {
        random_temporary_name(output, attempt);
        error = temporary_path(output, path);
        if (error != 0)
            return INVALID_HANDLE_VALUE;
        const HANDLE handle =
            CreateFileW(path.data(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        error = last_error();
        if (handle != INVALID_HANDLE_VALUE || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS))
            return handle;
    }
    return INVALID_HANDLE_VALUE;
}

// Moves the temporary file into OUTPUT's place at once, over whatever is
// there.
int move_into_place(const wchar_t* temporary, const wchar_t* name)
{
    return MoveFileExW(temporary, name, MOVEFILE_REPLACE_EXISTING) ? 0 : last_error();
}

// Puts the whole temporary file in OUTPUT's place.
int put_in_place(generator_output& output, const wchar_t* temporary)
{
    wide_path name;
    if (const int error = system_path(output.name.data(), name); error != 0)
        return error;
    if (!output.exists)
        return move_into_place(temporary, name.data());
    // Wine's ReplaceFileW cuts a path at MAX_PATH, and then removes the old
    // file without putting the new one in its place: a longer path is
    // renamed over the old file instead, which the system refuses while
    // any handle of it is open, the run's lock included.
    if (std::wcslen(name.data()) >= MAX_PATH) {
        if (output.lock >= 0)
            close_descriptor(output.lock);
        output.lock = -1;
        return move_into_place(temporary, name.data());
    }
    // A program that holds the old file without sharing its deletion keeps
    // it from being replaced: said at once, in the system's words, before
    // ReplaceFileW begins what it would not finish.
    const HANDLE old = CreateFileW(name.data(), DELETE, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
    if (old == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? move_into_place(temporary, name.data()) : last_error();
    CloseHandle(old);
    if (ReplaceFileW(name.data(), temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return 0;
    // The old file gone, meanwhile or removed by ReplaceFileW itself before
    // it failed: the new one is moved into the empty place.
    const int error = last_error();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
        return move_into_place(temporary, name.data());
    return error;
}

// Writes text to a new temporary file and puts it in OUTPUT's place, with
// the stops held while the temporary file exists.
int replace_output(generator_output& output, std::string_view text)
{
    stop_hold hold;
    // Held before the temporary file exists, so that no stop can leave it
    // behind.
    hold_stop_signals(hold);
    wide_path temporary;
    int failure = 0;
    const HANDLE handle = create_temporary(output, temporary, failure);
    if (handle == INVALID_HANDLE_VALUE) {
        release_stop_signals(hold);
        return failure;
    }
    output.descriptor = descriptor_of(handle, _O_WRONLY);
    if (output.descriptor < 0) {
        DeleteFileW(temporary.data());
        release_stop_signals(hold);
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    failure = write_all(output.descriptor, text.data(), text.size());
    const int closed = close_descriptor(output.descriptor);
    if (failure == 0)
        failure = closed;
    // A stop that came meanwhile: nothing is put in place.  One that comes
    // once the replacement has begun ends the run with the table in place.
    if (const int stop = held_stop_signal(hold); stop != 0) {
        DeleteFileW(temporary.data());
        end_by_stop_signal(hold, stop);
    }
    if (failure == 0)
        failure = put_in_place(output, temporary.data());
    if (failure != 0)
        DeleteFileW(temporary.data());
    release_stop_signals(hold);
    return failure;
}

// Writes text to what is there: a device or a pipe has no half-written
// state to hide.
int write_in_place(const generator_output& output, std::string_view text)
{
    wide_path name;
    if (const int error = system_path(output.name.data(), name); error != 0)
        return error;
    const HANDLE handle = CreateFileW(name.data(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return last_error();
    const int descriptor = descriptor_of(handle, _O_WRONLY);
    if (descriptor < 0)
        return ERROR_TOO_MANY_OPEN_FILES;
    const int failure = write_all(descriptor, text.data(), text.size());
    const int closed = close_descriptor(descriptor);
    return failure != 0 ? failure : closed;
}

} // namespace

opened_file open_generator_input(const char* path, const standard_descriptors& standard)
{
    if (is_standard(path)) {
        if (!standard.open[STANDARD_INPUT])
            return {-1, ERROR_INVALID_HANDLE};
        return {STANDARD_INPUT, 0};
    }
    wide_path name;
    if (const int error = system_path(path, name); error != 0)
        return {-1, error};
    // A directory is refused by the open itself.
    const HANDLE handle =
        CreateFileW(name.data(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {-1, last_error()};
    const int descriptor = descriptor_of(handle, _O_RDONLY);
    if (descriptor < 0)
        return {-1, ERROR_TOO_MANY_OPEN_FILES};
    return {descriptor, 0};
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
        output.descriptor = STANDARD_OUTPUT;
        if (!standard.open[STANDARD_OUTPUT])
            output.failure = ERROR_INVALID_HANDLE;
        else
            output.is_input = descriptor_is_input(STANDARD_OUTPUT, input);
        return;
    }
    output.failure = find_named_output(output, path, input);
    if (output.failure == 0 && output.kind == OUTPUT_REPLACED && output.exists && !output.is_input)
        lock_old_file(output);
}

int put_generator_output(generator_output& output, std::string_view text, std::span<unsigned char> scratch)
{
    switch (output.kind) {
    case OUTPUT_OWN_DESCRIPTOR:
        // Standard output is closed by the caller.
        return write_all(output.descriptor, text.data(), text.size());
    case OUTPUT_OTHER_DESCRIPTOR:
    case OUTPUT_IN_PLACE:
        return write_in_place(output, text);
    case OUTPUT_REPLACED:
        break;
    }
    const int failure = old_file_holds(output, text, scratch) ? 0 : replace_output(output, text);
    // The lock goes with the file, once the new one is in its place.
    if (output.lock >= 0)
        close_descriptor(output.lock);
    output.lock = -1;
    return failure;
}
