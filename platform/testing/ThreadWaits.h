// Where a thread of the test is: whether it is blocked waiting on a lock, as the kernel shows in
// /proc, so that a test can act once another thread has reached a lock it holds (a fork's handler
// waiting for a step under way) rather than after a guessed time; and whether threads of a name
// are still there at all.
#pragma once

#include <sys/types.h>

namespace fwtest {

// Whether this process sees where its threads wait (it can read /proc/self/task/<id>/syscall).
bool SeesWhereThreadsWait();

// Waits, at most the seconds given, until the thread tid of this process is blocked in a futex
// wait (a lock, a condition, an atomic's wait). True once it is. It allocates no memory and takes
// no lock, so that it may watch a thread that forks.
bool WaitUntilThreadWaits(pid_t tid, unsigned seconds);
// The same for a blocking wait in the system call numbered call (SYS_flock, say).
bool WaitUntilThreadWaitsIn(pid_t tid, long call, unsigned seconds);

// Waits, at most the seconds given, until no thread of this process has the name given (as the
// kernel keeps it, at most 15 characters): a thread leaves /proc only once it has ended whole, the
// cleanup of its thread-local data included. True once none is left; false when the time ran out
// or this process cannot list its threads.
bool WaitUntilNoThreadNamed(const char* name, unsigned seconds);

}  // namespace fwtest
