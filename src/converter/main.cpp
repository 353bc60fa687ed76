// tableau2c: packs the records of tableau.txt into a 64 x 127 table and
// writes it to out_x.txt as a C initializer.

#include "conversion/diagnostic_lines.h"
#include "converter/conversion_run.h"
#include "system/converter_files.h"
#include "system/files.h"
#include "system/stop_signals.h"

int main()
{
    // Before anything is opened: no file of the run takes 0, 1 or 2.
    const standard_descriptors standard = claim_standard_descriptors();
    // Not even the greeting goes into the input: tableau.txt never changes.
    if (standard_output_is_input())
        return 1;
    set_signal_actions();
    // Every message goes to standard output through this buffer, the
    // diagnostic lines' own: the run allocates nothing.  A standard output
    // closed at the start takes no message: the run fails.
    static diagnostic_lines messages;
    diagnostic_lines_start(messages, standard.open[STANDARD_OUTPUT] ? STANDARD_OUTPUT : -1);
    print_message(messages, "bonjour\n");
    converter_files files{};
    int status = open_files(files, messages) ? convert_table(files, messages) : 1;
    flush_diagnostics(messages);
    // A failed write to standard output must not pass for success.
    if (messages.failed)
        status = 1;
    if (standard.open[STANDARD_OUTPUT] && close_descriptor(STANDARD_OUTPUT) != 0)
        status = 1;
    return status;
}
