// Running the built qrvn in a temporary directory, for end-to-end tests.
#ifndef QRVN_TESTS_E2E_SUPPORT_H
#define QRVN_TESTS_E2E_SUPPORT_H

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

// AddressSanitizer reserves far more memory than the tests' memory limits.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// A fresh directory under TMPDIR, removed with everything in it.
struct TempDir {
  std::string path;
  TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/qrvn-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) abort();
    path = buffer.data();
  }
  ~TempDir() {
    // A directory left behind fails no test.
    int status = std::system(("rm -rf '" + path + "'").c_str());
    (void)status;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The example files, read once.
inline const std::string& example_database() {
  static const std::string bytes = read_file(QRVN_SOURCE_DIR "/examples/DATABASE.QV");
  return bytes;
}

inline const std::string& example_source() {
  static const std::string bytes = read_file(QRVN_SOURCE_DIR "/examples/DATABASE.TXT");
  return bytes;
}

// The account and group tests drop to.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// A QRVN.CFG head line for the two bulletins and the day of the month.
inline std::string head(const std::string& ansi, const std::string& ascii, int day) {
  return ansi + " " + ascii + " 1 1 1 0 0 0 0 " + std::to_string(day) + "\r\n";
}

inline bool file_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The lock file that runs keep in the directories they write; the tests of
// the lock look for it by name.
constexpr const char* kLockFile = ".qrvn.lock";

// Names in dir in byte order, without ".", ".." and the lock file.
inline std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  std::string command = "LC_ALL=C ls -A '" + dir + "'";
  FILE* p = popen(command.c_str(), "r");
  char line[4096];
  while (p != nullptr && fgets(line, sizeof line, p) != nullptr) {
    std::string name(line);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    if (name != kLockFile) names.push_back(name);
  }
  if (p != nullptr) pclose(p);
  std::sort(names.begin(), names.end());
  return names;
}

// Limits the size of files this process writes (RLIMIT_FSIZE) while in
// scope, with SIGXFSZ ignored so that a write past it fails with EFBIG.
struct FileSizeLimit {
  struct sigaction old_action = {};
  struct rlimit old_limit = {};
  explicit FileSizeLimit(long bytes) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old_action);
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit limit = old_limit;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_limit);
    sigaction(SIGXFSZ, &old_action, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

// LF to CR LF, as every file of the program is written.
inline std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit
  int signal = 0;   // the signal that ended it, or 0
  std::string out;
  std::string err;
};

struct RunOptions {
  long file_size_limit = -1;  // bytes (RLIMIT_FSIZE)
  bool ignore_sigxfsz = true;  // with the limit: the program gets SIGXFSZ ignored
  long data_limit = -1;       // bytes of heap and private memory (RLIMIT_DATA)
  std::string stdout_path;    // standard output goes here instead of being captured
  uid_t uid = 0;              // run as this user and group (0: as the test)
  gid_t gid = 0;
  std::function<void()> before_exec;  // called in the child just before exec
};

// In a child: runs program with args (argv[0] is the program itself), or
// ends with status 127 when it cannot.
[[noreturn]] inline void exec_program(const std::string& program,
                                      const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// A program started by start_program, with the files that catch its
// output.
struct Started {
  pid_t pid = -1;
  std::string out_path;
  std::string err_path;
};

// Starts a program in dir with args (argv[0] is the program itself) and no
// standard input; its standard output and standard error go to files.
inline Started start_program(const std::string& program, const std::string& dir,
                             const std::vector<std::string>& args, const RunOptions& options = {}) {
  static int started = 0;
  Started s;
  s.out_path = dir + "/../" + ".qrvn-test-out-" + std::to_string(getpid()) + "-" + std::to_string(++started);
  s.err_path = s.out_path + "-err";
  const std::string& out_file = options.stdout_path.empty() ? s.out_path : options.stdout_path;
  s.pid = fork();
  if (s.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(s.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (options.file_size_limit >= 0) {
      signal(SIGXFSZ, options.ignore_sigxfsz ? SIG_IGN : SIG_DFL);
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.data_limit >= 0) {
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.data_limit);
      setrlimit(RLIMIT_DATA, &limit);
    }
    if (options.uid != 0 && (setgroups(0, nullptr) != 0 || setgid(options.gid) != 0 || setuid(options.uid) != 0)) {
      _exit(126);
    }
    if (options.before_exec) options.before_exec();
    exec_program(program, args);
  }
  return s;
}

// Waits for a started program and collects what it printed.
inline RunResult finish_program(const Started& s) {
  RunResult result;
  int wstatus = 0;
  if (s.pid > 0 && waitpid(s.pid, &wstatus, 0) == s.pid) {
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  }
  result.out = read_file(s.out_path);
  result.err = read_file(s.err_path);
  unlink(s.out_path.c_str());
  unlink(s.err_path.c_str());
  return result;
}

inline RunResult run_program(const std::string& program, const std::string& dir,
                             const std::vector<std::string>& args, const RunOptions& options = {}) {
  return finish_program(start_program(program, dir, args, options));
}

#ifdef QRVN_BINARY
// The build tree may stand where another user cannot reach it (a clone in a
// 0700 directory), so a run as another user runs a copy of qrvn in a
// directory of its own that everyone may enter, as an installed qrvn is.
inline const std::string& qrvn_for_everyone() {
  static TempDir bin;
  static const std::string copy = [] {
    std::string path = bin / "qrvn";
    chmod(bin.path.c_str(), 0755);
    std::string command = "cp '" + std::string(QRVN_BINARY) + "' '" + path + "' && chmod 0755 '" + path + "'";
    if (std::system(command.c_str()) != 0) abort();
    return path;
  }();
  return copy;
}

inline RunResult run_qrvn(const std::string& dir, const std::vector<std::string>& args = {},
                          RunOptions options = {}) {
  bool other_user = options.uid != 0;
  return run_program(other_user ? qrvn_for_everyone() : std::string(QRVN_BINARY), dir, args, options);
}
#endif

// The console lines of a run, for comparing whole outputs.
constexpr const char* kBanner = "\nQuorvanth Bulletin Maker - by Hollisbrey\n";

}  // namespace e2e

#endif
