#pragma once

#include <array>
#include <climits>
#include <span>

#include "stop_signals.h"

// The two files of tableau2c-generate INPUT OUTPUT and what keeps them
// safe:
//
// - INPUT is opened for reading only, so a read-only file in a read-only
//   tree works; a directory is refused.  "-" is standard input.
// - OUTPUT "-" is standard output.  Any other OUTPUT that is not a regular
//   file (/dev/null, a FIFO) is written in place.
// - A regular OUTPUT, or a new one, is written to a temporary file in its
//   directory and renamed over it once whole, so no reader ever sees half a
//   table and two runs at once each leave a whole one.  A symbolic link is
//   followed: its target is replaced and the link stays.  The new file
//   keeps the mode of the one it replaces; a first one gets 0666 less the
//   umask.  When the text is the one already there, the file is left alone
//   (same inode, same time), so that nothing that depends on it is rebuilt.
// - From the creation of the temporary file to its rename or removal, the
//   stop signals (stop_signals.h) are held; one that came meanwhile removes
//   the temporary file and then ends the run.
// - OUTPUT the same file as INPUT is refused.
// - No file of the run takes descriptor 0, 1 or 2, even when the run starts
//   with them closed (claim_standard_descriptors).

// Which standard descriptors were open at the start: a closed one is
// given /dev/null, so that no file of the run takes its number and no
// message ever lands in a file; writes meant for it must then fail.
struct standard_descriptors {
    std::array<bool, 3> open;
};

standard_descriptors claim_standard_descriptors();

// INPUT opened for reading.  Its descriptor, or -1 with errno set.
int open_generator_input(const char* path, const standard_descriptors& standard);

enum output_status {
    OUTPUT_OPEN,
    OUTPUT_FAILED,   // errno tells why
    OUTPUT_IS_INPUT, // OUTPUT names the file INPUT reads
};

struct generator_output {
    int descriptor;    // where the text is written
    bool replacing;    // a temporary file, renamed over target at the end
    stop_hold hold;    // held while replacing
    std::array<char, PATH_MAX> target;    // the regular file replaced, links followed
    std::array<char, PATH_MAX> temporary; // the temporary file beside it
};

// Opens OUTPUT for the text; input is INPUT's descriptor.
output_status open_generator_output(generator_output& output, const char* path, int input,
                                    const standard_descriptors& standard);

// Ends the output once the text has been written to its descriptor (written
// says whether all of it was): the temporary file is renamed into place, or
// removed when the text is the one already there; anything else is closed.
// Standard output is left open for the caller to close.  scratch is memory
// for the comparison of the two texts.  False, with errno set and no
// temporary file left, when the text could not be written or put in place.
bool finish_generator_output(generator_output& output, bool written, std::span<unsigned char> scratch);
