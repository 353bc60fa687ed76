/*
 * Mixes the performance counter with the process id, so processes reading equal counts still
 * differ.
 */
#include "system/random.h"

#include <windows.h>

std::uint64_t random_bits()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart) * 0x9e3779b97f4a7c15U ^
           static_cast<std::uint64_t>(GetCurrentProcessId()) << 32;
}
