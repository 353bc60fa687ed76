#include "system/converter_files.h"

#include <fcntl.h>

#include "system/paths_windows.h"

// On Windows out_x.txt can only be a regular file: there are no FIFOs or
// devices by such a name.  Its two descriptors are two handles of one
// open file, which share the lock (paths_windows.h) and the file pointer.

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a regular file of the working directory for update; disposition
// says whether it may be created.  -1 when it cannot be opened or is not
// a regular file (a directory is refused by the open).
int open_for_update(const char* name, DWORD disposition)
{
    wide_path path;
    if (system_path(name, path) != 0)
        return -1;
    const HANDLE handle =
        CreateFileW(path.data(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return -1;
    }
    return descriptor_of(handle, _O_RDWR);
}

} // namespace

converter_input open_input()
{
    converter_input input{};
    // For update, though only ever read: a read-only file is refused.
    input.descriptor = open_for_update(CONVERTER_INPUT_NAME, OPEN_EXISTING);
    file_status status;
    // The read-only attribute refuses the open on Windows; checked all the
    // same where the system lets a privileged user by (Wine run as root).
    if (input.descriptor >= 0 && (descriptor_status(input.descriptor, status) != 0 || status.kind != FILE_REGULAR ||
                                  (status.mode & 0222) == 0)) {
        close_descriptor(input.descriptor);
        input.descriptor = -1;
    }
    if (input.descriptor >= 0)
        input.identity = status.identity;
    return input;
}

converter_output open_output(const converter_input& input)
{
    converter_output output{};
    output.descriptor = -1;
    output.kept = -1;
    // Not emptied by the open: out_x.txt may turn out to be the input (a
    // hard link, a symbolic link), which then stays as it is.  An
    // out_x.txt created here is not the input.
    const int descriptor = open_for_update(CONVERTER_OUTPUT_NAME, OPEN_ALWAYS);
    if (descriptor < 0)
        return output;
    file_status status;
    HANDLE kept = nullptr;
    if (descriptor_status(descriptor, status) != 0 || status.kind != FILE_REGULAR ||
        same_file(status.identity, input.identity) ||
        !DuplicateHandle(GetCurrentProcess(), handle_of(descriptor), GetCurrentProcess(), &kept, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        close_descriptor(descriptor);
        return output;
    }
    output.kept = descriptor_of(kept, _O_RDWR);
    if (output.kept < 0) {
        close_descriptor(descriptor);
        return output;
    }
    // Only another run holds this lock, until it has closed its table.  A
    // file system without locks still gets its table.
    output.must_wait = lock_against_other_runs(kept, false) == ERROR_LOCK_VIOLATION;
    output.regular = true;
    output.descriptor = descriptor;
    return output;
}

bool empty_output(converter_output& output)
{
    if (output.must_wait)
        lock_against_other_runs(handle_of(output.kept), true);
    output.must_wait = false;
    // The old table goes before the first record is read: a run stopped
    // from here on leaves an empty file, never a stale table that looks
    // good.
    if (empty_file(output.kept) != 0) {
        close_descriptor(output.descriptor);
        close_descriptor(output.kept);
        output.descriptor = -1;
        output.kept = -1;
        return false;
    }
    return true;
}
