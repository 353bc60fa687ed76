#pragma once

// Descriptors for the tests of code that reads and writes descriptors.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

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
