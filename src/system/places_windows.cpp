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

// The full path of the file open at handle, links resolved, into
// place.name, which holds the full path it was opened by.
int take_final_path(file_place& place, HANDLE handle)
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
        error = take_final_path(place, handle);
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
        return GetLastError() == ERROR_FILE_NOT_FOUND ? move_into_place(temporary.data(), name.data()) : last_error();
    CloseHandle(old);
    if (ReplaceFileW(name.data(), temporary.data(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return 0;
    // The old file gone, meanwhile or removed by ReplaceFileW itself before
    // it failed: the new one is moved into the empty place.
    const int error = last_error();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
        return move_into_place(temporary.data(), name.data());
    return error;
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
