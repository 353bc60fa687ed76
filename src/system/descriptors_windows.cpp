#include "system/files.h"

#include <io.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>

#include "system/paths_windows.h"

// The reads, writes and closes of files.h on the system's handles, so that
// every error is the system's own code.

namespace {

// The most one ReadFile or WriteFile is asked for: its count is 32 bits.
constexpr std::size_t MOST_PER_CALL = std::size_t{1} << 20;

} // namespace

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

read_result read_at(int descriptor, unsigned char* bytes, std::size_t count, std::uint64_t offset)
{
    const HANDLE handle = handle_of(descriptor);
    read_result result{0, 0};
    while (result.count < count) {
        OVERLAPPED place{};
        place.Offset = static_cast<DWORD>(offset + result.count);
        place.OffsetHigh = static_cast<DWORD>((offset + result.count) >> 32);
        const DWORD wanted = static_cast<DWORD>(std::min(count - result.count, MOST_PER_CALL));
        DWORD got = 0;
        if (!ReadFile(handle, bytes + result.count, wanted, &got, &place)) {
            if (GetLastError() != ERROR_HANDLE_EOF)
                result.error = static_cast<int>(GetLastError());
            break;
        }
        if (got == 0)
            break;
        result.count += got;
    }
    return result;
}

int descriptor_position(int descriptor, std::uint64_t& position)
{
    const HANDLE handle = handle_of(descriptor);
    // A pipe or a console has no position, and the system leaves moving
    // one undefined.
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return ERROR_INVALID_FUNCTION;
    LARGE_INTEGER place{};
    if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &place, FILE_CURRENT))
        return static_cast<int>(GetLastError());
    position = static_cast<std::uint64_t>(place.QuadPart);
    return 0;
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
    // The lock it stands for goes once the file is closed, so that the run
    // that takes it next finds no handle of this one.
    const HANDLE lock = unbind_lock(descriptor);
    _doserrno = 0;
    const int closed = _close(descriptor);
    const int error = closed == 0 ? 0 : _doserrno != 0 ? static_cast<int>(_doserrno) : ERROR_INVALID_HANDLE;
    give_back_lock(lock);
    return error;
}

bool colour_terminal(int descriptor)
{
    const HANDLE handle = handle_of(descriptor);
    DWORD mode;
    if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0)
        return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int empty_file(int descriptor)
{
    // The end is set where the file pointer is, which every descriptor of
    // the same open file shares: at the start first.
    const HANDLE handle = handle_of(descriptor);
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle))
        return static_cast<int>(GetLastError());
    return 0;
}

const char* system_error_text(int error, error_text& text)
{
    // In the system's words, as strerror gives them: in UTF-8, without the
    // final full stop and line end.
    std::array<wchar_t, ERROR_TEXT_BYTES / 3> wide;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(error), 0, wide.data(), static_cast<DWORD>(wide.size()), nullptr);
    while (length > 0 && (wide[length - 1] == L'\n' || wide[length - 1] == L'\r' || wide[length - 1] == L'.' ||
                          wide[length - 1] == L' '))
        --length;
    wide[length] = L'\0';
    // An error the system has no words for: its number.
    if (length == 0 || wide_to_utf8(wide.data(), text.data(), text.size()) == WIDE_TEXT_TOO_LONG)
        std::snprintf(text.data(), text.size(), "System error %lu", static_cast<unsigned long>(static_cast<DWORD>(error)));
    return text.data();
}
