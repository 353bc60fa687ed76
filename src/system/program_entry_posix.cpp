#include "system/program_entry.h"

#include "system/stop_signals.h"

// The arguments are the bytes the system passed.
int main(int argc, char** argv)
{
    set_signal_actions();
    return program_main(argc, argv);
}
