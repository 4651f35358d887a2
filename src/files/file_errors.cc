/*
 * Turns an error number into the text shown for it: one switch picks a sentence for each code
 * above the errno range, and other values go to strerror. Sentences that hold the lock file's name
 * or the stream's time limit are formatted on first use into a static struct, so pointers to them
 * stay valid for later calls.
 */
#include "file_errors.h"

#include <cstdio>
#include <cstring>

#include "run_lock.h"
#include "special_files.h"

namespace {

// The texts that name the lock file or the stream's time, made once from
// the constants that set them.
struct NamedTexts {
  // snprintf cuts a text that outgrows its array. This one is the tightest: 72 fixed characters
  // and the final NUL leave 23 for the lock file's name.
  char unsafe_lock_file[96];
  char is_lock_file[64];
  char lock_file_denied[96];
  char stream_stalled[80];
};

const NamedTexts& named_texts() {
  static const NamedTexts texts = [] {
    // Starts out uninitialised, so a field added to the struct needs its own snprintf here.
    NamedTexts t;
    snprintf(t.unsafe_lock_file, sizeof t.unsafe_lock_file,
             "The lock file %s is another account's, has other links or is no plain file",
             kLockFileName);
    snprintf(t.is_lock_file, sizeof t.is_lock_file, "The lock file %s is never written",
             kLockFileName);
    snprintf(t.lock_file_denied, sizeof t.lock_file_denied,
             "The lock file %s may not be created or opened by this account", kLockFileName);
    // The division drops any part of a second: 2500 milliseconds would read as 2.
    snprintf(t.stream_stalled, sizeof t.stream_stalled,
             "Its reader did not take in the whole file within %d seconds",
             kStreamWriteMilliseconds / 1000);
    return t;
  }();
  return texts;
}

}  // namespace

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
    case kErrorStreamStalled: return named_texts().stream_stalled;
    case kErrorUnsafeLockFile: return named_texts().unsafe_lock_file;
    case kErrorIsLockFile: return named_texts().is_lock_file;
    case kErrorLockFileDenied: return named_texts().lock_file_denied;
    case kErrorSameAsConfig: return "Same file as QRVN.CFG";
    case kErrorSameAsDatabase: return "Same file as DATABASE.QV";
    // A new code without a case ends up here and shows only the system's unknown-error text.
    default: return strerror(error);
  }
}
