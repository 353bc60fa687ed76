/*
 * Folds the last write and close failures into the run's exit status.
 */
#include "conversion/program_end.h"

int end_program(message_buffer& messages, const standard_descriptors& standard, int status)
{
    // Comes before the test of failed, which this last write may set.
    flush_messages(messages);
    if (messages.failed)
        status = 1;
    if (standard.open[STANDARD_OUTPUT] && close_descriptor(STANDARD_OUTPUT) != 0)
        status = 1;
    return status;
}
