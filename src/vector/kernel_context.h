#pragma once

// What the kernels (read_ahead_kernel.h, line_ends_kernel.h,
// diagnostic_fields_kernel.h, store_records_kernel.h) use, which they do
// not include themselves: they are included inside a namespace and a
// target region, where no header of the library may be first included.
// An instruction set's file, and the tests' emulated layers, include this
// first.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ground/byte_order.h"
#include "ground/decimal_text.h"
#include "ground/record.h"
#include "messages/diagnostic_line.h"
#include "scanner/record_scanner.h"
#include "table/packed_table.h"
#include "vector/code_path.h"
