#pragma once

#include "converter/converter_files.h"
#include "messages/message_buffer.h"
#include "scanner/record_scanner.h"
#include "table/initializer_writer.h"
#include "table/packed_table.h"
#include "vector/code_path.h"

// The converter's run in its two steps, the files' open and the conversion,
// which the fuzz target takes as the program does.  Messages go to
// messages; the README ("Messages and exit status") tells what each
// failure prints and leaves.

struct converter_files {
    converter_input input;
    converter_output output;
};

// The run's storage, which the entry owns and lends: static there, as the
// program allocates nothing and runs under a small stack limit (the
// scanner's buffer alone is larger than some stacks).  The table and the
// scanner first, in this order: where the buffer falls against the cache
// lines is part of the vector path's speed.  The table's text takes the
// scanner's memory once the input is read, as its first pages are touched
// already.
struct converter_storage {
    packed_table table;
    union {
        record_scanner scanner;  // while the records are read
        initializer_text text;   // then
    };
    message_buffer messages;
};

// Opens tableau.txt, then out_x.txt, waits for another run that holds it
// (what the user has been told is written first) and empties it.  False,
// with "erreur" or "erreur2" printed, when a file cannot be opened or
// emptied.
bool open_files(converter_files& files, message_buffer& messages);

// The conversion once both files are open: reads every record, closes the
// input, writes the table and closes the output, out_x.txt left empty
// unless the whole table reached it.  Returns the exit status of the
// files: 0 after a complete run, 1 otherwise.
int convert_table(converter_files& files, converter_storage& storage, const path_operations& path);
