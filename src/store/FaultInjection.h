// A seam for the crash tests: the N-th write-like step of the store from now
// on (a file made, written, flushed, renamed or removed, a folder made or
// renamed) fails with an error, or the process is killed right there. Off
// unless armed; one relaxed load per step then.
#pragma once

#include <atomic>

// Arms the step (counting from 1): error is the errno it fails with (ENOSPC,
// EIO, ...), or 0 to kill the process with SIGKILL there. Counting restarts.
void ArmStoreFault(int step, int error);
void DisarmStoreFault();
// The write-like steps counted since the last ArmStoreFault (armed or not
// yet reached); a step past every one an operation takes tells its count.
int StoreFaultSteps();

namespace store_detail {

extern std::atomic<bool> faultArmed;
int CountFaultStep();

// Called before every write-like system call: 0 to go on, else the errno the
// call is to fail with (errno is set to it too).
inline int FaultHere() { return faultArmed.load(std::memory_order_relaxed) ? CountFaultStep() : 0; }

}  // namespace store_detail
