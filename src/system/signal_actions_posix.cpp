#include "system/stop_signals.h"

#include <signal.h>
#include <unistd.h>

// What both POSIX layers, the Linux one and the plain POSIX one, do alike
// with signals: the actions set at the start, and the end of a run by a
// signal that its hold kept waiting.

void set_signal_actions()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void end_by_stop_signal(const stop_hold& hold, int signal_number)
{
    // Released, the held signal ends the run by its default action; sent
    // again in case it was taken from the process meanwhile.  kill, not
    // raise: glibc's raise refuses 32 and 33.
    release_stop_signals(hold);
    kill(getpid(), signal_number);
    // Unreachable while the signal keeps its default action.
    _exit(128 + signal_number);
}
