#pragma once

#include <csignal>

// The signals that stop a run from outside: every signal whose default
// action ends the process and that another process, a terminal or a limit
// sends (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
// SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS, SIGSTKFLT and
// SIGRTMIN to SIGRTMAX).  The faults a run raises itself (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGTRAP) are left to the sanitizers and
// debuggers, SIGKILL and SIGSTOP to the kernel.
//
// A run never catches them.  Where a stop would leave harm behind (a table
// half written, a temporary file), the run holds them for that stretch, and
// before it ends the stretch looks whether one has come: if so it undoes
// what it began and lets the signal end it, by that signal's default
// action.  Everywhere else, while the input is read, while the run waits
// for a lock or for the reader of a FIFO, a stop signal ends the run at
// once.  Holding costs the same three system calls however long the list:
// a handler would need an action set for each signal at every start.

// The list, the one place that names them.
sigset_t stop_signal_set();

// Sets what the signals do for the whole run: a write to a closed pipe or
// beyond the file size limit fails, rather than ending the run.  The stop
// signals keep their actions: a signal ignored at the start stays ignored.
void set_signal_actions();

struct stop_hold {
    sigset_t previous; // the signal mask before the hold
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
