#include "system/files.h"

#include <fcntl.h>
#include <io.h>

#include <cstring>

#include "system/paths_windows.h"

extern const int CLOSED_DESCRIPTOR_ERROR = ERROR_INVALID_HANDLE;
extern const int MISSING_FILE_ERROR = ERROR_FILE_NOT_FOUND;

namespace {

std::uint64_t join(DWORD high, DWORD low)
{
    return std::uint64_t{high} << 32 | low;
}

// A volume serial number is 32 bits: these stand for no volume.  A pipe or
// a device is on none; a disk file whose volume the system does not give
// is on an unknown one.
constexpr std::uint64_t NO_VOLUME = ~std::uint64_t{0};
constexpr std::uint64_t UNKNOWN_VOLUME = NO_VOLUME - 1;
// The number of a disk file the system cannot identify at all.
constexpr std::uint64_t UNKNOWN_NUMBER = ~std::uint64_t{0};

// The status of a disk file from the calls that Wine answers for a handle
// it made of a Linux parent's descriptor, where GetFileInformationByHandle
// fails: the file id (its volume given as 0 there), the size and the
// attributes.  A file that none of them identifies is any file.
void identified_by_id(HANDLE handle, file_status& status)
{
    status.identity = {UNKNOWN_VOLUME, UNKNOWN_NUMBER};
    status.kind = FILE_REGULAR;
    status.mode = 0666;
    FILE_ID_INFO id;
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        std::uint64_t number;
        static_assert(sizeof id.FileId.Identifier >= sizeof number);
        std::memcpy(&number, id.FileId.Identifier, sizeof number);
        status.identity = {id.VolumeSerialNumber != 0 ? id.VolumeSerialNumber : UNKNOWN_VOLUME, number};
    }
    FILE_STANDARD_INFO standard;
    if (GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
        status.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
        status.kind = standard.Directory ? FILE_DIRECTORY : FILE_REGULAR;
    }
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        status.mode = 0444;
}

// The status of the file open at handle.
int handle_status(HANDLE handle, file_status& status)
{
    status = {};
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
            return static_cast<int>(GetLastError());
        // A pipe or a device has no identity the system gives: each handle
        // is one of its own, the same only as itself.
        status.identity = {NO_VOLUME, reinterpret_cast<std::uintptr_t>(handle)};
        status.kind = type == FILE_TYPE_PIPE ? FILE_FIFO : type == FILE_TYPE_CHAR ? FILE_CHARACTER_DEVICE : FILE_OTHER;
        status.mode = 0666;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) {
        identified_by_id(handle, status);
        return 0;
    }
    status.identity = {information.dwVolumeSerialNumber, join(information.nFileIndexHigh, information.nFileIndexLow)};
    const DWORD attributes = information.dwFileAttributes;
    status.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FILE_DIRECTORY : FILE_REGULAR;
    status.size = join(information.nFileSizeHigh, information.nFileSizeLow);
    // The nearest to permission bits: read-only or not.
    status.mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    return 0;
}

// The status of what path names; flags add FILE_FLAG_OPEN_REPARSE_POINT
// for the link itself.
int named_status(const char* path, DWORD flags, file_status& status)
{
    wide_path name;
    if (const int error = system_path(path, name); error != 0)
        return error;
    // No access asked: the attributes come with any handle.  Backup
    // semantics let a directory be opened.
    const HANDLE handle = CreateFileW(name.data(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return static_cast<int>(GetLastError());
    int error = handle_status(handle, status);
    // Opened as itself, a link: a reparse point that names another file.
    // Others (a file of a cloud drive, say) stand for the file itself.
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (error == 0 && (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0 &&
        GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
        status.kind = FILE_SYMBOLIC_LINK;
    CloseHandle(handle);
    return error;
}

} // namespace

bool same_file(const file_identity& first, const file_identity& second)
{
    if (first.number == UNKNOWN_NUMBER || second.number == UNKNOWN_NUMBER)
        return first.device != NO_VOLUME && second.device != NO_VOLUME;
    if (first.device == UNKNOWN_VOLUME || second.device == UNKNOWN_VOLUME)
        return first.number == second.number && first.device != NO_VOLUME && second.device != NO_VOLUME;
    return first.device == second.device && first.number == second.number;
}

standard_descriptors claim_standard_descriptors()
{
    standard_descriptors standard{};
    for (int descriptor = STANDARD_INPUT; descriptor <= STANDARD_ERROR; ++descriptor) {
        const bool open = handle_of(descriptor) != INVALID_HANDLE_VALUE;
        standard.open[static_cast<std::size_t>(descriptor)] = open;
        // The C runtime keeps the place of a standard handle that the
        // process was started without; should it not, NUL takes it.
        if (!open) {
            const int stand_in = _open("NUL", _O_RDWR | _O_BINARY);
            if (stand_in > STANDARD_ERROR)
                _close(stand_in);
        }
        // Bytes as they are: no CR before LF, no end at Ctrl-Z.
        _setmode(descriptor, _O_BINARY);
    }
    return standard;
}

int descriptor_status(int descriptor, file_status& status)
{
    const HANDLE handle = handle_of(descriptor);
    if (handle == INVALID_HANDLE_VALUE)
        return ERROR_INVALID_HANDLE;
    return handle_status(handle, status);
}

int path_status(const char* path, file_status& status)
{
    return named_status(path, 0, status);
}

int link_status(const char* path, file_status& status)
{
    return named_status(path, FILE_FLAG_OPEN_REPARSE_POINT, status);
}

int status_in_directory(int, const char*, bool, file_status&)
{
    return ERROR_NOT_SUPPORTED;
}

opened_file open_without_waiting(const char* path, open_access access)
{
    wide_path name;
    if (const int error = system_path(path, name); error != 0)
        return {-1, error};
    // A Windows file has no other end to wait for.
    const DWORD wanted = access == OPEN_FOR_WRITING ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
    const DWORD disposition = access == OPEN_FOR_UPDATE_OR_CREATE ? OPEN_ALWAYS : OPEN_EXISTING;
    const HANDLE handle = CreateFileW(name.data(), wanted, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {-1, static_cast<int>(GetLastError())};
    // The read-only attribute refuses the open on Windows; looked at all
    // the same where the system lets a privileged user by (Wine run as
    // root).
    file_status status;
    if (access != OPEN_FOR_WRITING && handle_status(handle, status) == 0 && status.kind == FILE_REGULAR &&
        (status.mode & 0222) == 0) {
        CloseHandle(handle);
        return {-1, ERROR_ACCESS_DENIED};
    }
    const int descriptor = descriptor_of(handle, access == OPEN_FOR_WRITING ? _O_WRONLY : _O_RDWR);
    if (descriptor < 0)
        return {-1, ERROR_TOO_MANY_OPEN_FILES};
    return {descriptor, 0};
}

int duplicate_descriptor(int descriptor)
{
    return _dup(descriptor);
}

int duplicate_into(int descriptor, int target)
{
    // What target held is closed, and with it the lock it stood for.
    const HANDLE lock = unbind_lock(target);
    const int error = _dup2(descriptor, target) == 0 ? 0 : ERROR_INVALID_HANDLE;
    give_back_lock(lock);
    return error;
}
