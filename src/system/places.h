#pragma once

#include <array>
#include <string_view>

#include "system/files.h"

// Places of files, as a path leads to them: following a path link by
// link, and what is done with a file at the place found.  Errors are
// system error codes (files.h), 0 for none.

// A file's place: a name in a directory.  On POSIX the directory is held
// open, so that the working directory never changes, and the name is one
// piece of a path; Windows names no directory by a descriptor, and there
// the name is a full path, the directory PLACE_WORKING_DIRECTORY.  The
// name may hold more than one piece where the system cannot hold a
// directory open that it may search but not read.  The system's own value
// (AT_FDCWD on POSIX), which differs between systems.
extern const int PLACE_WORKING_DIRECTORY;

struct file_place {
    int directory; // open, or PLACE_WORKING_DIRECTORY
    std::array<char, PATH_BYTES> name;
};

enum path_end {
    PATH_NEW,              // nothing there yet, in a directory that exists
    PATH_FILE,             // a file, which status describes
    PATH_DIRECTORY_NAME,   // a name only a directory can have ("dir/", ".", "..")
    PATH_OWN_DESCRIPTOR,   // a link that names a descriptor of the run, number
    PATH_OTHER_DESCRIPTOR, // a link that names another process's descriptor
};

struct followed_path {
    path_end end;
    int number;         // PATH_OWN_DESCRIPTOR: the descriptor
    file_status status; // PATH_FILE; PATH_OTHER_DESCRIPTOR: the file it names, or FILE_OTHER
};

// Follows path, link by link as the system does, to the place it leads
// to, place.directory then open (close_place gives it back).  The error
// when a piece cannot be found or there are too many links.
int follow_path(const char* path, file_place& place, followed_path& found);

void close_place(file_place& place);

// The status of the file at place, a symbolic link followed or not.
int place_status(const file_place& place, bool follow_link, file_status& status);

// Opens the file at place to take its lock: for reading, or for writing
// alone when reading is refused (readable then false); no link followed,
// no waiting for the open.  Where the lock needs no open file (Windows),
// it is taken first, waiting for another run's, so that a run waiting
// holds no handle of the file; lock_file then finds it taken.
opened_file open_to_lock(const file_place& place, bool& readable);

// Opens the file at place for writing as it is, neither created nor
// truncated; with append, every write goes to its end (where the system
// has no appending descriptors, as Windows, writes start at the start).
opened_file open_to_write(const file_place& place, bool append);

struct created_file {
    int descriptor;  // -1 when not created
    int error;       // why not, or 0
    bool name_taken; // ... because a file of the name is there
};

// Creates a new file at place, exclusively: none of the name may be there.
// It is readable and writable by the run alone.
created_file create_exclusive(const file_place& place);

// The place of name, a single piece, in the directory of place.
int place_beside(const file_place& place, std::string_view name, file_place& beside);

// Removes the file at place.
int remove_file(const file_place& place);

// Gives the file open at descriptor the owner, group and mode of old, as
// far as the run may, or the mode of a new file (old nullptr): before it
// replaces old, or takes a first file's place.  The set-ID bits are kept
// only with the owner or group they belong to.  Where the replacement
// itself keeps them (Windows), nothing to do.
int keep_mode(int descriptor, const file_status* old);

// Puts the file at replacement in the place of replaced, at once: replaced
// is then the new file, and a reader of the old file keeps it.  The lock
// of the old file (replaced_lock, or -1) is closed where the system needs
// it closed (a rename over an open file refused, a file moved aside to be
// removed), which then sets it to -1.
int replace_file(const file_place& replacement, const file_place& replaced, bool replaced_exists, int& replaced_lock);

struct moved_file {
    int error;       // why not moved, or 0
    bool name_taken; // ... because a file of the name is there now
};

// Moves the file at file to place only while no file is there: one that
// took the name meanwhile (another run's) stays as it is, and name_taken
// says so.  A first OUTPUT goes in this way, so that it never replaces a
// file that another run has created and locked since the name was free.
// Linux refuses in its rename (RENAME_NOREPLACE); where a file system
// cannot, and on plain POSIX, a second name is linked, which link never
// gives over an existing file, and the first is removed; Windows moves
// without MOVEFILE_REPLACE_EXISTING.
moved_file move_to_free_place(const file_place& file, const file_place& place);

// The POSIX layers' way of it: a second name linked, which link never
// gives over an existing file, and the first removed.
moved_file move_by_second_name(const file_place& file, const file_place& place);

// A POSIX layer's own steps of follow_path (place_files_posix.cpp follows
// the path, link by link, the same way on every POSIX system):
// enter_directory holds the directory of place.name's last piece open
// and leaves that piece, or the part the system cannot hold, in the name;
// look_at_piece says what the piece is in found: PATH_NEW, a descriptor
// of the run or of another process, or PATH_FILE with the status of the
// piece itself (a link not followed); take_link puts a link's text in
// place of the piece.
int enter_directory(file_place& place);
int look_at_piece(file_place& place, followed_path& found);
int take_link(file_place& place, const char* link, std::size_t link_length);

// The descriptor a piece of a directory of descriptors (/dev/fd, a
// process's directory of /proc) stands for; -1 when it is none.
int descriptor_number(const char* name);

// Whether replace_file's error means that another run was putting its own
// file in the place at the same moment: the place is then looked at again
// and the replacement tried again.  Never on POSIX, whose rename takes the
// place at once whatever is there; on Windows a rename onto a file that
// another run holds open, or in the gap where another's ReplaceFileW has
// moved the old file away and not yet moved its new one in, is refused.
bool replacement_met_another_run(int error);

// Opens path for reading, waiting as the system does (a FIFO for its
// writer).  A directory is refused.
opened_file open_for_reading(const char* path);
