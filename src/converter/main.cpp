// tableau2c: packs the records of tableau.txt into a 64 x 127 table and
// writes it to out_x.txt as a C initializer.

#include <unistd.h>

#include "conversion/conversion_run.h"
#include "conversion/diagnostic_lines.h"
#include "converter/run_files.h"
#include "system/stop_signals.h"

namespace {

// The exit status of the files.
int convert_files(diagnostic_lines& messages)
{
    const converter_input input = open_input();
    if (input.descriptor < 0) {
        print_message(messages, "erreur");
        return 1;
    }
    // Opened only once the input is, so a run without input leaves an old
    // out_x.txt alone.
    converter_output output = open_output(input, messages);
    if (output.descriptor < 0) {
        // The input, opened for reading only in effect, is left to the end
        // of the process.
        print_message(messages, "erreur2");
        return 1;
    }
    return convert_table(input.descriptor, output, messages);
}

} // namespace

int main()
{
    // Not even the greeting goes into the input: tableau.txt never changes.
    if (standard_output_is_input())
        return 1;
    set_signal_actions();
    // Every message goes to standard output through this buffer, the
    // diagnostic lines' own: the run allocates nothing.
    static diagnostic_lines messages;
    diagnostic_lines_start(messages, STDOUT_FILENO);
    print_message(messages, "bonjour\n");
    int status = convert_files(messages);
    flush_diagnostics(messages);
    // A failed write to standard output must not pass for success.  A
    // standard output closed at the start fails here too: no file of the
    // run ever takes its descriptor.
    if (messages.failed)
        status = 1;
    if (close(STDOUT_FILENO) != 0)
        status = 1;
    return status;
}
