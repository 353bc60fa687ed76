#include "system/stop_signals.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <csignal>

namespace {

// The list, the one place that names them: these, and the real-time
// signals from the kernel's first, 32, to its last, 64.  SIGPOLL is SIGIO
// under another name.  (The C library's SIGRTMIN starts after the two it
// keeps.)
constexpr std::array FIXED_STOP_SIGNALS{
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int FIRST_REAL_TIME_SIGNAL = 32;
constexpr int LAST_SIGNAL = 64;

// The kernel's signal set: bit n - 1 for signal n, 8 bytes, the size its
// calls take.
using kernel_signal_set = std::uint64_t;
constexpr std::size_t KERNEL_SET_BYTES = sizeof(kernel_signal_set);

constexpr kernel_signal_set signal_bit(int signal_number)
{
    return kernel_signal_set{1} << (signal_number - 1);
}

constexpr kernel_signal_set stop_signal_set()
{
    kernel_signal_set set = 0;
    for (const int signal_number : FIXED_STOP_SIGNALS)
        set |= signal_bit(signal_number);
    for (int signal_number = FIRST_REAL_TIME_SIGNAL; signal_number <= LAST_SIGNAL; ++signal_number)
        set |= signal_bit(signal_number);
    return set;
}

constexpr kernel_signal_set STOP_SIGNALS = stop_signal_set();

// The kernel's struct sigaction, as rt_sigaction reads and writes it (the
// same on x86-64 and AArch64): only the handler is looked at.
struct kernel_sigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    kernel_signal_set mask;
};

// The mask set through the kernel's call: the C library's would drop 32
// and 33.
void set_mask(int how, const kernel_signal_set* set, kernel_signal_set* previous)
{
    syscall(SYS_rt_sigprocmask, how, set, previous, KERNEL_SET_BYTES);
}

bool ignored(int signal_number)
{
    kernel_sigaction current{};
    return syscall(SYS_rt_sigaction, signal_number, nullptr, &current, KERNEL_SET_BYTES) == 0 &&
           current.handler == SIG_IGN;
}

} // namespace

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
    hold.previous = 0;
    set_mask(SIG_BLOCK, &STOP_SIGNALS, &hold.previous);
}

int held_stop_signal(const stop_hold& hold)
{
    kernel_signal_set pending = 0;
    if (syscall(SYS_rt_sigpending, &pending, KERNEL_SET_BYTES) != 0)
        return 0;
    // An ignored signal waits while held, and is dropped once released; one
    // held before the hold stays held after it.
    kernel_signal_set candidates = pending & STOP_SIGNALS & ~hold.previous;
    for (int signal_number = 1; candidates != 0; ++signal_number) {
        const kernel_signal_set bit = signal_bit(signal_number);
        if ((candidates & bit) != 0 && !ignored(signal_number))
            return signal_number;
        candidates &= ~bit;
    }
    return 0;
}

void release_stop_signals(const stop_hold& hold)
{
    set_mask(SIG_SETMASK, &hold.previous, nullptr);
}

void end_by_stop_signal(const stop_hold& hold, int signal_number)
{
    // Released, the held signal ends the run by its default action; sent
    // again in case it was taken from the process meanwhile.  kill, not
    // raise: the C library's raise refuses 32 and 33.
    release_stop_signals(hold);
    kill(getpid(), signal_number);
    // Unreachable while the signal keeps its default action.
    _exit(128 + signal_number);
}
