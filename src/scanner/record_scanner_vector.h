#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "scanner/record_scanner.h"

// The vector paths of the record scanner, for record_scanner.cpp alone:
// the one method of record_scanner_kernel.h, built for AVX2 by
// record_scanner_avx2.cpp and for AVX-512 by record_scanner_avx512.cpp
// (x86-64 builds) and for Advanced SIMD by record_scanner_neon.cpp
// (AArch64 builds).  Call a path's functions only where
// code_path_supported says it runs.

// Each path's read_ahead, in the namespace of its instruction set, reads
// ahead up to SCAN_BATCH_RECORDS whole records that begin at the scanner's
// position into its batch, with their places; moves the position past the
// last of them and returns how many.  Returns 0, touching nothing else,
// where the text ahead is anything but well-formed short numbers inside
// the buffer's data: the scalar path reads that.  Each path's
// count_line_ends counts as the scalar one does, loading whole vectors
// (up to SCAN_SLACK_BYTES + SCAN_LOAD_ROOM_BYTES past the data's end).

namespace avx2 {
std::size_t read_ahead(record_scanner& scanner);
std::int64_t count_line_ends(const unsigned char* bytes, std::size_t count, bool after_cr);
} // namespace avx2

namespace avx512 {
std::size_t read_ahead(record_scanner& scanner);
std::int64_t count_line_ends(const unsigned char* bytes, std::size_t count, bool after_cr);
} // namespace avx512

namespace neon {
std::size_t read_ahead(record_scanner& scanner);
std::int64_t count_line_ends(const unsigned char* bytes, std::size_t count, bool after_cr);
} // namespace neon
