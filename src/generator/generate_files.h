#pragma once

#include <sys/stat.h>

#include <array>
#include <climits>
#include <cstddef>
#include <span>
#include <string_view>

#include "system/stop_signals.h"

// The files of tableau2c-generate INPUT OUTPUT: what OUTPUT names, how it
// is kept whole, and which descriptors the run holds.  The promises are the
// man page's (tableau2c-generate(1)); here, how they are kept:
//
// - OUTPUT is found before INPUT is read, the kernel resolving each piece of
//   its path relative to the directory the last piece left the run in; the
//   run then works in OUTPUT's directory, which costs no descriptor, so
//   that any path the kernel takes works and a run holds two files at most
//   beside the standard ones.  Its failures are reported after the input.
// - A link that lives on /proc names a descriptor: one of the run's own is
//   written in place as "-" writes standard output; another process's is
//   opened through the link and appended to.
// - An existing regular OUTPUT stays open and locked (flock) from before
//   INPUT is read until the new table is in place, so that of two runs the
//   one that read INPUT later leaves its table.  The open file is what the
//   table is compared with; the comparison comes before any temporary file.
// - From the creation of the temporary file to its rename or removal, the
//   stop signals (stop_signals.h) are held.
// - No file of the run takes descriptor 0, 1 or 2 (claim_standard_descriptors).

// Which standard descriptors were open at the start: a closed one is
// given /dev/null, so that no file of the run takes its number and no
// message ever lands in a file; writes meant for it must then fail.
struct standard_descriptors {
    std::array<bool, 3> open;
};

standard_descriptors claim_standard_descriptors();

// INPUT opened for reading.  Its descriptor, or -1 with errno set.
int open_generator_input(const char* path, const standard_descriptors& standard);

// Whether standard error is INPUT itself, which a message would change: the
// same regular file, FIFO or block device (a terminal may be both).
bool standard_error_is_input(int input, const standard_descriptors& standard);

enum output_kind {
    OUTPUT_OWN_DESCRIPTOR,   // a descriptor of the run: "-", /dev/stdout, /proc/self/fd/N
    OUTPUT_OTHER_DESCRIPTOR, // another process's descriptor, opened through its link
    OUTPUT_IN_PLACE,         // not a regular file (a device, a FIFO): opened and written
    OUTPUT_REPLACED,         // a regular file or a new one: a temporary file renamed over it
};

// The longest name of a temporary file, ".tableau2c-generate." and six
// random characters.
inline constexpr std::size_t TEMPORARY_NAME_BYTES = 32;

struct generator_output {
    output_kind kind;
    int failure;      // the errno that finding OUTPUT met, or 0
    bool is_input;    // OUTPUT is the file INPUT reads
    int descriptor;   // where the text is written, once known
    bool exists;      // OUTPUT_REPLACED: a file is there
    struct stat old;  // and its status
    int lock;         // that file, open and locked, or -1
    bool lock_readable;
    stop_hold hold;   // held while the temporary file exists
    std::array<char, PATH_MAX> name;   // OUTPUT's name in the run's directory
    std::array<char, PATH_MAX> link;   // a link's text, while the path is followed
    std::array<char, TEMPORARY_NAME_BYTES> temporary;
};

// Finds what path names, and takes its lock; input is INPUT's descriptor,
// open, not yet read.  Leaves the run in OUTPUT's directory.  The outcome,
// failure included, is left in output.
void find_generator_output(generator_output& output, const char* path, int input,
                           const standard_descriptors& standard);

// Puts text in place as OUTPUT, once INPUT has been read and closed: left
// alone when the old file holds it already, else written in place or to a
// temporary file renamed over the old one.  scratch is memory for the
// comparison.  False, with errno set, when it could not be written or put
// in place: no temporary file is left, and a replaced file is as it was.
bool put_generator_output(generator_output& output, std::string_view text, std::span<unsigned char> scratch);
