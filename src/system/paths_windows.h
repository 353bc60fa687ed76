#pragma once

#include <windows.h>

#include <array>
#include <cstddef>

// What the Windows files of the system module share: paths between the
// programs' UTF-8 and the system's UTF-16, and the C runtime's descriptors
// over the system's handles.  Built for Windows only.

// The longest path the system takes, with the \\?\ prefix and the final
// zero.
inline constexpr std::size_t WIDE_PATH_UNITS = 32768;

using wide_path = std::array<wchar_t, WIDE_PATH_UNITS>;

// Text of the system (UTF-16, lone surrogates and all) in the programs'
// 8-bit form and back: UTF-8, where a lone surrogate keeps its own
// three-byte form so that every name of a file comes back unchanged.
// Each returns the length written, its final zero not counted, or
// WIDE_TEXT_TOO_LONG when the text and its zero do not fit capacity.
inline constexpr std::size_t WIDE_TEXT_TOO_LONG = static_cast<std::size_t>(-1);
std::size_t wide_to_utf8(const wchar_t* text, char* out, std::size_t capacity);
std::size_t utf8_to_wide(const char* text, wchar_t* out, std::size_t capacity);

// path as the system's calls take it: a path too long for the old limit of
// MAX_PATH is made absolute and given the \\?\ prefix, which lifts the
// limit.  0, or the system error.
int system_path(const char* path, wide_path& out);

// A descriptor of the C runtime for handle, which it then owns; the handle
// is closed, and -1 returned, when none can be had.
int descriptor_of(HANDLE handle, int flags);

// The handle of descriptor, INVALID_HANDLE_VALUE when it has none.
HANDLE handle_of(int descriptor);

struct file_identity;

// The lock that two runs on one file take: a named mutex of the file's
// identity (volume serial number and file index), shared by every session,
// so that a run waiting for it holds no handle of the file: Windows refuses
// a rename over a file that any process holds open.  The mutex is taken
// with take_identity_lock, then bound to the descriptor that stands for the
// lock (bind_lock); closing that descriptor gives the lock back, as does the
// end of the process.  take_identity_lock returns the mutex, owned, or
// nullptr with error: ERROR_LOCK_VIOLATION when another run holds it and
// wait is false, or the system error.  bind_lock gives the lock back at
// once, and returns false, when the run holds too many.
HANDLE take_identity_lock(const file_identity& identity, bool wait, int& error);
bool bind_lock(int descriptor, HANDLE lock);
// The lock bound to descriptor, unbound from it, or nullptr: its owner
// gives it back with give_back_lock, once it is done with the file.
HANDLE unbind_lock(int descriptor);
void give_back_lock(HANDLE lock);

// The mutex a run holds while it replaces a file in a directory (of the
// directory's identity), given back with give_back_lock.  ReplaceFileW
// moves the old file aside before it moves the new one in: a run that
// finds the name empty meanwhile looks again under this mutex, so that it
// does not take a file that is being replaced for one removed, and go on
// without its lock.  Nothing is waited for while it is held.  nullptr when
// the system gives none.
HANDLE take_replacement_lock(const file_identity& directory);
