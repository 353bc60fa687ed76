#pragma once

// Descriptors for the tests of code that reads and writes descriptors.

#include <cstdlib>
#include <string>

#if defined(_WIN32)

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <windows.h>

namespace test_files {

// A descriptor of a new file in the temporary directory, read and written
// as bytes, removed by the system at its close.
inline int empty_descriptor()
{
    char directory[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    if (GetTempPathA(sizeof directory, directory) == 0 || GetTempFileNameA(directory, "t2c", 0, name) == 0)
        std::abort();
    const int descriptor = _open(name, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0)
        std::abort();
    return descriptor;
}

// A descriptor of such a file holding text, read from its start.
inline int descriptor_holding(const std::string& text)
{
    const int descriptor = empty_descriptor();
    if (_write(descriptor, text.data(), static_cast<unsigned>(text.size())) != static_cast<int>(text.size()) ||
        _lseeki64(descriptor, 0, SEEK_SET) != 0)
        std::abort();
    return descriptor;
}

// Everything written to the descriptor so far; its offset is kept, as
// pread keeps it.
inline std::string text_of(int descriptor)
{
    const long long offset = _lseeki64(descriptor, 0, SEEK_CUR);
    const long long size = _lseeki64(descriptor, 0, SEEK_END);
    if (offset < 0 || size < 0 || _lseeki64(descriptor, 0, SEEK_SET) != 0)
        std::abort();
    std::string text(static_cast<std::size_t>(size), '\0');
    if (_read(descriptor, text.data(), static_cast<unsigned>(text.size())) != static_cast<int>(text.size()) ||
        _lseeki64(descriptor, offset, SEEK_SET) != offset)
        std::abort();
    return text;
}

} // namespace test_files

#else

#include <sys/mman.h>
#include <unistd.h>

namespace test_files {

// A descriptor of an unnamed file holding text, read from its start.
inline int descriptor_holding(const std::string& text)
{
    const int descriptor = memfd_create("text", MFD_CLOEXEC);
    if (descriptor < 0 || write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        lseek(descriptor, 0, SEEK_SET) != 0)
        std::abort();
    return descriptor;
}

// An empty unnamed file, to be written.
inline int empty_descriptor()
{
    return descriptor_holding("");
}

// Everything written to the descriptor of an unnamed file so far.
inline std::string text_of(int descriptor)
{
    const off_t size = lseek(descriptor, 0, SEEK_END);
    if (size < 0)
        std::abort();
    std::string text(static_cast<std::size_t>(size), '\0');
    if (pread(descriptor, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        std::abort();
    return text;
}

} // namespace test_files

#endif
