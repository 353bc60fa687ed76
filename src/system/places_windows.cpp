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

// No directory is named by a descriptor: the value says none.
extern const int PLACE_WORKING_DIRECTORY = -100;

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int last_error()
{
    return static_cast<int>(GetLastError());
}

// The replacements in the directory of place.name (a full path), held
// (take_replacement_lock): the directory is named by its identity, so
// that every spelling of it, and every run, has the one mutex.  nullptr
// when the directory cannot be looked at.
HANDLE hold_replacements(const file_place& place)
{
    std::array<char, PATH_BYTES> directory = place.name;
    char* const separator = std::max(std::strrchr(directory.data(), '\\'), std::strrchr(directory.data(), '/'));
    if (separator == nullptr)
        return nullptr;
    // A drive's root keeps its separator.
    const bool root = separator > directory.data() && separator[-1] == ':';
    separator[root ? 1 : 0] = '\0';
    file_status status;
    if (path_status(directory.data(), status) != 0 || status.kind != FILE_DIRECTORY)
        return nullptr;
    return take_replacement_lock(status.identity);
}

// The link status of the file at place, a name found empty looked at again
// while no file in its directory is being replaced.
int status_after_replacements(const file_place& place, file_status& status)
{
    int error = link_status(place.name.data(), status);
    if (error == ERROR_FILE_NOT_FOUND) {
        const HANDLE replacements = hold_replacements(place);
        error = link_status(place.name.data(), status);
        give_back_lock(replacements);
    }
    return error;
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

bool is_name_taken_error(int error)
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

// Whether something is at name though nothing opens by it: a link that
// leads to no file.  Windows finds such a link as itself; Wine finds
// nothing there but says "no more files", not "file not found".  (A name
// taken for one by mistake costs an empty file made and removed again.)
bool name_is_taken(const wchar_t* name)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(name, &found);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        return true;
    }
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// The place of the file that the link at name leads to, which is not there
// yet, into place.name: found by creating the file through the link, as
// the system follows it, and removing it again once its path is known:
// Wine, whose links are the Linux system's, gives a program nothing else
// to go by, and Windows the same way.
int take_link_target(file_place& place, const wchar_t* name)
{
    const HANDLE handle =
        CreateFileW(name, GENERIC_READ | DELETE, SHARE_ALL, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return last_error();
    const int descriptor = descriptor_of(handle, _O_RDONLY);
    if (descriptor < 0)
        return ERROR_TOO_MANY_OPEN_FILES;
    file_status status;
    int error = descriptor_status(descriptor, status);
    if (error == 0)
        error = take_final_path(place, handle, status.identity);
    // Empty: the file made here (one that another program put there
    // meanwhile and wrote to stays).
    FILE_DISPOSITION_INFO removed{TRUE};
    if (error == 0 && status.size == 0 &&
        !SetFileInformationByHandle(handle, FileDispositionInfo, &removed, sizeof removed))
        error = last_error();
    close_descriptor(descriptor);
    return error;
}

// The file at name as the holder of its lock opens it: for reading, or for
// writing alone when reading is refused (readable then false).
opened_file open_lock_holder(const wchar_t* name, bool& readable)
{
    readable = true;
    HANDLE handle = CreateFileW(name, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        readable = false;
        handle = CreateFileW(name, GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE)
        return {-1, last_error()};
    const int descriptor = descriptor_of(handle, readable ? _O_RDONLY : _O_WRONLY);
    return {descriptor, descriptor < 0 ? ERROR_TOO_MANY_OPEN_FILES : 0};
}

// The read-only attribute of the file at name, cleared for its replacement
// (Windows refuses to replace a read-only file) and given to the new file.
struct read_only_file {
    bool was;          // the old file had it
    DWORD attributes;  // the old file's
    file_identity old; // which file it was cleared on
};

int clear_read_only(const file_place& replaced, const wchar_t* name, read_only_file& read_only)
{
    read_only.was = false;
    read_only.attributes = GetFileAttributesW(name);
    file_status status;
    if (read_only.attributes == INVALID_FILE_ATTRIBUTES || (read_only.attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        link_status(replaced.name.data(), status) != 0)
        return 0;
    read_only.old = status.identity;
    if (!SetFileAttributesW(name, read_only.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        return last_error();
    read_only.was = true;
    return 0;
}

// After a replacement that failed: the old file gets its attribute back,
// if it is still the file at the name (another run's may be there now).
// The replacement's error, or else the restoring's.
int restore_read_only(const file_place& replaced, const wchar_t* name, const read_only_file& read_only, int error)
{
    file_status status;
    if (!read_only.was || error == 0 || link_status(replaced.name.data(), status) != 0 ||
        !same_file(status.identity, read_only.old))
        return error;
    if (!SetFileAttributesW(name, read_only.attributes))
        return last_error();
    return error;
}

// The replacement by ReplaceFileW, at a path within MAX_PATH.
int replace_by_name(const wide_path& temporary, const wide_path& name, int& replaced_lock)
{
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

int replace_existing(const file_place& replaced, const wide_path& temporary, const wide_path& name,
                     int& replaced_lock)
{
    read_only_file read_only;
    if (const int error = clear_read_only(replaced, name.data(), read_only); error != 0)
        return error;
    // Wine's ReplaceFileW cuts a path at MAX_PATH, and then removes the old
    // file without putting the new one in its place: a longer path is
    // renamed over the old file instead, which the system refuses while
    // any handle of it is open.  The run's own handle is closed first, its
    // lock kept: the runs waiting for it hold no handle.  The new file is
    // read-only before the rename, if the old one was: one step.
    if (std::wcslen(name.data()) >= MAX_PATH) {
        if (replaced_lock >= 0)
            close_descriptor(replaced_lock);
        replaced_lock = -1;
        int error = 0;
        if (read_only.was && !SetFileAttributesW(temporary.data(), read_only.attributes))
            error = last_error();
        if (error == 0)
            error = move_into_place(temporary.data(), name.data());
        // Removable again by the caller.
        if (error != 0 && read_only.was)
            SetFileAttributesW(temporary.data(), FILE_ATTRIBUTE_NORMAL);
        return restore_read_only(replaced, name.data(), read_only, error);
    }
    const int error = replace_by_name(temporary, name, replaced_lock);
    // The new file takes the attribute once in place, ReplaceFileW refusing
    // a read-only replacement: a failure to is reported, the new table in
    // place without it.
    if (error == 0 && read_only.was && !SetFileAttributesW(name.data(), read_only.attributes))
        return last_error();
    return restore_read_only(replaced, name.data(), read_only, error);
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
    const auto open_to_look = [&] {
        return CreateFileW(name.data(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    };
    HANDLE handle = open_to_look();
    int open_error = handle == INVALID_HANDLE_VALUE ? last_error() : 0;
    // Empty while another run replaces the file, maybe: looked at again
    // once no replacement is under way there.
    if (open_error == ERROR_FILE_NOT_FOUND) {
        const HANDLE replacements = hold_replacements(place);
        handle = open_to_look();
        open_error = handle == INVALID_HANDLE_VALUE ? last_error() : 0;
        give_back_lock(replacements);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        // A new file, in a directory that exists: where a link leads, if
        // the name is a link to no file yet, as on Linux.
        if (open_error != ERROR_FILE_NOT_FOUND)
            return open_error;
        found.end = PATH_NEW;
        return name_is_taken(name.data()) ? take_link_target(place, name.data()) : 0;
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
    // The lock first, the file after: a run waiting for another's lock
    // holds no handle of the file, which would keep that run from renaming
    // its table over it.  Again while the file opened is not the one
    // locked: a run put its own in the place meanwhile.  A file gone
    // between the look and the open, as in another run's replacement, is
    // looked for again: a name empty while no replacement is under way is
    // one removed.
    for (;;) {
        file_status named;
        if (status_after_replacements(place, named) != 0 || named.kind != FILE_REGULAR)
            return open_lock_holder(name.data(), readable);
        int error = 0;
        const HANDLE lock = take_identity_lock(named.identity, true, error);
        const opened_file opened = open_lock_holder(name.data(), readable);
        if (lock != nullptr && opened.error == ERROR_FILE_NOT_FOUND) {
            give_back_lock(lock);
            continue;
        }
        // Without a lock, lock_file says why.
        if (lock == nullptr || opened.descriptor < 0) {
            give_back_lock(lock);
            return opened;
        }
        file_status status;
        if (descriptor_status(opened.descriptor, status) == 0 && same_file(status.identity, named.identity)) {
            bind_lock(opened.descriptor, lock);
            return opened;
        }
        close_descriptor(opened.descriptor);
        give_back_lock(lock);
    }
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
    // The lock is kept until the new file is in place and read-only if the
    // old one was; the run's handle of the old file may go before.  The
    // directory's replacements are held throughout, while the name may be
    // empty.
    const HANDLE lock = unbind_lock(replaced_lock);
    const HANDLE replacements = hold_replacements(replaced);
    const int error = replace_existing(replaced, temporary, name, replaced_lock);
    give_back_lock(replacements);
    give_back_lock(lock);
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
    return {error, is_name_taken_error(error)};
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
