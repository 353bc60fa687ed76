#include "system/locks.h"

#include <array>
#include <cwchar>

#include "system/files.h"
#include "system/paths_windows.h"

// The lock is a mutex named after the file's identity, not a byte range
// of the file (LockFileEx): a byte range is held by an open handle, and a
// run waiting for it would hold the file open, which keeps another run
// from renaming its table over the file on a path beyond MAX_PATH.  A
// mutex goes with its owner's end, as a lock with its last handle, and
// shows a run that takes it after an owner that ended without giving it
// back (WAIT_ABANDONED) that it is free.

namespace {

struct lock_binding {
    int descriptor; // -1: a free entry
    HANDLE lock;
};

// A run holds one lock at a time (the converter's out_x.txt, the
// generator's OUTPUT); the room is for a caller that holds a few.
constexpr std::size_t MOST_BOUND_LOCKS = 8;
std::array<lock_binding, MOST_BOUND_LOCKS> bound_locks = [] {
    std::array<lock_binding, MOST_BOUND_LOCKS> bindings{};
    for (lock_binding& binding : bindings)
        binding = {-1, nullptr};
    return bindings;
}();

lock_binding* binding_of(int descriptor)
{
    for (lock_binding& binding : bound_locks)
        if (binding.descriptor == descriptor)
            return &binding;
    return nullptr;
}

// Any user's run may take the mutex that another user's run created: a
// security descriptor whose DACL is present but null lets every user open
// it.  Made by hand, as InitializeSecurityDescriptor would, which lives in
// a DLL beyond the ones every program has (ADVAPI32).  kind tells a file's
// lock from a directory's replacements.
HANDLE open_mutex(const wchar_t* kind, const file_identity& identity)
{
    std::array<wchar_t, 80> name;
    std::swprintf(name.data(), name.size(), L"Global\\tableau2c-%ls-%016llx-%016llx", kind,
                  static_cast<unsigned long long>(identity.device), static_cast<unsigned long long>(identity.number));
    SECURITY_DESCRIPTOR everyone{};
    everyone.Revision = SECURITY_DESCRIPTOR_REVISION;
    everyone.Control = SE_DACL_PRESENT;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &everyone, FALSE};
    return CreateMutexW(&attributes, FALSE, name.data());
}

} // namespace

HANDLE take_identity_lock(const file_identity& identity, bool wait, int& error)
{
    const HANDLE lock = open_mutex(L"lock", identity);
    if (lock == nullptr) {
        error = static_cast<int>(GetLastError());
        return nullptr;
    }
    const DWORD waited = WaitForSingleObject(lock, wait ? INFINITE : 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        error = 0;
        return lock;
    }
    error = waited == WAIT_TIMEOUT ? ERROR_LOCK_VIOLATION : static_cast<int>(GetLastError());
    CloseHandle(lock);
    return nullptr;
}

HANDLE take_replacement_lock(const file_identity& directory)
{
    const HANDLE lock = open_mutex(L"replacing", directory);
    if (lock == nullptr)
        return nullptr;
    const DWORD waited = WaitForSingleObject(lock, INFINITE);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        return lock;
    CloseHandle(lock);
    return nullptr;
}

bool bind_lock(int descriptor, HANDLE lock)
{
    if (lock_binding* free_entry = binding_of(-1); free_entry != nullptr) {
        *free_entry = {descriptor, lock};
        return true;
    }
    // No room: no lock then, rather than one never given back.
    give_back_lock(lock);
    return false;
}

HANDLE unbind_lock(int descriptor)
{
    lock_binding* binding = descriptor >= 0 ? binding_of(descriptor) : nullptr;
    if (binding == nullptr)
        return nullptr;
    const HANDLE lock = binding->lock;
    *binding = {-1, nullptr};
    return lock;
}

void give_back_lock(HANDLE lock)
{
    if (lock == nullptr)
        return;
    ReleaseMutex(lock);
    CloseHandle(lock);
}

lock_outcome lock_file(int descriptor, bool wait)
{
    // Taken already, before the file was opened (open_to_lock).
    if (binding_of(descriptor) != nullptr)
        return LOCK_TAKEN;
    file_status status;
    if (descriptor_status(descriptor, status) != 0 || status.kind != FILE_REGULAR)
        return LOCK_FAILED;
    int error = 0;
    const HANDLE lock = take_identity_lock(status.identity, wait, error);
    if (lock == nullptr)
        return error == ERROR_LOCK_VIOLATION ? LOCK_HELD_ELSEWHERE : LOCK_FAILED;
    return bind_lock(descriptor, lock) ? LOCK_TAKEN : LOCK_FAILED;
}
