#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "scanner/code_path.h"
#include "scanner/record_scanner.h"
#include "table/packed_table.h"
#include "table/record.h"
#include "vector_layer_check.h"

// The kernel of the vector method (record_scanner_kernel.h) over the
// emulated layer (vector_layer_emulated.h) at each width the real layers
// have: 256 bits, positions a lowest bit at a time, as AVX2 and Advanced
// SIMD; 512 bits, positions by compress, as AVX-512.  Each namespace has
// the kernel's read_ahead and count_line_ends, the diagnostic lines'
// append_record_fields (diagnostic_fields_kernel.h), and every operation
// of its layer (vector_layer_operations.h); the 512-bit one has the
// records' store_records (store_records_kernel.h) and the word operations
// too (vector_layer_word_operations.h), as AVX-512 does.
namespace emulated256 {
std::size_t read_ahead(record_scanner& scanner);
std::int64_t count_line_ends(const unsigned char* bytes, std::size_t count, bool after_cr);
char* append_record_fields(char* out, const record& r);
void apply_every_operation(const operation_inputs& in, operation_results& results);
} // namespace emulated256

namespace emulated512 {
std::size_t read_ahead(record_scanner& scanner);
std::int64_t count_line_ends(const unsigned char* bytes, std::size_t count, bool after_cr);
char* append_record_fields(char* out, const record& r);
std::uint64_t store_records(packed_table& table, const record* records, std::size_t count);
void apply_every_operation(const operation_inputs& in, operation_results& results);
void apply_every_word_operation(const operation_inputs& in, operation_results& results);
} // namespace emulated512

// A way the tests read records: a code path of the build, or the kernel
// over an emulated layer (on the scalar path's start).
struct scan_way {
    const char* name;
    code_path path;
    read_ahead_function emulated;
    line_ends_function emulated_line_ends;
};

// Every path of the build, then the two emulated layers.
inline constexpr auto EVERY_SCAN_WAY = [] {
    std::array<scan_way, BUILD_CODE_PATHS.size() + 2> ways{};
    std::size_t count = 0;
    for (const code_path path : BUILD_CODE_PATHS)
        ways[count++] = {code_path_name(path), path, nullptr, nullptr};
    ways[count++] = {"emulated256", PATH_SCALAR, emulated256::read_ahead, emulated256::count_line_ends};
    ways[count++] = {"emulated512", PATH_SCALAR, emulated512::read_ahead, emulated512::count_line_ends};
    return ways;
}();

// Whether the way reads on this processor: an emulated layer everywhere.
inline bool scan_way_supported(const scan_way& way)
{
    return way.emulated != nullptr || code_path_supported(way.path);
}

// record_scanner_start on the way.
inline void scanner_start_on(record_scanner& scanner, int input, const scan_way& way)
{
    record_scanner_start(scanner, input, way.path);
    if (way.emulated != nullptr) {
        scanner.read_ahead = way.emulated;
        scanner.count_line_ends = way.emulated_line_ends;
    }
}

// A way the tests run one piece of vector code beside the scanner's (the
// lines' fields, the stores): a code path of the build, on which the
// program takes its own piece, or the piece over an emulated layer (on the
// scalar path).
template <typename function>
struct code_way {
    const char* name;
    code_path path;
    function emulated;
};

template <typename function>
void PrintTo(const code_way<function>& way, std::ostream* out)
{
    *out << way.name;
}

// Every path of the build, then the given ways over emulated layers.
template <typename function>
std::vector<code_way<function>> every_code_way(std::initializer_list<code_way<function>> emulated)
{
    std::vector<code_way<function>> ways;
    for (const code_path path : BUILD_CODE_PATHS)
        ways.push_back({code_path_name(path), path, nullptr});
    ways.insert(ways.end(), emulated);
    return ways;
}
