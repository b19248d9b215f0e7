// Interrupt keys without longjmp. SIGINT and SIGQUIT (Ctrl+C, and Ctrl+\ for
// Ctrl+Break) are blocked in every thread; one signal thread waits for them
// and acts on the handling the main thread has set for its current phase.
#pragma once

#include <csignal>

enum class IntrMode {
    Default,   // end the program, as an unhandled SIGINT would
    Ignore,    // drop the key
    Handler,   // note it and wake the main thread's waits
    Cancel,    // print "cancelled" and exit with status 1 (connecting)
};

// Start the signal thread; call before any other thread exists.
void intr_start();
// Set the handling; returns the previous one so callers can put it back.
IntrMode intr_set(IntrMode m);
// The key noted under Handler, cleared by the call (0 when none).
int intr_take();
// Non-zero while a noted key waits to be taken.
bool intr_pending();
// Descriptor that becomes readable when a key is noted (for poll).
int intr_fd();
// Run f for every noted key; used by the ring's waits.
void intr_set_wakeup(void (*f)());
// Restore the terminal before the program ends on a key (set by getpass).
void intr_set_exit_hook(void (*f)());
// Drops interrupt signals that are pending and waits until the signal
// thread has finished acting on any it already took, so that a Ctrl-C
// meant for a phase that has ended (a subshell) cannot act on the next.
void intr_settle();

// Scoped change of the handling.
struct IntrScope {
    IntrMode saved;
    explicit IntrScope(IntrMode m) : saved(intr_set(m)) {}
    ~IntrScope() { intr_set(saved); }
    IntrScope(const IntrScope&) = delete;
    IntrScope& operator=(const IntrScope&) = delete;
};
