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

// The lock that two runs on one file take: one byte far beyond any file's
// end, so that it keeps out only another run, never a reader or a writer
// of the file.  It goes with the file's last handle.  0 once taken,
// ERROR_LOCK_VIOLATION when another run holds it and wait is false, or the
// system error.
int lock_against_other_runs(HANDLE handle, bool wait);
