#pragma once

#include "messages/message_buffer.h"
#include "system/files.h"

// How both programs end a run whose exit status is status so far: the
// messages flushed, and a message that could not be written or a standard
// output whose close failed (the table on "-" among what it held) fails
// the run.  Returns the exit status.
int end_program(message_buffer& messages, const standard_descriptors& standard, int status);
