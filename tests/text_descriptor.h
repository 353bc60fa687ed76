#pragma once

// Descriptors for the tests of code that reads and writes descriptors.

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <windows.h>

#include <thread>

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

// Writes text over the file's bytes at offset, its position kept: the
// file changed behind a reader.
inline void overwrite_at(int descriptor, long long offset, const std::string& text)
{
    const long long position = _lseeki64(descriptor, 0, SEEK_CUR);
    if (position < 0 || _lseeki64(descriptor, offset, SEEK_SET) != offset ||
        _write(descriptor, text.data(), static_cast<unsigned>(text.size())) != static_cast<int>(text.size()) ||
        _lseeki64(descriptor, position, SEEK_SET) != position)
        std::abort();
}

// A stream of such a file holding text, read from its start.  (The C
// runtime's tmpfile names its files in a way that two processes at once
// may both take.)
inline std::FILE* stream_holding(const std::string& text)
{
    std::FILE* stream = _fdopen(descriptor_holding(text), "rb");
    if (stream == nullptr)
        std::abort();
    return stream;
}

// A descriptor whose reads give text and then fail: a pipe that holds
// text, whose next read, once text has been taken and the reader waits for
// more, is cancelled by a thread of the test (ERROR_OPERATION_ABORTED).
struct failing_source {
    int descriptor;
    HANDLE writer;
    HANDLE reader_thread;
    std::thread canceller;
};

inline void read_then_fail(const std::string& text, failing_source& source)
{
    HANDLE reader = nullptr;
    DWORD written = 0;
    if (!CreatePipe(&reader, &source.writer, nullptr, static_cast<DWORD>(text.size() + 1)) ||
        !WriteFile(source.writer, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size() ||
        !DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &source.reader_thread, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
        std::abort();
    source.descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(reader), _O_RDONLY | _O_BINARY);
    if (source.descriptor < 0)
        std::abort();
    source.canceller = std::thread([reader, &source] {
        DWORD available = 1;
        while (PeekNamedPipe(reader, nullptr, 0, nullptr, &available, nullptr) && available != 0)
            Sleep(1);
        // Nothing to cancel until the reader waits.
        while (!CancelSynchronousIo(source.reader_thread))
            Sleep(1);
    });
}

inline void close_source(failing_source& source)
{
    source.canceller.join();
    _close(source.descriptor);
    CloseHandle(source.writer);
    CloseHandle(source.reader_thread);
}

} // namespace test_files

#else

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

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

// Writes text over the file's bytes at offset, its position kept: the
// file changed behind a reader.
inline void overwrite_at(int descriptor, long long offset, const std::string& text)
{
    if (pwrite(descriptor, text.data(), text.size(), offset) != static_cast<ssize_t>(text.size()))
        std::abort();
}

// A stream of an unnamed file holding text, read from its start.
inline std::FILE* stream_holding(const std::string& text)
{
    std::FILE* stream = std::tmpfile();
    if (stream == nullptr || std::fwrite(text.data(), 1, text.size(), stream) != text.size())
        std::abort();
    std::rewind(stream);
    return stream;
}

// A descriptor whose reads give text and then fail: the process's own
// memory, read through /proc/self/mem from where text ends a page whose
// next page is unmapped.  A read that reaches the unmapped page returns
// what came before it, and the next one fails (EIO).
struct failing_source {
    int descriptor;
    void* page;
};

inline void read_then_fail(const std::string& text, failing_source& source)
{
    const long page_size = sysconf(_SC_PAGESIZE);
    void* pages = mmap(nullptr, 2 * page_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        std::abort();
    char* const second = static_cast<char*>(pages) + page_size;
    if (munmap(second, page_size) != 0)
        std::abort();
    std::memcpy(second - text.size(), text.data(), text.size());
    source.descriptor = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    const auto start = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(second - text.size()));
    if (source.descriptor < 0 || lseek(source.descriptor, start, SEEK_SET) != start)
        std::abort();
    source.page = pages;
}

inline void close_source(failing_source& source)
{
    close(source.descriptor);
    munmap(source.page, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
}

} // namespace test_files

#endif
