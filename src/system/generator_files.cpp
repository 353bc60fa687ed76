#include "system/generator_files.h"

// What the generator's files do alike on every system, on the system
// module's calls (files.h).

bool standard_error_is_input(int input, const standard_descriptors& standard)
{
    file_status status, input_status;
    return standard.open[STANDARD_ERROR] && descriptor_status(STANDARD_ERROR, status) == 0 &&
           descriptor_status(input, input_status) == 0 && same_file(status.identity, input_status.identity) &&
           (status.kind == FILE_REGULAR || status.kind == FILE_FIFO || status.kind == FILE_BLOCK_DEVICE);
}
