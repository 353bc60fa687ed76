#pragma once

#include <cstddef>

// Writes count bytes to descriptor, as many calls as it takes: a write may
// take fewer bytes than it is given (a pipe, a signal) or be interrupted
// before it takes any.  Returns whether every byte was written.
bool write_all(int descriptor, const char* bytes, std::size_t count);
