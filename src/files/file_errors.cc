/*
 * Turns an error number into the text shown for it, in one switch that serves both the file
 * layer's own codes and plain errno values. A code without a case here falls through to the
 * system's wording.
 */
#include "file_errors.h"

#include <cstring>

const char* file_error_text(int error) {
  switch (error) {
    case kErrorUnsafeLink:
      return "Symbolic link in a sticky world-writable directory, owned by neither you nor the directory's owner";
    case kErrorBlockDevice: return "A block device is never written";
    case kErrorLockTimeout: return "Another run held the lock for too long";
    case kErrorNotRegular: return "Not a regular file";
    case kErrorOthersFile:
      return "File in a sticky world-writable directory, owned by neither you nor the directory's "
             "owner";
    case kErrorSharedDirectory:
      return "Directory that other accounts may write, where root does not write";
    case kErrorFileReplaced: return "File replaced by another while it was being written";
    case kErrorOthersMayWrite: return "File that other accounts may write, which root does not act on";
    case kErrorStreamStalled: return "Its reader took in nothing for 30 seconds";
    case kErrorUnsafeLockFile:
      return "The lock file .qrvn.lock is another account's, has other links or is no plain file";
    case kErrorIsLockFile: return "The lock file .qrvn.lock is never written";
    case kErrorLockFileDenied: return "The lock file .qrvn.lock may not be created or opened by this account";
    case kErrorSameAsConfig: return "Same file as QRVN.CFG";
    case kErrorSameAsDatabase: return "Same file as DATABASE.QV";
    // Every errno value ends here, as the file layer's codes lie above the errno range. Unlike the
    // literals above, strerror's text may be overwritten by a later strerror call, so use or copy
    // it first.
    default: return strerror(error);
  }
}
