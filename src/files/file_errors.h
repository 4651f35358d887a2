// The failures the file layer and its callers report beside errno values
// (all below 4096), and the text each one is shown with. The driver's own
// refusals (a bulletin that is one of its inputs) are here too, so every
// code and its words have one home.
#ifndef QRVN_FILE_ERRORS_H
#define QRVN_FILE_ERRORS_H

// The codes stand above every errno value, in three groups; a new code
// takes the next free number of its group. No code leaves the process:
// only its text is shown. 4097 on: what the file layer refuses or fails
// on a path, a file or a stream.
constexpr int kErrorUnsafeLink = 4097;      // a link the protected-symlinks rule refuses
constexpr int kErrorBlockDevice = 4098;     // a path that names a block device
constexpr int kErrorLockTimeout = 4099;     // another run kept the lock too long
constexpr int kErrorNotRegular = 4100;      // an input that is not a regular file
constexpr int kErrorOthersFile = 4101;      // a file the protected-regular rule refuses
constexpr int kErrorSharedDirectory = 4102;  // a directory others may write, reached by root
constexpr int kErrorFileReplaced = 4103;     // the file changed between the walk and the write
constexpr int kErrorOthersMayWrite = 4104;   // settings other accounts may write, read by root
constexpr int kErrorStreamStalled = 4105;    // a FIFO, socket or device that stopped taking bytes
// 4120 on: the lock file itself.
constexpr int kErrorUnsafeLockFile = 4120;  // a lock file others may open, or no plain file
constexpr int kErrorIsLockFile = 4121;      // a path to write that names the lock file
constexpr int kErrorLockFileDenied = 4122;  // a lock file the caller may not create or open
// 4201 on: the driver's refusals of a bulletin that is one of its inputs.
constexpr int kErrorSameAsConfig = 4201;    // a bulletin that is QRVN.CFG
constexpr int kErrorSameAsDatabase = 4202;  // a bulletin that is DATABASE.QV

// The system's text for an errno value, or the text of one of the codes
// above.
const char* file_error_text(int error);

// Sets error and returns false: the last step of a failed call.
inline bool fail(int& error, int value) {
  error = value;
  return false;
}

#endif
