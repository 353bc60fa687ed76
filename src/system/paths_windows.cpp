#include "system/paths_windows.h"

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cwchar>

namespace {

// Directories are held to MAX_PATH less room for a file name of 8.3.
constexpr std::size_t SHORT_PATH_UNITS = MAX_PATH - 12;

constexpr bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

bool starts_with(const wchar_t* text, const wchar_t* start)
{
    return std::wcsncmp(text, start, std::wcslen(start)) == 0;
}

} // namespace

std::size_t wide_to_utf8(const wchar_t* text, char* out, std::size_t capacity)
{
    std::size_t length = 0;
    for (const wchar_t* unit = text; *unit != L'\0'; ++unit) {
        std::uint32_t code = static_cast<std::uint16_t>(*unit);
        const std::uint16_t next = static_cast<std::uint16_t>(unit[1]);
        if (code >= 0xD800 && code < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
            ++unit;
        }
        const std::size_t bytes = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (length + bytes >= capacity)
            return WIDE_TEXT_TOO_LONG;
        if (bytes == 1) {
            out[length] = static_cast<char>(code);
        } else {
            // The lead byte's marker: two to four high bits set.
            constexpr std::uint32_t LEAD[] = {0, 0, 0xC0, 0xE0, 0xF0};
            for (std::size_t i = bytes - 1; i > 0; --i, code >>= 6)
                out[length + i] = static_cast<char>(0x80 | (code & 0x3F));
            out[length] = static_cast<char>(LEAD[bytes] | code);
        }
        length += bytes;
    }
    out[length] = '\0';
    return length;
}

std::size_t utf8_to_wide(const char* text, wchar_t* out, std::size_t capacity)
{
    std::size_t length = 0;
    const auto* byte = reinterpret_cast<const unsigned char*>(text);
    while (*byte != 0) {
        std::uint32_t code = *byte;
        std::size_t bytes = code < 0x80 ? 1 : code >= 0xF0 ? 4 : code >= 0xE0 ? 3 : code >= 0xC0 ? 2 : 0;
        // A byte that starts nothing stands for itself as U+FFFD, as the
        // system's own conversion has it.
        if (bytes > 1) {
            code &= 0x3F >> (bytes - 1);
            for (std::size_t i = 1; i < bytes; ++i) {
                if (!is_continuation(byte[i])) {
                    bytes = 0;
                    break;
                }
                code = code << 6 | (byte[i] & 0x3F);
            }
        }
        if (bytes == 0) {
            code = 0xFFFD;
            bytes = 1;
        }
        const std::size_t units = code >= 0x10000 ? 2 : 1;
        if (length + units >= capacity)
            return WIDE_TEXT_TOO_LONG;
        if (units == 2) {
            out[length++] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            out[length++] = static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out[length++] = static_cast<wchar_t>(code);
        }
        byte += bytes;
    }
    out[length] = L'\0';
    return length;
}

int system_path(const char* path, wide_path& out)
{
    const std::size_t length = utf8_to_wide(path, out.data(), out.size());
    if (length == WIDE_TEXT_TOO_LONG)
        return ERROR_FILENAME_EXCED_RANGE;
    // Already a path of the system's own name space.
    if (starts_with(out.data(), L"\\\\?\\") || starts_with(out.data(), L"\\\\.\\"))
        return 0;
    // The limit holds for the full path, a relative one joined to the
    // working directory.  The prefix turns off the system's own clean-up
    // of the path: the full path, with "." and ".." resolved and / made \,
    // comes first.
    wide_path given;
    std::wmemcpy(given.data(), out.data(), length + 1);
    constexpr std::size_t PREFIX_UNITS = 4;
    constexpr std::size_t UNC_PREFIX_UNITS = 8;
    const DWORD full = GetFullPathNameW(given.data(), static_cast<DWORD>(out.size() - UNC_PREFIX_UNITS),
                                        out.data() + PREFIX_UNITS, nullptr);
    if (full == 0)
        return static_cast<int>(GetLastError());
    if (full >= out.size() - UNC_PREFIX_UNITS)
        return ERROR_FILENAME_EXCED_RANGE;
    if (full < SHORT_PATH_UNITS) {
        // Short enough: the path as given, which the system takes as it
        // always has (a device's name included).
        std::wmemcpy(out.data(), given.data(), length + 1);
        return 0;
    }
    wchar_t* const start = out.data() + PREFIX_UNITS;
    if (start[0] == L'\\' && start[1] == L'\\') {
        // \\server\share\... becomes \\?\UNC\server\share\...
        std::wmemmove(out.data() + UNC_PREFIX_UNITS, start + 2, full - 2 + 1);
        std::wmemcpy(out.data(), L"\\\\?\\UNC\\", UNC_PREFIX_UNITS);
    } else {
        std::wmemcpy(out.data(), L"\\\\?\\", PREFIX_UNITS);
    }
    return 0;
}

int descriptor_of(HANDLE handle, int flags)
{
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (descriptor < 0)
        CloseHandle(handle);
    return descriptor;
}

HANDLE handle_of(int descriptor)
{
    // -2 stands for a standard descriptor that the process was started
    // without.
    const intptr_t handle = _get_osfhandle(descriptor);
    return handle == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}
