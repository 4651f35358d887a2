// One writer at a time in a directory: an exclusive lock (flock) on a lock
// file kept in it, .qrvn.lock. qrvn locks the directory that holds
// QRVN.CFG, wherever a link at QRVN.CFG leads, from before QRVN.CFG is read
// until the process ends; qvdb locks the directory of the file it writes
// while it writes it, so a qvdb and a qrvn writing the same directory take
// turns too.
//
// Only the run's account (or the directory's owner) can open the lock file:
// it is created 0600 and a lock file anyone else could open, another
// account's, a hard link or anything but a plain file is refused. So no
// other account can hold the lock and stop the runs. The file is kept and
// never replaced, since a run that locked a replaced file would not exclude
// one that locks the new one.
#ifndef QRVN_RUN_LOCK_H
#define QRVN_RUN_LOCK_H

// The lock file's name, in the directory it locks.
constexpr const char* kLockFileName = ".qrvn.lock";

// How long a run waits for another one before it gives up. A run takes
// milliseconds; half a minute allows for a slow disk.
constexpr int kLockWaitMilliseconds = 30000;

// Takes the lock of the directory open at dir_fd, opening (or creating) its
// lock file, and waiting at most wait_milliseconds for a holder. The wait
// is measured on the monotonic clock and uses no signal, so a signal mask
// or handler the process inherited cannot stretch it. True with fd set
// (kept open to hold the lock); false with error set: kErrorLockTimeout
// when the wait ran out, kErrorUnsafeLockFile for a lock file that is
// refused, kErrorLockFileDenied for one the caller may not open or create,
// or the error of a failed call.
bool lock_directory_at(int dir_fd, int wait_milliseconds, int& fd, int& error);

// The same for the directory at path.
bool lock_directory(const char* path, int wait_milliseconds, int& fd, int& error);

// Takes a lock on the directory open at dir_fd itself, with no lock file:
// for a directory whose every file is served to others (a web root, a
// board's display files), where a lock file would be published too. Only
// writers that lock the same way take turns on it; each file is still
// replaced whole. True with fd set (kept open to hold the lock); false
// with error set, kErrorLockTimeout when the wait ran out.
bool lock_directory_itself_at(int dir_fd, int wait_milliseconds, int& fd, int& error);

#endif
