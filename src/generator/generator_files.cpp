#include "generator/generator_files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "conversion/locked_name.h"
#include "system/locks.h"
#include "system/random.h"
#include "system/stop_signals.h"

// How the promises are kept, on every system:
// - OUTPUT is found before INPUT is read, its path followed to the place it
//   leads to (places.h); the working directory never changes.
// - A link that names a descriptor (Linux's /proc): one of the run's own is
//   written in place as "-" writes standard output; another process's is
//   opened through the link and appended to.
// - An existing regular OUTPUT stays open and locked from before INPUT is
//   read until the new table is in place.  The open file is what the table
//   is compared with; the comparison comes before any temporary file.

namespace {

// Hidden, and short so that any name the directory takes leaves room.
constexpr std::string_view TEMPORARY_PREFIX = ".tableau2c-generate.";
constexpr std::size_t RANDOM_CHARACTERS = 6;

// As many names as mkstemp tries before it gives up.
constexpr int TEMPORARY_TRIES = 100;

// How many times the table is put again after the system refused it
// because another run was putting its own there (Windows): each refusal
// means that run has put its table, and this one waits for its lock, so
// a few suffice for any crowd of runs started together.
constexpr int REPLACE_TRIES = 64;

bool is_standard(const char* path)
{
    return std::strcmp(path, "-") == 0;
}

// Whether the descriptor holds the regular file INPUT reads, as the files
// named "-" are checked: a terminal may well be both.
bool descriptor_is_input(int descriptor, int input)
{
    file_status status, input_status;
    return descriptor_status(descriptor, status) == 0 && descriptor_status(input, input_status) == 0 &&
           status.kind == FILE_REGULAR && same_file(status.identity, input_status.identity);
}

bool identity_is_input(const file_status& status, int input)
{
    file_status input_status;
    return descriptor_status(input, input_status) == 0 && same_file(status.identity, input_status.identity);
}

// What a followed OUTPUT is to the run.  The error of a descriptor the run
// may not write through.
int take_found_output(generator_output& output, const followed_path& found, int input,
                      const standard_descriptors& standard)
{
    switch (found.end) {
    case PATH_NEW:
        output.kind = OUTPUT_REPLACED;
        return 0;
    case PATH_DIRECTORY_NAME:
        // Refused by its open.
        output.kind = OUTPUT_IN_PLACE;
        return 0;
    case PATH_FILE:
        output.old = found.status;
        output.is_input = identity_is_input(found.status, input);
        output.kind = found.status.kind == FILE_REGULAR ? OUTPUT_REPLACED : OUTPUT_IN_PLACE;
        output.exists = true;
        return 0;
    case PATH_OTHER_DESCRIPTOR:
        output.kind = OUTPUT_OTHER_DESCRIPTOR;
        output.is_input = found.status.kind == FILE_REGULAR && identity_is_input(found.status, input);
        return 0;
    case PATH_OWN_DESCRIPTOR:
        break;
    }
    output.kind = OUTPUT_OWN_DESCRIPTOR;
    output.descriptor = found.number;
    // A closed standard descriptor holds a stand-in; INPUT's was not open
    // when the run started.
    if (found.number <= STANDARD_ERROR && !standard.open[static_cast<std::size_t>(found.number)])
        return CLOSED_DESCRIPTOR_ERROR;
    if (found.number == input && input != STANDARD_INPUT)
        return MISSING_FILE_ERROR;
    output.is_input = descriptor_is_input(found.number, input);
    return 0;
}

// Opens and locks the regular file at output.place, waiting for a run that
// holds it, until the file locked is the one the name holds: a run that
// had it has put a new one in its place.  A file the run cannot open is not
// locked.
void lock_old_file(generator_output& output)
{
    for (;;) {
        output.lock = open_to_lock(output.place, output.lock_readable).descriptor;
        if (output.lock < 0)
            return;
        lock_file(output.lock, true);
        const int named_error = place_status(output.place, false, output.old);
        const locked_name name = name_after_lock(output.lock, named_error, output.old);
        if (name == NAME_LEADS_TO_LOCKED_FILE)
            return;
        close_descriptor(output.lock);
        output.lock = -1;
        if (name == NAME_GONE) {
            output.exists = false;
            return;
        }
        if (output.old.kind != FILE_REGULAR)
            return;
    }
}

// Whether the locked old file holds exactly text.  Any doubt (a file that
// could not be read) counts as a difference: the file is then replaced,
// which is always safe.
bool old_file_holds(const generator_output& output, std::string_view text, std::span<unsigned char> scratch)
{
    file_status status;
    if (output.lock < 0 || !output.lock_readable || descriptor_status(output.lock, status) != 0 ||
        status.size != text.size())
        return false;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t count = std::min(scratch.size(), text.size() - offset);
        if (read_at(output.lock, scratch.data(), count, offset).count != count ||
            std::memcmp(scratch.data(), text.data() + offset, count) != 0)
            return false;
        offset += count;
    }
    // Nothing beyond: a file that grew since its status was taken differs.
    const read_result beyond = read_at(output.lock, scratch.data(), 1, text.size());
    return beyond.count == 0 && beyond.error == 0;
}

// The temporary file's place for a try: the prefix and six random letters
// and digits, beside OUTPUT.
int temporary_place(generator_output& output, int attempt)
{
    constexpr std::string_view LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::array<char, TEMPORARY_PREFIX.size() + RANDOM_CHARACTERS> name;
    std::uint64_t bits = random_bits() + static_cast<std::uint64_t>(attempt) * 0x9e3779b97f4a7c15U;
    char* out = std::copy(TEMPORARY_PREFIX.begin(), TEMPORARY_PREFIX.end(), name.data());
    for (std::size_t i = 0; i < RANDOM_CHARACTERS; ++i, bits /= LETTERS.size())
        *out++ = LETTERS[bits % LETTERS.size()];
    return place_beside(output.place, {name.data(), name.size()}, output.temporary);
}

// Creates the temporary file beside OUTPUT, readable and writable by the
// run alone until it is whole.  The error when it cannot.
int create_temporary(generator_output& output)
{
    int failure = 0;
    for (int attempt = 0; attempt < TEMPORARY_TRIES; ++attempt) {
        if (const int error = temporary_place(output, attempt); error != 0)
            return error;
        const created_file created = create_exclusive(output.temporary);
        output.descriptor = created.descriptor;
        failure = created.error;
        if (!created.name_taken)
            break;
    }
    return failure;
}

// Locks what the name holds now, as a run that comes later does: a run
// that put its own file there meanwhile, or a hand that removed or
// replaced the old one.  A name gone leaves the output new.
void lock_named_file(generator_output& output)
{
    if (output.lock >= 0)
        close_descriptor(output.lock);
    output.lock = -1;
    output.exists = place_status(output.place, false, output.old) == 0;
    if (output.exists && output.old.kind == FILE_REGULAR)
        lock_old_file(output);
}

// Whether the name still leads to the file the run has locked: it was
// checked when the lock was taken, but a hand may have removed or replaced
// that file since, while INPUT was read.
bool name_leads_to_lock(const generator_output& output)
{
    file_status named;
    const int named_error = place_status(output.place, false, named);
    return name_after_lock(output.lock, named_error, named) == NAME_LEADS_TO_LOCKED_FILE;
}

// After a wait for another run's lock: a stop signal that came meanwhile
// ends the run with nothing put in place.
void end_if_stopped(const generator_output& output, const stop_hold& hold)
{
    if (const int stop = held_stop_signal(hold); stop != 0) {
        remove_file(output.temporary);
        end_by_stop_signal(hold, stop);
    }
}

// Puts the whole temporary file under OUTPUT's name, as every run that
// puts a file there does: what the name holds is locked first, and the
// name checked to lead there still; a new OUTPUT moves in only while the
// name is free.  A file that took the name meanwhile is another run's: it
// is locked, waited for as any other, and replaced after that run, whose
// table was then in place when it released its lock.
int put_in_place(generator_output& output, const stop_hold& hold)
{
    int failure = 0;
    for (int tries = 0;;) {
        bool met_another_run = false;
        if (!output.exists) {
            const moved_file moved = move_to_free_place(output.temporary, output.place);
            failure = moved.error;
            met_another_run = moved.name_taken;
        } else if (output.lock < 0 || name_leads_to_lock(output)) {
            failure = replace_file(output.temporary, output.place, output.exists, output.lock);
            // Retrying, rather than a lock on something that stays in place
            // while OUTPUT is replaced: Windows locks no directory, and a
            // lock file would be left beside OUTPUT.
            met_another_run = failure != 0 && replacement_met_another_run(failure);
        } else {
            // Changed by hand since the lock: looked at again, not a try.
            lock_named_file(output);
            end_if_stopped(output, hold);
            continue;
        }
        // Each refusal means another run has put its table, and this one
        // waits for its lock: a few tries suffice for any crowd of runs.
        if (!met_another_run || ++tries > REPLACE_TRIES)
            return failure;
        const bool was_new = !output.exists;
        lock_named_file(output);
        end_if_stopped(output, hold);
        // The later writer keeps the mode of the file it replaces, as over
        // any existing OUTPUT; the temporary file had a new file's.
        if (was_new && output.exists) {
            const opened_file temporary = open_to_write(output.temporary, false);
            if (temporary.descriptor >= 0) {
                failure = keep_mode(temporary.descriptor, &output.old);
                if (const int closing = close_descriptor(temporary.descriptor); failure == 0)
                    failure = closing;
                if (failure != 0)
                    return failure;
            }
        }
    }
}

// Writes text to a new temporary file and puts it in OUTPUT's place, with
// the stop signals held while the temporary file exists.
int replace_output(generator_output& output, std::string_view text)
{
    // Held before the temporary file exists, so that no stop signal can
    // leave it behind.
    stop_hold hold;
    hold_stop_signals(hold);
    if (const int failure = create_temporary(output); failure != 0) {
        release_stop_signals(hold);
        return failure;
    }
    // The mode after the last write, which would clear set-ID bits.
    int failure = write_all(output.descriptor, text.data(), text.size());
    if (failure == 0)
        failure = keep_mode(output.descriptor, output.exists ? &output.old : nullptr);
    if (const int closing = close_descriptor(output.descriptor); failure == 0)
        failure = closing;
    // A stop signal that came meanwhile: nothing is put in place.  One that
    // comes once the replacement has begun ends the run with the table in
    // place.
    end_if_stopped(output, hold);
    if (failure == 0)
        failure = put_in_place(output, hold);
    if (failure != 0)
        remove_file(output.temporary);
    release_stop_signals(hold);
    return failure;
}

// Writes text to the descriptor and closes it: the error of the write, or
// else of the close.
int write_and_close(int descriptor, std::string_view text)
{
    const int failure = write_all(descriptor, text.data(), text.size());
    const int closing = close_descriptor(descriptor);
    return failure != 0 ? failure : closing;
}

} // namespace

opened_file open_generator_input(const char* path, const standard_descriptors& standard)
{
    if (!is_standard(path))
        return open_for_reading(path);
    if (!standard.open[STANDARD_INPUT])
        return {-1, CLOSED_DESCRIPTOR_ERROR};
    return {STANDARD_INPUT, 0};
}

bool standard_error_is_input(int input, const standard_descriptors& standard)
{
    file_status status, input_status;
    return standard.open[STANDARD_ERROR] && descriptor_status(STANDARD_ERROR, status) == 0 &&
           descriptor_status(input, input_status) == 0 && same_file(status.identity, input_status.identity) &&
           (status.kind == FILE_REGULAR || status.kind == FILE_FIFO || status.kind == FILE_BLOCK_DEVICE);
}

int find_generator_output(generator_output& output, const char* path, int input,
                          const standard_descriptors& standard)
{
    output.is_input = false;
    output.descriptor = -1;
    output.exists = false;
    output.lock = -1;
    output.lock_readable = false;
    output.place.directory = PLACE_WORKING_DIRECTORY;
    if (is_standard(path)) {
        output.kind = OUTPUT_OWN_DESCRIPTOR;
        output.descriptor = STANDARD_OUTPUT;
        if (!standard.open[STANDARD_OUTPUT])
            return CLOSED_DESCRIPTOR_ERROR;
        output.is_input = descriptor_is_input(STANDARD_OUTPUT, input);
        return 0;
    }
    followed_path found;
    int failure = follow_path(path, output.place, found);
    if (failure == 0)
        failure = take_found_output(output, found, input, standard);
    if (failure == 0 && output.kind == OUTPUT_REPLACED && output.exists && !output.is_input)
        lock_old_file(output);
    return failure;
}

int put_generator_output(generator_output& output, std::string_view text, std::span<unsigned char> scratch)
{
    int failure = 0;
    switch (output.kind) {
    case OUTPUT_OWN_DESCRIPTOR:
        // Standard output is closed by the caller, the other standard
        // descriptors stay for the messages.
        if (output.descriptor <= STANDARD_ERROR)
            return write_all(output.descriptor, text.data(), text.size());
        return write_and_close(output.descriptor, text);
    case OUTPUT_OTHER_DESCRIPTOR:
    case OUTPUT_IN_PLACE: {
        // Written in place: a device or a FIFO has no half-written state to
        // hide, and a directory is refused by the open.  Another process's
        // file is appended to, never written over.
        const opened_file opened = open_to_write(output.place, output.kind == OUTPUT_OTHER_DESCRIPTOR);
        failure = opened.descriptor < 0 ? opened.error : write_and_close(opened.descriptor, text);
        break;
    }
    case OUTPUT_REPLACED:
        failure = old_file_holds(output, text, scratch) ? 0 : replace_output(output, text);
        // The lock goes with the file, once the new one is in its place.
        if (output.lock >= 0)
            close_descriptor(output.lock);
        output.lock = -1;
        break;
    }
    close_place(output.place);
    return failure;
}
