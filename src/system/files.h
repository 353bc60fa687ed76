#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Descriptors, reads, writes and the identity of files: the calls both
// programs make on the files they hold.  A descriptor is an int, -1 for
// none.  Every call returns its error, a system error code (0 for none)
// that system_error_text puts in words: nothing is left in a global for a
// later call to find.

inline constexpr int STANDARD_INPUT = 0;
inline constexpr int STANDARD_OUTPUT = 1;
inline constexpr int STANDARD_ERROR = 2;

// The longest path the programs take whole, its final zero byte included.
inline constexpr std::size_t PATH_BYTES = 4096;

// What a run found at its start: which standard descriptors were open.
// A closed one has been given a stand-in that reads and writes nothing, so
// that no file of the run takes its number and no message lands in a
// file; writes meant for it must fail, as they would have.
struct standard_descriptors {
    std::array<bool, 3> open;
};

// Claims the closed standard descriptors; the first call of a run, before
// anything is opened.  A run that cannot claim one ends at once, status 1.
standard_descriptors claim_standard_descriptors();

struct read_result {
    std::size_t count; // bytes read
    int error;         // why reading stopped before count bytes, or 0
};

// Reads into bytes until count have come, the input ends or reading fails:
// a read may return fewer bytes than asked (a pipe, a signal) long before
// the end.  count is short only at the end of the input or on an error.
read_result read_fully(int descriptor, unsigned char* bytes, std::size_t count);

// Reads count bytes at offset, without moving the descriptor's position;
// count is short only at the end of the file or on an error.
read_result read_at(int descriptor, unsigned char* bytes, std::size_t count, std::uint64_t offset);

// The position of the file open at descriptor, where its next read
// begins: 0, or the error of a file that has none (a pipe, a terminal).
int descriptor_position(int descriptor, std::uint64_t& position);

// Writes count bytes, as many calls as it takes: a write may take fewer
// bytes than it is given, or be interrupted before it takes any.  0 once
// every byte is written.
int write_all(int descriptor, const char* bytes, std::size_t count);

// How open_without_waiting opens a file.
enum open_access {
    OPEN_FOR_WRITING,           // an existing file, written only
    OPEN_FOR_UPDATE,            // an existing file, read and written
    OPEN_FOR_UPDATE_OR_CREATE,  // the same, created (empty) if missing
};

struct opened_file {
    int descriptor; // -1 when not open
    int error;      // why not, or 0
};

// Opens path without waiting for the other end of a FIFO or a device (a
// FIFO without a reader, opened for writing, fails), then lets the reads
// and writes wait as usual.  Never truncates, never takes a controlling
// terminal.  For update, a file the user may not write is refused, as the
// system refuses it to anyone but a privileged user.
opened_file open_without_waiting(const char* path, open_access access);

// A new descriptor of the file open at descriptor, -1 when none can be
// had: it holds a number for duplicate_into to take.
int duplicate_descriptor(int descriptor);

// Makes target a second descriptor of the file open at descriptor (the
// two share its lock and its position); what target held is closed.  0,
// or the error.
int duplicate_into(int descriptor, int target);

// Closes descriptor; the error of the close (a write that only the close
// found failed), or 0.
int close_descriptor(int descriptor);

// Whether descriptor is a terminal that shows the colour sequences of
// messages, turning them on where the system asks for it (a Windows
// console's virtual terminal processing, which may fail).
bool colour_terminal(int descriptor);

// Empties the regular file open at descriptor: its size becomes 0.  0, or
// the error.
int empty_file(int descriptor);

// The codes of two errors the programs name themselves: a descriptor that
// is not open, and a file that is not there.
extern const int CLOSED_DESCRIPTOR_ERROR;
extern const int MISSING_FILE_ERROR;

// The error in words, as the system gives it ("No such file or
// directory"), written into text, which the caller gives.
inline constexpr std::size_t ERROR_TEXT_BYTES = 1536;
using error_text = std::array<char, ERROR_TEXT_BYTES>;
const char* system_error_text(int error, error_text& text);

enum file_kind {
    FILE_REGULAR,
    FILE_DIRECTORY,
    FILE_FIFO,
    FILE_CHARACTER_DEVICE,
    FILE_BLOCK_DEVICE,
    FILE_SYMBOLIC_LINK,
    FILE_OTHER,
};

// Which file it is: two names or descriptors with the same identity are
// one file.
struct file_identity {
    std::uint64_t device;
    std::uint64_t number;
};

struct file_status {
    file_identity identity;
    file_kind kind;
    std::uint64_t size;
    std::uint32_t mode;  // the permission bits, set-ID bits included
    std::uint32_t owner; // the owner's and the group's numbers
    std::uint32_t group;
};

// Whether two identities are one file.  Where the system gives a file's
// number without its volume, the number alone decides; a disk file the
// system cannot identify at all counts as any file, so that a file that
// might be the input is taken for it (Windows: standard handles that Wine
// makes of a Linux parent's descriptors).
bool same_file(const file_identity& first, const file_identity& second);

// The status of the file open at descriptor.
int descriptor_status(int descriptor, file_status& status);

// The status of the file that path names, a symbolic link followed, or of
// the link itself.
int path_status(const char* path, file_status& status);
int link_status(const char* path, file_status& status);

// The status of name in the directory open at directory, a symbolic link
// followed or not.  Windows names no directory by a descriptor:
// ERROR_NOT_SUPPORTED there.
int status_in_directory(int directory, const char* name, bool follow_link, file_status& status);
