#pragma once

#include <array>
#include <cstdint>

// The stop signals, the signals sent from outside that end a process by
// default; the README's "What a run guarantees" names them and what a run
// does with them.  A run never catches them: where a stop would leave harm
// behind it holds them for that stretch, and before the stretch ends it
// looks whether one came, undoes what it began and lets the signal end it.
// While they are held nothing else may set the signal mask.

// Sets what the signals do for the whole run: a write to a closed pipe or
// beyond the file size limit fails, rather than ending the run.  The stop
// signals keep their actions: one ignored at the start stays ignored.
void set_signal_actions();

struct stop_hold {
    // The signal mask before the hold, as the system keeps it: room for
    // the largest sigset_t of any system, glibc's 1024 bits (the kernel's
    // own set is at most 128, Linux on mips).
    std::array<std::uint64_t, 16> previous;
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
