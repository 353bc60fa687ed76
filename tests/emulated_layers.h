#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "ground/record.h"
#include "scanner/record_scanner.h"
#include "table/packed_table.h"
#include "vector/code_path.h"
#include "messages/diagnostic_line.h"
#include "vector_layer_check.h"

// The kernels of the vector paths (src/vector/) over the emulated layer
// (vector_layer_emulated.h) at each width the real layers have: 256 bits,
// positions a lowest bit at a time, as AVX2 and Advanced SIMD; 512 bits,
// positions by compress, as AVX-512.  Each namespace has the kernels'
// read_ahead, count_line_ends and append_record_fields, and every
// operation of its layer (vector_layer_operations.h); the 512-bit one has
// the records' store_records (store_records_kernel.h) and the word
// operations too (vector_layer_word_operations.h), as AVX-512 does.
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

// A way the tests run the program's code: a code path of the build, with
// the operations the program takes on it, or the kernels over an emulated
// layer, which every processor runs.
struct code_way {
    const char* name;
    code_path path; // PATH_SCALAR for an emulated layer
    path_operations operations;
    bool emulated;
};

inline void PrintTo(const code_way& way, std::ostream* out)
{
    *out << way.name;
}

// Every path of the build, then the two emulated layers.
inline std::vector<code_way> every_code_way()
{
    std::vector<code_way> ways;
    for (const code_path path : BUILD_CODE_PATHS)
        ways.push_back({code_path_name(path), path, operations_of_path(path), false});
    ways.push_back({"emulated256",
                    PATH_SCALAR,
                    {{emulated256::read_ahead, emulated256::count_line_ends}, emulated256::append_record_fields, store_records},
                    true});
    ways.push_back({"emulated512",
                    PATH_SCALAR,
                    {{emulated512::read_ahead, emulated512::count_line_ends},
                     emulated512::append_record_fields,
                     emulated512::store_records},
                    true});
    return ways;
}

// Whether the way runs on this processor: an emulated layer everywhere.
inline bool code_way_supported(const code_way& way)
{
    return way.emulated || code_path_supported(way.path);
}

// Whether the way reads ahead, formats or stores with vector code.
inline bool is_vector_way(const code_way& way)
{
    return way.emulated || way.path != PATH_SCALAR;
}

// record_scanner_start on the way.
inline void scanner_start_on(record_scanner& scanner, int input, const code_way& way)
{
    record_scanner_start(scanner, input, way.operations.scanner);
}
