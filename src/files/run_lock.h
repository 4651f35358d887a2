// One run at a time: an exclusive lock (flock) on the directory that holds
// QRVN.CFG. A rename inside the directory never replaces the directory
// itself, so every run locks the same thing, and the lock is held from
// before QRVN.CFG is read until the process ends, after its last rename.
#ifndef QRVN_RUN_LOCK_H
#define QRVN_RUN_LOCK_H

// How long a run waits for another one before it gives up. A run takes
// milliseconds; half a minute allows for a slow disk.
constexpr int kLockWaitMilliseconds = 30000;

// Opens the directory at path and takes the lock, waiting at most
// wait_milliseconds for a run that holds it. True with fd set (kept open to
// hold the lock); false with error set: kErrorLockTimeout when the wait ran
// out, or the error of a failed call.
bool lock_directory(const char* path, int wait_milliseconds, int& fd, int& error);

#endif
