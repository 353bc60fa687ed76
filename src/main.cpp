// tableau2c: packs the records of tableau.txt into a 64 x 127 table and
// writes it to out_x.txt as a C initializer.

#include <cstdio>

#include "conversion_run.h"
#include "run_files.h"

namespace {

// The exit status of everything up to the last message.
int convert_files()
{
    std::FILE* input = open_input();
    if (input == nullptr) {
        std::fputs("erreur", stdout);
        return 1;
    }
    // Opened only once the input is, so a run without input leaves an old
    // out_x.txt alone.
    std::FILE* output = open_output(input);
    if (output == nullptr) {
        // The input, opened for reading only in effect, is left to the end
        // of the process.
        std::fputs("erreur2", stdout);
        return 1;
    }
    return convert_table(input, output, stdout);
}

} // namespace

int main()
{
    set_signal_actions();
    std::fputs("bonjour\n", stdout);
    int status = convert_files();
    // Every message goes to standard output; a failed write there, seen only
    // when the buffer is flushed, must not pass for success.  A standard
    // output closed at the start fails here too: no file of the run ever
    // takes its descriptor.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        status = 1;
    if (std::fclose(stdout) != 0)
        status = 1;
    return status;
}
