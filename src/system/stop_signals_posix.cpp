#include "system/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>

// The stop signals by the calls of POSIX alone: the C library's mask and
// actions.  The C library may keep signals of its own out of reach (glibc
// 32 and 33, below its SIGRTMIN): those cannot be held, and end the run at
// once as their default action does.

namespace {

// The list, the one place that names them: these where the system has
// them, and the real-time signals from SIGRTMIN to SIGRTMAX where it has
// those (macOS and OpenBSD have none).  SIGPOLL rather than SIGIO, which
// is the same signal on Linux but ignored by default on macOS and the
// BSDs; mips has no SIGSTKFLT.
constexpr std::array FIXED_STOP_SIGNALS{
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

static_assert(sizeof(sigset_t) <= sizeof(stop_hold::previous));

// The real-time signals' range, empty where the system has none.  Their
// bounds may be known at run time only (glibc's are calls).
struct signal_range {
    int first;
    int last;
};

signal_range real_time_signals()
{
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    return {SIGRTMIN, SIGRTMAX};
#else
    return {1, 0};
#endif
}

sigset_t stop_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : FIXED_STOP_SIGNALS)
        sigaddset(&set, signal_number);
    const signal_range real_time = real_time_signals();
    for (int signal_number = real_time.first; signal_number <= real_time.last; ++signal_number)
        sigaddset(&set, signal_number);
    return set;
}

sigset_t previous_mask(const stop_hold& hold)
{
    sigset_t previous;
    std::memcpy(&previous, hold.previous.data(), sizeof previous);
    return previous;
}

bool ignored(int signal_number)
{
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// The first of the list that is pending, neither held before the hold nor
// ignored; 0 when none.
int first_to_end_the_run(const sigset_t& pending, const sigset_t& previous, int signal_number)
{
    return sigismember(&pending, signal_number) == 1 && sigismember(&previous, signal_number) != 1 &&
                   !ignored(signal_number)
               ? signal_number
               : 0;
}

} // namespace

void hold_stop_signals(stop_hold& hold)
{
    // The set is built where it is used: the real-time bounds may be calls.
    const sigset_t stop_signals = stop_signal_set();
    sigset_t previous;
    sigemptyset(&previous);
    sigprocmask(SIG_BLOCK, &stop_signals, &previous);
    hold.previous = {};
    std::memcpy(hold.previous.data(), &previous, sizeof previous);
}

int held_stop_signal(const stop_hold& hold)
{
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return 0;
    const sigset_t previous = previous_mask(hold);
    // An ignored signal waits while held, and is dropped once released; one
    // held before the hold stays held after it.
    for (const int signal_number : FIXED_STOP_SIGNALS)
        if (const int found = first_to_end_the_run(pending, previous, signal_number); found != 0)
            return found;
    const signal_range real_time = real_time_signals();
    for (int signal_number = real_time.first; signal_number <= real_time.last; ++signal_number)
        if (const int found = first_to_end_the_run(pending, previous, signal_number); found != 0)
            return found;
    return 0;
}

void release_stop_signals(const stop_hold& hold)
{
    const sigset_t previous = previous_mask(hold);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}
