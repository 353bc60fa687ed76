#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ground/record.h"

// The record scanner: reads the numbers of the input four at a time, as
// records (ground/record.h).
//
// The input is signed decimal integers separated by runs of white space
// (space, \t, \n, \v, \f, \r).  A number is an optional sign and one or more
// decimal digits whose value fits 32 bits; leading zeros are allowed and
// never change the base.  A sign directly after a number begins the next
// one, so "3-5" is 3 and -5.  Line breaks carry no meaning to the grouping.
// Anything else stops the scan with a fault that names its line and
// column: a line ends at a line feed, at a carriage return, or at the pair
// CR LF, and a column counts bytes from 1, a tab as one, as compilers
// count them.  A UTF-8 byte order mark at the very start is skipped, and
// is no column of the first line; UTF-16 text (a start of FF FE or FE FF)
// is refused before anything is read from it.

enum scan_status {
    SCAN_RECORD, // a complete group of four numbers was read
    SCAN_END,    // the input ended before the first number of a group
    SCAN_FAULT,  // the input is broken here; the scanner stays at the fault
};

enum scan_fault {
    FAULT_NONE,
    FAULT_UNEXPECTED_BYTE,    // a byte that can begin no number where one is due
    FAULT_SIGN_WITHOUT_DIGIT, // a sign not followed by a digit
    FAULT_OUT_OF_RANGE,       // a value outside -2147483648..2147483647
    FAULT_INCOMPLETE_RECORD,  // the input ended after one to three numbers
    FAULT_READ_ERROR,         // reading the input failed
    FAULT_UTF16_TEXT,         // the input starts with a UTF-16 byte order mark
};

// The buffer's size: bytes read from the input at a time, once it has
// proved long.
inline constexpr std::size_t SCAN_BUFFER_BYTES = std::size_t{1} << 17;

// The buffer is filled only up to its first SCAN_START_FILL_BYTES while the
// input has given fewer than SCAN_START_INPUT_BYTES.  The first touch of
// each page of memory costs a page fault, and a read into pages already
// touched costs less than the faults of the pages it would fill: an input
// of a whole table is read through the first pages of the buffer, more
// reads but far fewer faults, and a longer input soon fills the whole
// buffer at each read.
inline constexpr std::size_t SCAN_START_FILL_BYTES = std::size_t{1} << 14;
inline constexpr std::uint64_t SCAN_START_INPUT_BYTES = std::uint64_t{1} << 18;

// Zero bytes kept after the data, so that the digit parser may load a sign
// and two eight-byte words from any position inside the data without a
// bounds check.
inline constexpr std::size_t SCAN_SLACK_BYTES = 32;

// Which code reads the records.  The scalar path runs on every processor
// and reads every input.  A vector path (the method of
// vector/scanner_kernel.h, built per instruction set and handed to the
// scanner at its start) reads ahead the runs of whole records of short
// numbers that lie inside the buffer, 64 bytes at a time, and leaves
// everything else to the scalar path: the buffer's edges, faults, values
// out of range, runs of more than ten digits.  Every path gives the same
// result on every input.

// Records read at a time: the vector path reads ahead up to this many, and
// the scalar path gathers as many.  The vector path is tried again after
// SCALAR_RECORDS_BETWEEN_TRIES scalar records when it found nothing to read.
inline constexpr std::size_t SCAN_BATCH_RECORDS = 64;
static_assert(SCAN_BATCH_RECORDS <= RECORD_BATCH_LIMIT, "the stores take a whole batch at once");
inline constexpr int SCALAR_RECORDS_BETWEEN_TRIES = 16;

struct record_scanner;

// A vector path's functions, the scanner's part of it (vector/code_path.h).
// read_ahead reads ahead up to SCAN_BATCH_RECORDS whole records that
// begin at the scanner's position into its batch, with their places;
// moves the position past the last of them and returns how many.  It
// returns 0, touching nothing else, where the text ahead is anything but
// well-formed short numbers inside the buffer's data: the scalar path
// reads that.  count_line_ends counts the line ends of bytes[0, count) as
// the scalar path does, after_cr telling whether a CR came just before;
// it may load whole vectors up to SCAN_SLACK_BYTES + SCAN_LOAD_ROOM_BYTES
// past the data's end.  Both none: the scalar path.
using read_ahead_function = std::size_t (*)(record_scanner& scanner);
using line_ends_function = std::int64_t (*)(const unsigned char* bytes, std::size_t count, bool after_cr);

struct scanner_path {
    read_ahead_function read_ahead;
    line_ends_function count_line_ends;
};

// The offset of a fault that points at no byte: a failed read,
// UTF-16 text.
inline constexpr std::uint64_t NO_FAULT_OFFSET = UINT64_MAX;

// Bytes after the slack that a vector path may load and never use.
inline constexpr std::size_t SCAN_LOAD_ROOM_BYTES = 64;

// What stopped the scan, once read_batch has returned SCAN_FAULT: a value
// of its own, so that no caller reads the scanner's state.
struct input_fault {
    scan_fault kind; // FAULT_NONE while the scan has not stopped at one
    std::int64_t line;        // where the offending text begins
    std::int64_t column;      // ... and its column, 1 for UTF-16 text
    std::uint64_t offset; // ... as an offset in the input; NO_FAULT_OFFSET for none
    unsigned char byte;       // the byte at offset: the byte or sign not expected, the number's or record's first
    int numbers;              // numbers of an incomplete last group
    int read_error;           // FAULT_READ_ERROR: the system error
};

inline constexpr input_fault NO_INPUT_FAULT = {FAULT_NONE, 0, 0, NO_FAULT_OFFSET, 0, 0, 0};

// Where the scanner stands: everything but its memory, zero at the start
// but for the input and the path, in one value-initialisation.  (No member
// has an initializer of its own, so that a program may lend the scanner's
// memory to other data once the input is read.)  record_scanner.cpp alone
// writes it, but for position and end, which a vector path's read_ahead
// moves on.  Outside the scanner, its interface is: position, end and
// input_bytes, where the reading stands, and path, the functions it reads
// with (a test may wrap them).
struct scanner_state {
    int input;            // the descriptor read
    std::size_t position;  // next unread byte of buffer
    std::size_t end;       // buffer[0, end) holds data, zeros follow
    bool input_ended;  // no more bytes will come from input
    bool read_failed;  // ... because reading failed
    int read_error;        // ... and the system error it failed with
    std::uint64_t input_bytes; // bytes that came from input so far

    // Lines are counted only when a fault or a caller needs one: the line
    // ends of the bytes already dropped from the buffer, plus those ahead
    // of the place.
    std::int64_t lines_dropped;
    bool dropped_cr;        // the last byte dropped was a CR: an LF first in buffer ends no line
    std::size_t group_start;    // where the group being read carefully began
    std::int64_t group_line;    // its line, once its start has been dropped; 0 before
    std::int64_t group_column;  // ... and its column then
    std::uint64_t group_offset; // ... its offset in the input
    unsigned char group_byte;   // ... and its first byte
    // Columns are counted back from the byte asked on to the line end
    // before it; where the buffer holds none, from where the line holding
    // buffer[0] began, an offset in the input (past a byte order mark on
    // the first line).  A refill keeps it; nothing else counts columns.
    std::uint64_t held_line_start;
    // The lines counted for record_line: counted_ends line ends come before
    // buffer[counted_to] in the input.
    std::size_t counted_to;
    std::int64_t counted_ends;

    input_fault fault; // what stopped the scan; kind FAULT_NONE before

    // The vector path's functions, none on the scalar path.
    scanner_path path;
    int scalar_records_left; // before the vector path is tried again
};

struct record_scanner {
    scanner_state state;
    // The records of the last read_batch, and for each a byte of its
    // first number in the buffer (or, where a refill dropped it,
    // group_line): where record_line counts to.  A vector path's
    // read_ahead fills them.
    std::array<record, SCAN_BATCH_RECORDS> batch;
    std::array<std::uint32_t, SCAN_BATCH_RECORDS> record_places;

    std::array<unsigned char, SCAN_BUFFER_BYTES + SCAN_SLACK_BYTES + SCAN_LOAD_ROOM_BYTES> buffer;
};

// Fills the buffer for the first time and looks at how the input starts.
// input is a descriptor, read from where it stands and left open.  Reads
// with the given vector path's functions, which the processor must run,
// or on the scalar path where they are none.
void record_scanner_start(record_scanner& scanner, int input, scanner_path path);

// Reads the next group of four numbers into current, on the scalar path:
// the reference that read_batch and the tests build on.  Returns
// SCAN_RECORD, SCAN_END, or SCAN_FAULT (and again at every later call).
// Its place, for record_line and record_column, is that of index 0.
scan_status read_record(record_scanner& scanner, record& current);

// Reads the next records, as many as come at once (1 to
// SCAN_BATCH_RECORDS), and sets records to the first of them; they stay
// valid until the next call.  Returns SCAN_RECORD with count at least 1;
// SCAN_END or SCAN_FAULT once every record before the end or the fault has
// been handed out, records and count then left as they were; after a
// fault every later call returns SCAN_FAULT again.  Every valid input of
// the format reads as the standard "%d\t%d\t%d\t%d" scan reads it, a
// record at a time.
scan_status read_batch(record_scanner& scanner, const record*& records, std::size_t& count);

// The line of the first number of records[index] of the last read_batch.
// The line ends are counted from the place last asked on (from the
// buffer's start if that lies after it), so asking for records in their
// order costs one pass over the input at most; a caller that asks for
// none pays nothing.
std::int64_t record_line(record_scanner& scanner, std::size_t index);

// The column of the first byte (the sign, or the first digit) of the
// first number of records[index] of the last read_batch.  Counted back
// from that number to the line end before it: a caller that asks for none
// pays nothing.
std::int64_t record_column(const record_scanner& scanner, std::size_t index);

input_fault scanner_fault(const record_scanner& scanner);

// The line of fault as far as the buffer still holds it, to be shown:
// text[0, length), with the byte at fault at text[at].  The line may have
// begun before the bytes held (from_line_start false: a line longer than
// the buffer, or a refill just before the fault) or go on after them
// (to_line_end false).  False, and nothing set, where the fault points at
// no byte or the buffer no longer holds it (the first number of an
// incomplete record, or a number out of range, that began before a
// refill).  A program that can read the input again at the fault's offset
// (a regular file) reads the line from there instead.
struct held_line {
    const unsigned char* text;
    std::size_t length;
    std::size_t at;
    bool from_line_start;
    bool to_line_end;
};
bool fault_held_line(const record_scanner& scanner, const input_fault& fault, held_line& line);

// The held line of fault as fault_held_line gives it, read on from the
// input where it goes on past the data held: a byte at a time, up to a
// line end, the end of the input or bytes_after + 1 bytes past the byte at
// fault, so that a line cut by the end of a read is shown as far as a
// window of bytes_after bytes after the byte goes, and is known to go on
// only where it does.  The bytes land after the data; the scan is over,
// and the input is read no further.
bool fault_line_read_on(record_scanner& scanner, const input_fault& fault, std::size_t bytes_after, held_line& line);
