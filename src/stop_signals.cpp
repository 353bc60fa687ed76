#include "stop_signals.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

namespace {

// The fixed part of the list; the real-time signals follow.  SIGPOLL is
// SIGIO under another name.
constexpr std::array FIXED_STOP_SIGNALS{
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

bool ignored(int signal_number)
{
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

sigset_t stop_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : FIXED_STOP_SIGNALS)
        sigaddset(&set, signal_number);
    // SIGRTMIN is a call: the C library keeps the first few for itself.
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        sigaddset(&set, signal_number);
    return set;
}

void set_signal_actions()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void hold_stop_signals(stop_hold& hold)
{
    const sigset_t stop_signals = stop_signal_set();
    sigprocmask(SIG_BLOCK, &stop_signals, &hold.previous);
}

int held_stop_signal(const stop_hold& hold)
{
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return 0;
    const sigset_t stop_signals = stop_signal_set();
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        // An ignored signal waits while held, and is dropped once released;
        // one held before the hold stays held after it.
        if (sigismember(&pending, signal_number) == 1 && sigismember(&stop_signals, signal_number) == 1 &&
            sigismember(&hold.previous, signal_number) != 1 && !ignored(signal_number))
            return signal_number;
    }
    return 0;
}

void release_stop_signals(const stop_hold& hold)
{
    sigprocmask(SIG_SETMASK, &hold.previous, nullptr);
}

void end_by_stop_signal(const stop_hold& hold, int signal_number)
{
    // Released, the held signal ends the run by its default action; sent
    // again in case it was taken from the process meanwhile.
    release_stop_signals(hold);
    raise(signal_number);
    // Unreachable while the signal keeps its default action.
    _exit(128 + signal_number);
}
