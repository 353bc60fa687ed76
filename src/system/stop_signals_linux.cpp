#include "system/stop_signals.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

namespace {

// The list, the one place that names them: these, and the real-time
// signals from the kernel's first, 32, to the C library's SIGRTMAX (64;
// 127 on mips).  SIGPOLL is SIGIO under another name; mips has no
// SIGSTKFLT.  The numbers are the processor's: SIGUSR1 is 16 on mips.
// (The C library's SIGRTMIN starts after the two it keeps.)
constexpr std::array FIXED_STOP_SIGNALS{
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int FIRST_REAL_TIME_SIGNAL = 32;
constexpr int LAST_SIGNAL = _NSIG - 1;

// The kernel's signal set, the size its calls take: bit n - 1 for signal
// n, in words of an unsigned long, enough of them for every signal up to
// LAST_SIGNAL in 64-bit steps (64 signals, 128 on mips).
constexpr std::size_t KERNEL_SET_BYTES = (LAST_SIGNAL + 63) / 64 * 8;
constexpr std::size_t WORD_BITS = 8 * sizeof(unsigned long);
using kernel_signal_set = std::array<unsigned long, KERNEL_SET_BYTES / sizeof(unsigned long)>;
static_assert(sizeof(kernel_signal_set) == KERNEL_SET_BYTES);
static_assert(sizeof(kernel_signal_set) <= sizeof(stop_hold::previous));

constexpr void add_signal(kernel_signal_set& set, int signal_number)
{
    const auto bit = static_cast<std::size_t>(signal_number - 1);
    set[bit / WORD_BITS] |= 1UL << (bit % WORD_BITS);
}

constexpr bool has_signal(const kernel_signal_set& set, int signal_number)
{
    const auto bit = static_cast<std::size_t>(signal_number - 1);
    return (set[bit / WORD_BITS] >> (bit % WORD_BITS) & 1) != 0;
}

constexpr kernel_signal_set stop_signal_set()
{
    kernel_signal_set set{};
    for (const int signal_number : FIXED_STOP_SIGNALS)
        add_signal(set, signal_number);
    for (int signal_number = FIRST_REAL_TIME_SIGNAL; signal_number <= LAST_SIGNAL; ++signal_number)
        add_signal(set, signal_number);
    return set;
}

constexpr kernel_signal_set STOP_SIGNALS = stop_signal_set();

// The kernel's struct sigaction, as rt_sigaction reads and writes it: only
// the handler is looked at.  mips puts the flags first; elsewhere the
// handler comes first, and a kernel without the restorer (riscv64) writes
// less than this.
#if defined(__mips__)
struct kernel_sigaction {
    unsigned int flags;
    void (*handler)(int);
    kernel_signal_set mask;
};
#else
struct kernel_sigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    kernel_signal_set mask;
};
#endif

// The mask set through the kernel's call: the C library's would drop 32
// and 33.  The hold keeps the kernel's set in its own bytes.
void set_mask(int how, const void* set, void* previous)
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

void hold_stop_signals(stop_hold& hold)
{
    hold.previous = {};
    set_mask(SIG_BLOCK, STOP_SIGNALS.data(), hold.previous.data());
}

int held_stop_signal(const stop_hold& hold)
{
    kernel_signal_set pending{};
    if (syscall(SYS_rt_sigpending, pending.data(), KERNEL_SET_BYTES) != 0)
        return 0;
    kernel_signal_set previous;
    std::memcpy(previous.data(), hold.previous.data(), KERNEL_SET_BYTES);
    // An ignored signal waits while held, and is dropped once released; one
    // held before the hold stays held after it.
    for (int signal_number = 1; signal_number <= LAST_SIGNAL; ++signal_number)
        if (has_signal(pending, signal_number) && has_signal(STOP_SIGNALS, signal_number) &&
            !has_signal(previous, signal_number) && !ignored(signal_number))
            return signal_number;
    return 0;
}

void release_stop_signals(const stop_hold& hold)
{
    set_mask(SIG_SETMASK, hold.previous.data(), nullptr);
}
