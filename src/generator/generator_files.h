#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "system/files.h"
#include "system/places.h"

// The files of tableau2c-generate INPUT OUTPUT: INPUT opened, what OUTPUT
// names found and locked before INPUT is read, and the table put in place
// as the man page tableau2c-generate(1) and the README's "Use from builds"
// promise, on every system alike over the system module's places
// (places.h).  Errors are system error codes (files.h), 0 for none.

// INPUT opened for reading; "-" is standard input, which must have been
// open at the start.  A directory is refused.
opened_file open_generator_input(const char* path, const standard_descriptors& standard);

// Whether standard error is INPUT itself, which a message would change: the
// same regular file, FIFO or block device (a terminal may be both).
bool standard_error_is_input(int input, const standard_descriptors& standard);

enum output_kind {
    OUTPUT_OWN_DESCRIPTOR,   // a descriptor of the run: "-", /dev/stdout, /proc/self/fd/N
    OUTPUT_OTHER_DESCRIPTOR, // another process's descriptor, opened through its link and appended to
    OUTPUT_IN_PLACE,         // not a regular file (a device, a FIFO): opened and written
    OUTPUT_REPLACED,         // a regular file or a new one: a temporary file renamed over it
};

struct generator_output {
    bool is_input; // OUTPUT is the file INPUT reads
    // What the put takes from the find.
    output_kind kind;
    int descriptor;   // where the text is written, once known
    bool exists;      // OUTPUT_REPLACED: a file is there
    file_status old;  // and its status
    int lock;         // that file, open and locked, or -1
    bool lock_readable;
    file_place place;     // where OUTPUT is
    file_place temporary; // the temporary file beside it
};

// Finds what path names and takes its lock; input is INPUT's descriptor,
// open, not yet read.  The working directory stays as it is.  Returns the
// error that finding OUTPUT met, or 0; what was found is in output.
int find_generator_output(generator_output& output, const char* path, int input,
                          const standard_descriptors& standard);

// Puts text in place as OUTPUT, once INPUT has been read and closed: left
// alone when the file there holds it already, else written in place or to
// a temporary file renamed over the old one, with the stop signals held
// while the temporary file exists.  scratch is memory for the comparison.
// On failure, no temporary file is left and a replaced file is as it was.
int put_generator_output(generator_output& output, std::string_view text, std::span<unsigned char> scratch);
