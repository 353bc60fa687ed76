// The kernels and the operations over the emulated layer, at both widths
// (emulated_layers.h).

#include "emulated_layers.h"

#include "vector/kernel_context.h"

namespace emulated256 {
constexpr std::size_t VECTOR_BYTES = 32;
#include "vector_layer_emulated.h"
#include "vector/vector_layer_positions_by_bit.h"
#include "vector/read_ahead_kernel.h"
#include "vector/line_ends_kernel.h"
#include "vector/diagnostic_fields_kernel.h"
#include "vector_layer_operations.h"
} // namespace emulated256

namespace emulated512 {
constexpr std::size_t VECTOR_BYTES = 64;
#include "vector_layer_emulated.h"
#include "vector/vector_layer_positions_by_compress.h"
#include "vector/read_ahead_kernel.h"
#include "vector/line_ends_kernel.h"
#include "vector/diagnostic_fields_kernel.h"
#include "vector/store_records_kernel.h"
#include "vector_layer_operations.h"
#include "vector_layer_word_operations.h"
} // namespace emulated512
