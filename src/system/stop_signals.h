#pragma once

#include <cstdint>

// The stop signals: every signal whose default action ends the process and
// that another process, a terminal or a limit sends (the README's "What a
// run guarantees" names them; stop_signals.cpp lists them).  The faults a
// run raises itself are left to the sanitizers and debuggers, SIGKILL and
// SIGSTOP to the kernel.
//
// A run never catches them.  Where a stop would leave harm behind, the run
// holds them for that stretch, and before it ends the stretch looks whether
// one has come: if so it undoes what it began and lets the signal end it,
// by that signal's default action.  Everywhere else a stop signal ends the
// run at once.
//
// The mask is the kernel's, set by its own system call: the C library
// keeps signals 32 and 33 for itself and leaves them out of its own calls,
// yet they end a process by default and anyone may send them.  Nothing
// else in a program that holds them may set the mask through the C
// library, which would let them go.

// Sets what the signals do for the whole run: a write to a closed pipe or
// beyond the file size limit fails, rather than ending the run.  The stop
// signals keep their actions: a signal ignored at the start stays ignored.
void set_signal_actions();

struct stop_hold {
    std::uint64_t previous; // the kernel's signal mask before the hold
};

// Holds the stop signals from here on: one that comes waits.
void hold_stop_signals(stop_hold& hold);

// A stop signal that came during the hold and ends the run once released:
// neither ignored nor held already before the hold.  0 when none came.
int held_stop_signal(const stop_hold& hold);

// Ends the hold: a stop signal held until now ends the run here.
void release_stop_signals(const stop_hold& hold);

// Ends the run by signal_number, held during hold, once the caller has
// undone what it began.
[[noreturn]] void end_by_stop_signal(const stop_hold& hold, int signal_number);
