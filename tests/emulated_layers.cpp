// The kernel and the operations over the emulated layer, at both widths
// (emulated_layers.h).

#include "emulated_layers.h"

#include "conversion/diagnostic_fields.h"
#include "table/byte_order.h"
#include "table/decimal_text.h"
#include "table/packed_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace emulated256 {
// Declared ahead of the headers below, which are compiled as part of this namespace. The ordinary
// headers are included at the top of the file, since a first inclusion in here would put their
// declarations into emulated256.
constexpr std::size_t VECTOR_BYTES = 32;
#include "vector_layer_emulated.h"
#include "scanner/vector_layer_positions_by_bit.h"
#include "scanner/record_scanner_kernel.h"
#include "conversion/diagnostic_fields_kernel.h"
#include "vector_layer_operations.h"
} // namespace emulated256

namespace emulated512 {
// The shared kernel text is compiled a second time; the namespace keeps its definitions apart from
// the 32-byte ones.
constexpr std::size_t VECTOR_BYTES = 64;
#include "vector_layer_emulated.h"
#include "scanner/vector_layer_positions_by_compress.h"
#include "scanner/record_scanner_kernel.h"
#include "conversion/diagnostic_fields_kernel.h"
#include "table/store_records_kernel.h"
#include "vector_layer_operations.h"
#include "vector_layer_word_operations.h"
} // namespace emulated512
