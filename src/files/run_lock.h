// One writer at a time: an exclusive lock (flock) on a lock file kept in a
// directory, .qrvn.lock, or, where such a file would not be the one lock of
// what is written, a lock on the file itself. qrvn locks what holds
// QRVN.CFG, wherever a link at QRVN.CFG leads, from before QRVN.CFG is read
// until the process ends; qvdb locks the directory of the file it writes
// while it writes it, so a qvdb and a qrvn writing the same directory take
// turns too.
//
// Only the run's account (or the directory's owner, or in a directory its
// group shares, that group) can open the lock file: it is created 0600
// (0660 for the group) with no ACL entry for anyone else, and a lock file
// anyone else could open, another account's or anything but a plain file is
// refused. So no other account can hold the lock and stop the runs. The
// file is kept and never replaced, since a run that locked a replaced file
// would not exclude one that locks the new one.
#ifndef QRVN_RUN_LOCK_H
#define QRVN_RUN_LOCK_H

#include <sys/stat.h>

// The lock file's name, in the directory it locks.
constexpr const char* kLockFileName = ".qrvn.lock";

// How long a run waits for another one before it gives up. A run takes
// milliseconds; half a minute allows for a slow disk.
constexpr int kLockWaitMilliseconds = 30000;

// Takes the lock of the directory open at dir_fd, whose status is dir,
// opening (or creating) its lock file, and waiting at most
// wait_milliseconds for a holder. The wait is measured on the monotonic
// clock and uses no signal, so a signal mask or handler the process
// inherited cannot stretch it. True with fd set (kept open to hold the
// lock) and lock the lock file's status; false with error set:
// kErrorLockTimeout when the wait ran out, kErrorUnsafeLockFile for a lock
// file that is refused, kErrorLockFileDenied for one the caller may not
// open or create, or the error of a failed call.
bool lock_directory_with(int dir_fd, const struct stat& dir, int wait_milliseconds, int& fd,
                         struct stat& lock, int& error);

// The same, the directory's status read from dir_fd.
bool lock_directory_at(int dir_fd, int wait_milliseconds, int& fd, int& error);

// Locks the whole file open at fd itself (an open file description lock,
// which goes with the descriptor): exclusive, for a descriptor open for
// writing, or shared with other readers, waiting as lock_directory_at does.
// Every name of the file, its hard links in other directories too, then
// takes the one lock. False with error set (kErrorLockTimeout when the wait
// ran out).
bool lock_file_itself(int fd, bool exclusive, int wait_milliseconds, int& error);

#endif
