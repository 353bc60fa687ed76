#pragma once

#include <cstdint>

// Bits for a name no other run is likely to take (a name taken is tried
// again): random where the system has them at once, else from the time
// and the process, which differ enough.
std::uint64_t random_bits();
