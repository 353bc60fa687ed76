#pragma once

#include <cstdio>

// The conversion, once both files are open: fills the table, reads every
// record of input (printing a diagnostic line on messages for each record
// beyond the key triangle whose x or y is not zero), closes input, writes
// the table to output and closes output.
//
// A fault in the input is reported on messages as
// "tableau.txt:LINE: MESSAGE\n" followed by "erreur"; output is then closed
// empty.  A failure to write or close output is reported as "erreur2", and
// out_x.txt left empty.  Output is closed by close_output (run_files.h).
// Returns the exit status: 0 after a complete run, 1 otherwise.
int convert_table(std::FILE* input, std::FILE* output, std::FILE* messages);
