#include "file_errors.h"

#include <cstring>

const char* file_error_text(int error) {
  switch (error) {
    case kErrorUnsafeLink:
      return "Symbolic link in a sticky world-writable directory, owned by neither you nor the directory's owner";
    case kErrorBlockDevice: return "A block device is never written";
    case kErrorLockTimeout: return "Another run held the lock for too long";
    case kErrorSameAsConfig: return "Same file as QRVN.CFG";
    case kErrorSameAsDatabase: return "Same file as DATABASE.QV";
    default: return strerror(error);
  }
}
