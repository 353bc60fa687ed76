/*
 * Wraps the POSIX descriptor calls so that errors come back as errno codes, read right after the
 * call that failed. Both reads share one loop, which, like the write loop, carries on after a
 * short transfer or EINTR.
 */
#include "system/files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// The reads, writes and closes of files.h on a POSIX system.

namespace {

// Reads as read_fully does, from the descriptor's position, or at offset
// (pread) when one is given.
read_result read_until_done(int descriptor, unsigned char* bytes, std::size_t count, const std::uint64_t* offset)
{
    read_result result{0, 0};
    while (result.count < count) {
        // pread leaves the descriptor's position alone, so the offset must advance here: from
        // offset 100, after 30 bytes, the next call reads at 130.
        const ssize_t length =
            offset == nullptr
                ? read(descriptor, bytes + result.count, count - result.count)
                : pread(descriptor, bytes + result.count, count - result.count, static_cast<off_t>(*offset + result.count));
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0)
            result.error = errno;
        // Zero is the end of the input and leaves error at 0; after a failure, the bytes already
        // read stay counted.
        if (length <= 0)
            break;
        result.count += static_cast<std::size_t>(length);
    }
    return result;
}

} // namespace

read_result read_fully(int descriptor, unsigned char* bytes, std::size_t count)
{
    return read_until_done(descriptor, bytes, count, nullptr);
}

read_result read_at(int descriptor, unsigned char* bytes, std::size_t count, std::uint64_t offset)
{
    return read_until_done(descriptor, bytes, count, &offset);
}

int descriptor_position(int descriptor, std::uint64_t& position)
{
    // Moving by 0 only asks for the position; a pipe fails with ESPIPE.
    const off_t place = lseek(descriptor, 0, SEEK_CUR);
    if (place < 0)
        return errno;
    position = static_cast<std::uint64_t>(place);
    return 0;
}

int write_all(int descriptor, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        // A write that takes nothing of a non-empty buffer would take
        // nothing again.
        if (written == 0)
            return EIO;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return 0;
}

int close_descriptor(int descriptor)
{
    // Not retried on EINTR: Linux has already freed the number, which another file may have taken.
    return close(descriptor) == 0 ? 0 : errno;
}

bool colour_terminal(int descriptor)
{
    return isatty(descriptor) == 1;
}

int empty_file(int descriptor)
{
    // The position does not move: a write at position 500 after this would leave 500 zero bytes
    // before it.
    return ftruncate(descriptor, 0) == 0 ? 0 : errno;
}

const char* system_error_text(int error, error_text& text)
{
    const char* const words = std::strerror(error);
    // Keeps a byte for the final zero: at most 1535 of the 1536 hold words.
    const std::size_t length = std::min(std::strlen(words), text.size() - 1);
    std::memcpy(text.data(), words, length);
    text[length] = '\0';
    return text.data();
}

