#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "record_scanner.h"

// The vector paths of the record scanner, for record_scanner.cpp alone:
// the one method of record_scanner_kernel.h, built for AVX2 by
// record_scanner_avx2.cpp (x86-64 builds) and for Advanced SIMD by
// record_scanner_neon.cpp (AArch64 builds).  Call a path's functions only
// where code_path_supported says it runs.

// Each path's functions are in the namespace of its instruction set.
//
// count_line_ends: the line ends in bytes[0, count), as count_line_ends in
// record_scanner.cpp counts them: every CR, and every LF that no CR comes
// right before (after_cr: the byte before bytes[0] was a CR).  Reads up to
// 31 bytes past count, which must lie in the same array (the buffer's
// slack ensures it).
//
// read_records: reads ahead up to SCAN_BATCH_RECORDS whole records that
// begin at the scanner's position, into records; moves the position past
// the last of them and returns how many.  Returns 0, touching nothing,
// where the text ahead is anything but well-formed short numbers inside
// the buffer's data: the scalar path reads that.

namespace avx2 {
std::int64_t count_line_ends(const unsigned char* bytes, std::size_t count, bool after_cr);
std::size_t read_records(record_scanner& scanner, std::array<record, SCAN_BATCH_RECORDS>& records);
} // namespace avx2

namespace neon {
std::int64_t count_line_ends(const unsigned char* bytes, std::size_t count, bool after_cr);
std::size_t read_records(record_scanner& scanner, std::array<record, SCAN_BATCH_RECORDS>& records);
} // namespace neon
