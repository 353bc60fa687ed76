#include "system/files.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

#include <algorithm>

#include "system/paths_windows.h"

namespace {

// The most one ReadFile or WriteFile is asked for: its count is 32 bits,
// and a console takes less at a time.
constexpr std::size_t MOST_PER_CALL = std::size_t{1} << 20;

std::uint64_t join(DWORD high, DWORD low)
{
    return std::uint64_t{high} << 32 | low;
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
        status.identity = {~std::uint64_t{0}, reinterpret_cast<std::uintptr_t>(handle)};
        status.kind = type == FILE_TYPE_PIPE ? FILE_FIFO : type == FILE_TYPE_CHAR ? FILE_CHARACTER_DEVICE : FILE_OTHER;
        status.mode = 0666;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information))
        return static_cast<int>(GetLastError());
    status.identity = {information.dwVolumeSerialNumber, join(information.nFileIndexHigh, information.nFileIndexLow)};
    const DWORD attributes = information.dwFileAttributes;
    status.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FILE_SYMBOLIC_LINK
                  : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? FILE_DIRECTORY
                                                                   : FILE_REGULAR;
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
    const int error = handle_status(handle, status);
    CloseHandle(handle);
    return error;
}

} // namespace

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

read_result read_fully(int descriptor, unsigned char* bytes, std::size_t count)
{
    const HANDLE handle = handle_of(descriptor);
    read_result result{0, 0};
    while (result.count < count) {
        const DWORD wanted = static_cast<DWORD>(std::min(count - result.count, MOST_PER_CALL));
        DWORD got = 0;
        if (!ReadFile(handle, bytes + result.count, wanted, &got, nullptr)) {
            const DWORD error = GetLastError();
            // A pipe whose writer has gone, or a file read to its end.
            if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF)
                result.error = static_cast<int>(error);
            break;
        }
        if (got == 0)
            break;
        result.count += got;
    }
    return result;
}

int write_all(int descriptor, const char* bytes, std::size_t count)
{
    const HANDLE handle = handle_of(descriptor);
    if (handle == INVALID_HANDLE_VALUE)
        return ERROR_INVALID_HANDLE;
    while (count > 0) {
        const DWORD wanted = static_cast<DWORD>(std::min(count, MOST_PER_CALL));
        DWORD written = 0;
        if (!WriteFile(handle, bytes, wanted, &written, nullptr))
            return static_cast<int>(GetLastError());
        // A write that takes nothing of a non-empty buffer would take
        // nothing again.
        if (written == 0)
            return ERROR_WRITE_FAULT;
        bytes += written;
        count -= written;
    }
    return 0;
}

int close_descriptor(int descriptor)
{
    if (handle_of(descriptor) == INVALID_HANDLE_VALUE)
        return ERROR_INVALID_HANDLE;
    _doserrno = 0;
    if (_close(descriptor) == 0)
        return 0;
    return _doserrno != 0 ? static_cast<int>(_doserrno) : ERROR_INVALID_HANDLE;
}

const char* system_error_text(int error)
{
    // One message at a time, as strerror gives it: in the system's words,
    // in UTF-8, without the final full stop and line end.
    static std::array<wchar_t, 512> wide;
    static std::array<char, 3 * 512> text;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(error), 0, wide.data(), static_cast<DWORD>(wide.size()), nullptr);
    while (length > 0 && (wide[length - 1] == L'\n' || wide[length - 1] == L'\r' || wide[length - 1] == L'.' ||
                          wide[length - 1] == L' '))
        --length;
    wide[length] = L'\0';
    if (length == 0 || wide_to_utf8(wide.data(), text.data(), text.size()) == WIDE_TEXT_TOO_LONG) {
        // An error the system has no words for: its number.
        constexpr char DIGITS[] = "0123456789";
        char* out = text.data() + text.size();
        *--out = '\0';
        auto number = static_cast<unsigned long>(static_cast<DWORD>(error));
        do
            *--out = DIGITS[number % 10];
        while ((number /= 10) != 0);
        constexpr char START[] = "System error ";
        out -= sizeof START - 1;
        std::copy(START, START + sizeof START - 1, out);
        return out;
    }
    return text.data();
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
