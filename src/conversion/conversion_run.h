#pragma once

#include "conversion/diagnostic_lines.h"
#include "converter/run_files.h"

// The conversion, once both files are open: fills the table, reads every
// record of the descriptor input (adding a diagnostic line to messages for
// each record beyond the key triangle whose x or y is not zero), closes
// input, writes the table to the descriptor output and closes output.
//
// A fault in the input is reported on messages as
// "tableau.txt:LINE: MESSAGE\n" followed by "erreur"; output, emptied at
// its open, is then closed empty.  A failure to write or close output is
// reported as "erreur2", and out_x.txt left empty.  Output is held from the
// table's first byte (hold_output) and closed by close_output.
// The messages are written before the table and at the end; a failure to
// write them is left in messages.failed.  Returns the exit status of the
// files: 0 after a complete run, 1 otherwise.
int convert_table(int input, converter_output& output, diagnostic_lines& messages);
