// tableau2c: packs the records of tableau.txt into a 64 x 127 table and
// writes it to out_x.txt as a C initializer.

#include "conversion/program_end.h"
#include "converter/conversion_run.h"
#include "converter/converter_files.h"
#include "messages/message_buffer.h"
#include "messages/messages.h"
#include "system/files.h"
#include "system/stop_signals.h"
#include "vector/code_path.h"

int main()
{
    // First of all: on Windows a Ctrl-C that comes before the console
    // handler is installed ends the run by the system's default, which
    // under Wine is status 0 with nothing done.
    set_signal_actions();
    // Before anything is opened: no file of the run takes 0, 1 or 2.
    const standard_descriptors standard = claim_standard_descriptors();
    // Not even the greeting goes into the input: tableau.txt never changes.
    if (standard_output_is_input())
        return 1;
    // The run's one storage: every message goes to standard output through
    // its buffer, and the table and the scanner are there.  A standard
    // output closed at the start takes no message: the run fails.
    static converter_storage storage;
    message_buffer& messages = storage.messages;
    // The code path, chosen once for the whole run.
    const path_operations path = operations_of_path(fastest_code_path());
    message_buffer_start(messages, standard.open[STANDARD_OUTPUT] ? STANDARD_OUTPUT : -1, path.record_fields);
    append_message(messages, GREETING);
    converter_files files{};
    const int status = open_files(files, messages) ? convert_table(files, storage, path) : 1;
    return end_program(messages, standard, status);
}
