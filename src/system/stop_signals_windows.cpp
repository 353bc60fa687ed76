#include "system/stop_signals.h"

#include <windows.h>

// Windows has no signals from outside: its stops are the console's control
// events (Ctrl-C, Ctrl-Break, the console window closed, the user logging
// off, the system shutting down), which the system hands to a handler on a
// thread of its own.  Without one, the run ends with STATUS_CONTROL_C_EXIT;
// with this one it ends the same way, at once outside a hold, and once the
// holder is done within one.

namespace {

// What the handler and the run's thread share: the handler has no other
// way to find it.  The lock is held across the check and the end of the
// process, so that a stop never falls between a hold's start and its
// first write.
struct console_stops {
    SRWLOCK lock;
    bool holding;
    DWORD event; // the event that came during the hold, plus one; 0: none
};

console_stops& stops()
{
    static console_stops shared{SRWLOCK_INIT, false, 0};
    return shared;
}

[[noreturn]] void end_as_stopped()
{
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    // TerminateProcess does not return for the calling process.
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

BOOL WINAPI on_console_event(DWORD event)
{
    console_stops& shared = stops();
    AcquireSRWLockExclusive(&shared.lock);
    if (!shared.holding)
        end_as_stopped();
    if (shared.event == 0)
        shared.event = event + 1;
    ReleaseSRWLockExclusive(&shared.lock);
    // The run ends the process once the holder is done; returning would let
    // the system end it at once after a closed console.
    for (;;)
        Sleep(INFINITE);
}

} // namespace

void set_signal_actions()
{
    // A write to a closed pipe fails here anyway, with no signal to
    // ignore.  A Ctrl-C that the process was started to ignore never
    // reaches a handler, and stays ignored.
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void hold_stop_signals(stop_hold& hold)
{
    console_stops& shared = stops();
    AcquireSRWLockExclusive(&shared.lock);
    hold.previous = {shared.holding ? 1U : 0U, 0};
    shared.holding = true;
    ReleaseSRWLockExclusive(&shared.lock);
}

int held_stop_signal(const stop_hold&)
{
    console_stops& shared = stops();
    AcquireSRWLockShared(&shared.lock);
    const DWORD event = shared.event;
    ReleaseSRWLockShared(&shared.lock);
    return static_cast<int>(event);
}

void release_stop_signals(const stop_hold& hold)
{
    console_stops& shared = stops();
    AcquireSRWLockExclusive(&shared.lock);
    if (hold.previous[0] == 0) {
        shared.holding = false;
        if (shared.event != 0)
            end_as_stopped();
    }
    ReleaseSRWLockExclusive(&shared.lock);
}

void end_by_stop_signal(const stop_hold&, int)
{
    end_as_stopped();
}
