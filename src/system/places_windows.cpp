#include "system/places.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "system/paths_windows.h"

// On Windows a place is a full path, a link resolved to the file it leads
// to, in UTF-8.  A file is replaced by ReplaceFileW, which keeps the old
// file's attributes and lets a reader that shares deletion keep its open
// file; a first file is moved into place.  Windows has no links that name
// a descriptor.

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int last_error()
{
    return static_cast<int>(GetLastError());
}

// The path of the file open at handle from the root of its volume, on the
// drive of place.name, into place.name: where the system gives no final
// path (Wine beyond MAX_PATH).  Taken only if the file there is the one
// open, of identity.
bool take_path_on_drive(file_place& place, HANDLE handle, const file_identity& identity)
{
    const char* const full = place.name.data();
    const std::size_t drive = std::strncmp(full, "\\\\?\\", 4) == 0 ? 4 : 0;
    if (full[drive] == '\0' || full[drive + 1] != ':')
        return false;
    struct {
        FILE_NAME_INFO info;
        wide_path rest;
    } name;
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, &name, sizeof name))
        return false;
    const std::size_t units = name.info.FileNameLength / sizeof(wchar_t);
    wide_path on_drive;
    if (units + 3 > on_drive.size())
        return false;
    on_drive[0] = static_cast<wchar_t>(full[drive]);
    on_drive[1] = L':';
    std::wmemcpy(on_drive.data() + 2, name.info.FileName, units);
    on_drive[units + 2] = L'\0';
    std::array<char, PATH_BYTES> path;
    file_status there;
    if (wide_to_utf8(on_drive.data(), path.data(), path.size()) == WIDE_TEXT_TOO_LONG ||
        path_status(path.data(), there) != 0 || !same_file(there.identity, identity))
        return false;
    place.name = path;
    return true;
}

// The full path of the file open at handle, of identity, links resolved,
// into place.name, which holds the full path it was opened by.
int take_final_path(file_place& place, HANDLE handle, const file_identity& identity)
{
    wide_path final_path;
    const DWORD length = GetFinalPathNameByHandleW(handle, final_path.data(), static_cast<DWORD>(final_path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) {
        // Wine's GetFinalPathNameByHandleW fails on a path beyond MAX_PATH:
        // the file's path from its volume's root stands for it, or else the
        // full path, unless it ends in a link, which would be replaced
        // itself.
        const int error = last_error();
        if (take_path_on_drive(place, handle, identity))
            return 0;
        file_status named;
        if (link_status(place.name.data(), named) != 0 || named.kind == FILE_SYMBOLIC_LINK)
            return error;
        return 0;
    }
    if (length >= final_path.size() ||
        wide_to_utf8(final_path.data(), place.name.data(), place.name.size()) == WIDE_TEXT_TOO_LONG)
        return ERROR_FILENAME_EXCED_RANGE;
    return 0;
}

// The full path that path names, without resolving links (for a file that
// does not exist yet), into place.name.
int take_full_path(file_place& place, const char* path)
{
    wide_path given, full;
    if (const int error = system_path(path, given); error != 0)
        return error;
    const DWORD length = GetFullPathNameW(given.data(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0)
        return last_error();
    if (length >= full.size() || wide_to_utf8(full.data(), place.name.data(), place.name.size()) == WIDE_TEXT_TOO_LONG)
        return ERROR_FILENAME_EXCED_RANGE;
    return 0;
}

int move_into_place(const wchar_t* replacement, const wchar_t* name)
{
    return MoveFileExW(replacement, name, MOVEFILE_REPLACE_EXISTING) ? 0 : last_error();
}

// The rename of a first file: refused when a file of the name is there.
int move_into_free_place(const wchar_t* file, const wchar_t* name)
{
    return MoveFileExW(file, name, 0) ? 0 : last_error();
}

bool name_is_taken(int error)
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

} // namespace

int follow_path(const char* path, file_place& place, followed_path& found)
{
    place.directory = PLACE_WORKING_DIRECTORY;
    found = {};
    if (const int error = take_full_path(place, path); error != 0)
        return error;
    wide_path name;
    if (const int error = system_path(place.name.data(), name); error != 0)
        return error;
    // No access asked: only what the file is, and where links lead.
    const HANDLE handle =
        CreateFileW(name.data(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A new file, in a directory that exists.
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
            return last_error();
        found.end = PATH_NEW;
        return 0;
    }
    const int descriptor = descriptor_of(handle, _O_RDONLY);
    if (descriptor < 0)
        return ERROR_TOO_MANY_OPEN_FILES;
    int error = descriptor_status(descriptor, found.status);
    found.end = PATH_FILE;
    // A regular file is replaced, by its final path; a directory is refused
    // by the open for writing, a device or a pipe written as it is.
    if (error == 0 && found.status.kind == FILE_REGULAR)
        error = take_final_path(place, handle, found.status.identity);
    close_descriptor(descriptor);
    return error;
}

void close_place(file_place&) {}

int place_status(const file_place& place, bool follow_link, file_status& status)
{
    return follow_link ? path_status(place.name.data(), status) : link_status(place.name.data(), status);
}

opened_file open_to_lock(const file_place& place, bool& readable)
{
    wide_path name;
    if (const int error = system_path(place.name.data(), name); error != 0)
        return {-1, error};
    readable = true;
    HANDLE handle = CreateFileW(name.data(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        readable = false;
        handle = CreateFileW(name.data(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE)
        return {-1, last_error()};
    const int descriptor = descriptor_of(handle, readable ? _O_RDONLY : _O_WRONLY);
    return {descriptor, descriptor < 0 ? ERROR_TOO_MANY_OPEN_FILES : 0};
}

opened_file open_to_write(const file_place& place, bool)
{
    wide_path name;
    if (const int error = system_path(place.name.data(), name); error != 0)
        return {-1, error};
    const HANDLE handle = CreateFileW(name.data(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {-1, last_error()};
    const int descriptor = descriptor_of(handle, _O_WRONLY);
    return {descriptor, descriptor < 0 ? ERROR_TOO_MANY_OPEN_FILES : 0};
}

created_file create_exclusive(const file_place& place)
{
    wide_path name;
    if (const int error = system_path(place.name.data(), name); error != 0)
        return {-1, error, false};
    const HANDLE handle =
        CreateFileW(name.data(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const int error = last_error();
        return {-1, error, error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS};
    }
    const int descriptor = descriptor_of(handle, _O_WRONLY);
    if (descriptor < 0) {
        DeleteFileW(name.data());
        return {-1, ERROR_TOO_MANY_OPEN_FILES, false};
    }
    return {descriptor, 0, false};
}

int place_beside(const file_place& place, std::string_view name, file_place& beside)
{
    const char* const full = place.name.data();
    const char* const separator = std::max(std::strrchr(full, '\\'), std::strrchr(full, '/'));
    const std::size_t directory = separator != nullptr ? static_cast<std::size_t>(separator - full) + 1 : 0;
    if (directory + name.size() >= beside.name.size())
        return ERROR_FILENAME_EXCED_RANGE;
    beside.directory = PLACE_WORKING_DIRECTORY;
    std::memmove(beside.name.data(), full, directory);
    std::memcpy(beside.name.data() + directory, name.data(), name.size());
    beside.name[directory + name.size()] = '\0';
    return 0;
}

int remove_file(const file_place& place)
{
    wide_path name;
    if (const int error = system_path(place.name.data(), name); error != 0)
        return error;
    return DeleteFileW(name.data()) ? 0 : last_error();
}

int keep_mode(int, const file_status*)
{
    return 0;
}

int replace_file(const file_place& replacement, const file_place& replaced, bool replaced_exists, int& replaced_lock)
{
    wide_path temporary, name;
    if (const int error = system_path(replacement.name.data(), temporary); error != 0)
        return error;
    if (const int error = system_path(replaced.name.data(), name); error != 0)
        return error;
    if (!replaced_exists)
        return move_into_place(temporary.data(), name.data());
    // Wine's ReplaceFileW cuts a path at MAX_PATH, and then removes the old
    // file without putting the new one in its place: a longer path is
    // renamed over the old file instead, which the system refuses while
    // any handle of it is open, the run's lock included.
    if (std::wcslen(name.data()) >= MAX_PATH) {
        if (replaced_lock >= 0)
            close_descriptor(replaced_lock);
        replaced_lock = -1;
        return move_into_place(temporary.data(), name.data());
    }
    // A program that holds the old file without sharing its deletion keeps
    // it from being replaced: said at once, in the system's words, before
    // ReplaceFileW begins what it would not finish.
    const HANDLE old = CreateFileW(name.data(), DELETE, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
    if (old == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? move_into_free_place(temporary.data(), name.data())
                                                      : last_error();
    CloseHandle(old);
    // The old file goes aside under a name of the run's own, the temporary
    // file's and ".old", removed once the new file is in: without one,
    // Wine's ReplaceFileW creates a name of its own (rfXXXX.tmp) and leaves
    // it behind when another run's replacement gets in its way.
    wide_path aside = temporary;
    const std::size_t length = std::wcslen(aside.data());
    constexpr wchar_t ASIDE_SUFFIX[] = L".old";
    if (length + std::size(ASIDE_SUFFIX) > aside.size())
        return ERROR_FILENAME_EXCED_RANGE;
    std::wmemcpy(aside.data() + length, ASIDE_SUFFIX, std::size(ASIDE_SUFFIX));
    if (ReplaceFileW(name.data(), temporary.data(), aside.data(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr)) {
        // Removed once the last handle of it is closed: the lock's first.
        if (replaced_lock >= 0)
            close_descriptor(replaced_lock);
        replaced_lock = -1;
        DeleteFileW(aside.data());
        return 0;
    }
    // The old file left aside, its place empty: it goes back, unless
    // another run's file has taken the place meanwhile.
    const int error = last_error();
    if (MoveFileExW(aside.data(), name.data(), 0) == 0)
        DeleteFileW(aside.data());
    // The old file gone, meanwhile or removed by ReplaceFileW itself before
    // it failed: the new one is moved into the empty place, while it is
    // empty; a file that took it meanwhile is another run's, which the
    // caller locks and waits for (the error is one of those that
    // replacement_met_another_run takes).
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
        return move_into_free_place(temporary.data(), name.data());
    return error;
}

moved_file move_to_free_place(const file_place& file, const file_place& place)
{
    wide_path from, to;
    if (const int error = system_path(file.name.data(), from); error != 0)
        return {error, false};
    if (const int error = system_path(place.name.data(), to); error != 0)
        return {error, false};
    const int error = move_into_free_place(from.data(), to.data());
    return {error, name_is_taken(error)};
}

bool replacement_met_another_run(int error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_FILE_NOT_FOUND ||
           error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
           error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

opened_file open_for_reading(const char* path)
{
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
