#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "file_errors.h"
#include "file_rules.h"
#include "special_files.h"

namespace {

using e2e::kNobody;
using e2e::kNogroup;
using e2e::read_file;
using e2e::TempDir;
using e2e::write_file;

using e2e::list_dir;
using Names = std::vector<std::string>;

mode_t mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool is_link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Writes contents to path through the layer; the error of the first step
// that failed, or 0.
int replace(const std::string& path, const std::string& contents) {
  auto file = std::make_unique<OutputFile>();
  int error = 0;
  if (!output_create(*file, path.c_str(), error)) return error;
  dos_write_raw(file->writer, contents.data(), contents.size());
  return output_commit(*file, error) ? 0 : error;
}

TEST(OutputFileTest, ReplacesTheFileOnlyWhenCommitted) {
  TempDir dir;
  write_file(dir / "out.txt", "old contents");
  ASSERT_EQ(chmod((dir / "out.txt").c_str(), 0640), 0);
  auto file = std::make_unique<OutputFile>();
  int error = 0;
  ASSERT_TRUE(output_create(*file, (dir / "out.txt").c_str(), error));
  EXPECT_GE(file->fd, 0);
  dos_puts(file->writer, "new\nlines\n");
  EXPECT_EQ(read_file(dir / "out.txt"), "old contents");
  EXPECT_EQ(list_dir(dir.path).size(), 2u);  // the temporary sits beside it
  ASSERT_TRUE(output_commit(*file, error));
  EXPECT_EQ(file->fd, -1);
  EXPECT_EQ(read_file(dir / "out.txt"), "new\r\nlines\r\n");
  EXPECT_EQ(mode_of(dir / "out.txt"), 0640u);
  EXPECT_EQ(list_dir(dir.path), Names{"out.txt"});
  output_discard(*file);  // after a commit: nothing to do
  EXPECT_EQ(list_dir(dir.path), Names{"out.txt"});
}

TEST(OutputFileTest, NewFileGetsTheUsualMode) {
  TempDir dir;
  mode_t old_mask = umask(022);
  auto file = std::make_unique<OutputFile>();
  int error = 0;
  bool created = output_create(*file, (dir / "new.txt").c_str(), error);
  umask(old_mask);
  ASSERT_TRUE(created);
  ASSERT_TRUE(output_commit(*file, error));
  EXPECT_EQ(mode_of(dir / "new.txt"), 0644u);
  EXPECT_EQ(read_file(dir / "new.txt"), "");
}

TEST(OutputFileTest, DiscardLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  write_file(dir / "out.txt", "old");
  auto file = std::make_unique<OutputFile>();
  auto fresh = std::make_unique<OutputFile>();
  int error = 0;
  ASSERT_TRUE(output_create(*file, (dir / "out.txt").c_str(), error));
  ASSERT_TRUE(output_create(*fresh, (dir / "none_yet.txt").c_str(), error));
  dos_puts(file->writer, "half");
  dos_flush(file->writer);
  output_discard(*file);
  output_discard(*fresh);
  EXPECT_EQ(list_dir(dir.path), Names{"out.txt"});
  EXPECT_EQ(read_file(dir / "out.txt"), "old");
}

TEST(OutputFileTest, SymbolicLinksAreFollowedAndKept) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  write_file(dir / "real/target.txt", "old target");
  ASSERT_EQ(chmod((dir / "real/target.txt").c_str(), 0600), 0);
  struct Case {
    const char* link;
    std::string points_to;
    const char* target;
    const char* through;  // the path written, when not the link itself
  };
  const Case cases[] = {
      {"abs.lnk", dir / "real/target.txt", "real/target.txt", nullptr},
      {"rel.lnk", "real/target.txt", "real/target.txt", nullptr},
      {"sub/up.lnk", "../real/target.txt", "real/target.txt", nullptr},
      {"chain.lnk", "rel.lnk", "real/target.txt", nullptr},
      {"dangling.lnk", "real/missing.txt", "real/missing.txt", nullptr},
      {"dir.lnk", "real", "real/target.txt", "dir.lnk/target.txt"},  // keeps the slash after it
  };
  for (const Case& k : cases) {
    ASSERT_EQ(symlink(k.points_to.c_str(), (dir / k.link).c_str()), 0) << k.link;
    auto file = std::make_unique<OutputFile>();
    int error = 0;
    std::string path = dir / (k.through != nullptr ? k.through : k.link);
    ASSERT_TRUE(output_create(*file, path.c_str(), error)) << path;
    dos_puts(file->writer, k.link);
    ASSERT_TRUE(output_commit(*file, error)) << k.link;
    EXPECT_TRUE(is_link(dir / k.link)) << k.link;
    EXPECT_EQ(read_file(dir / k.target), k.link);
  }
  EXPECT_EQ(mode_of(dir / "real/target.txt"), 0600u);
  EXPECT_EQ(list_dir(dir / "real"), (Names{"missing.txt", "target.txt"}));
  EXPECT_EQ(list_dir(dir / "sub"), Names{"up.lnk"});
}

TEST(OutputFileTest, PathsThatCannotBeFiles) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "adir").c_str(), 0755), 0);
  ASSERT_EQ(symlink("adir", (dir / "dir.lnk").c_str()), 0);
  ASSERT_EQ(symlink("loop.lnk", (dir / "loop.lnk").c_str()), 0);
  write_file(dir / "file.txt", "a file");
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {"", ENOENT},
      {dir / "missing/out.txt", ENOENT},
      {dir / "adir", EISDIR},
      {dir / "adir/", EISDIR},
      {dir / "dir.lnk", EISDIR},
      {dir / "loop.lnk", ELOOP},
      {dir / "file.txt/", ENOTDIR},  // a slash asks for a directory
      {dir / "new.asc/", ENOENT},
  };
  for (const Case& k : cases) {
    auto file = std::make_unique<OutputFile>();
    int error = 0;
    EXPECT_FALSE(output_create(*file, k.path.c_str(), error)) << k.path;
    EXPECT_EQ(error, k.error) << k.path;
    EXPECT_EQ(file->fd, -1) << k.path;
  }
  EXPECT_EQ(list_dir(dir.path), (Names{"adir", "dir.lnk", "file.txt", "loop.lnk"}));
  EXPECT_EQ(list_dir(dir / "adir"), Names{});
  EXPECT_EQ(read_file(dir / "file.txt"), "a file");
}

// The longest name a directory entry can have is walked through; one
// character more is refused before anything is made.
TEST(OutputFileTest, LongestNameIsWalkedOneMoreIsRefused) {
  TempDir dir;
  const std::string longest(NAME_MAX, 'd');
  ASSERT_EQ(mkdir((dir / longest).c_str(), 0755), 0);
  EXPECT_EQ(replace(dir / longest + "/out.txt", "through the longest name"), 0);
  EXPECT_EQ(read_file(dir / longest + "/out.txt"), "through the longest name");
  EXPECT_EQ(replace(dir / (longest + "d") + "/out.txt", "never"), ENAMETOOLONG);
  EXPECT_EQ(list_dir(dir.path), Names{longest});
}

// A write that fails (here under a file-size limit) keeps the old file
// whole and leaves no temporary.
TEST(OutputFileTest, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  write_file(dir / "out.txt", "old contents");
  auto file = std::make_unique<OutputFile>();
  int error = 0;
  ASSERT_TRUE(output_create(*file, (dir / "out.txt").c_str(), error));

  bool committed;
  {
    e2e::FileSizeLimit limit(64);
    dos_write(file->writer, std::string(200, 'x').data(), 200);
    committed = output_commit(*file, error);
  }

  EXPECT_FALSE(committed);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(file->fd, -1);
  EXPECT_EQ(read_file(dir / "out.txt"), "old contents");
  EXPECT_EQ(list_dir(dir.path), Names{"out.txt"});
}

}  // namespace

namespace {

bool is_root() { return geteuid() == 0; }

// Links in a sticky, world-writable directory, at the end of the path or in
// its middle: another user's is refused, the caller's and the directory
// owner's are followed, whatever the system's setting says.
TEST(OutputFileTest, LinksInAStickyWorldWritableDirectory) {
  if (!is_root()) GTEST_SKIP() << "needs root to give links other owners";
  TempDir dir;
  // The owner of own/ must reach it: root walks there with its rights.
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "pub").c_str(), 01777), 0);
  ASSERT_EQ(chmod((dir / "pub").c_str(), 01777), 0);
  ASSERT_EQ(mkdir((dir / "own").c_str(), 01777), 0);
  ASSERT_EQ(chmod((dir / "own").c_str(), 01777), 0);
  ASSERT_EQ(chown((dir / "own").c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  write_file(dir / "real/victim", "secret");
  ASSERT_EQ(chown((dir / "real/victim").c_str(), kNobody, kNogroup), 0);
  struct Case {
    const char* link;
    const char* points_to;
    uid_t owner;
    const char* path;  // written through
    int error;
  };
  const Case cases[] = {
      {"pub/other.lnk", "../real/victim", kNobody, "pub/other.lnk", kErrorUnsafeLink},
      {"pub/dir.lnk", "../real", kNobody, "pub/dir.lnk/victim", kErrorUnsafeLink},
      {"pub/mine.lnk", "../real/victim", 0, "pub/mine.lnk", 0},
      {"own/owner.lnk", "../real/victim", kNobody, "own/owner.lnk", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    write_file(dir / "real/victim", "secret");
    ASSERT_EQ(symlink(k.points_to, (dir / k.link).c_str()), 0);
    ASSERT_EQ(lchown((dir / k.link).c_str(), k.owner, k.owner), 0);
    int error = 0;
    int fd = open_path_for_reading((dir / k.path).c_str(), error);
    EXPECT_EQ(fd < 0 ? error : 0, k.error);
    if (fd >= 0) close(fd);
    EXPECT_EQ(replace(dir / k.path, "bulletin"), k.error);
    EXPECT_EQ(read_file(dir / "real/victim"), k.error == 0 ? "bulletin" : "secret");
    EXPECT_TRUE(is_link(dir / k.link));
  }
  EXPECT_EQ(list_dir(dir / "real"), Names{"victim"});
}

TEST(OutputFileTest, TemporaryIsPrivateRandomAndBesideItsTarget) {
  TempDir dir;
  mode_t old_mask = umask(0);
  auto first = std::make_unique<OutputFile>();
  auto second = std::make_unique<OutputFile>();
  int error = 0;
  bool created = output_create(*first, (dir / "out.txt").c_str(), error);
  // Even without the lock that marks it live to other processes, this
  // process's own open temporary is no stale one to the second create.
  bool unlocked = created && flock(first->fd, LOCK_UN) == 0;
  created = created && output_create(*second, (dir / "out.txt").c_str(), error);
  umask(old_mask);
  ASSERT_TRUE(unlocked);
  ASSERT_TRUE(created);
  struct stat st;
  ASSERT_EQ(fstat(first->fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_TRUE(is_temporary_of(first->temporary_name, "out.txt")) << first->temporary_name;
  EXPECT_STRNE(first->temporary_name, second->temporary_name);
  EXPECT_EQ(list_dir(dir.path).size(), 2u);
  // One target twice (both bulletins at one path): the second create left
  // the first one's temporary alone, and the last commit wins.
  dos_puts(first->writer, "first");
  dos_puts(second->writer, "second");
  ASSERT_TRUE(output_commit(*first, error));
  ASSERT_TRUE(output_commit(*second, error));
  EXPECT_EQ(read_file(dir / "out.txt"), "second");
  EXPECT_EQ(mode_of(dir / "out.txt"), 0666u);
}

// A run killed with its temporaries open leaves them; the next create for
// the same target removes them, and nothing else.
TEST(OutputFileTest, StaleTemporariesOfTheTargetAreRemoved) {
  TempDir dir;
  const Names kept{".out.txt.qrvn-1234-0", ".out.txt.qrvn-0123456789abcde",
                   ".other.qrvn-0123456789abcdef", "xout.txt.qrvn-0123456789abcdef", "keep.me"};
  for (const std::string& name : kept) write_file(dir / name, "x");
  write_file(dir / ".out.txt.qrvn-0123456789abcdef", "stale");
  write_file(dir / ".out.txt.qrvn-fedcba9876543210", "stale");
  EXPECT_EQ(replace(dir / "out.txt", "new"), 0);
  Names expected = kept;
  expected.push_back("out.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list_dir(dir.path), expected);
}

// Owner, group, set-user-ID bit and extended attributes survive the rename.
TEST(OutputFileTest, ReplacementKeepsOwnerModeAndAttributes) {
  if (!is_root()) GTEST_SKIP() << "needs root to give the file another owner";
  TempDir dir;
  const std::string path = dir / "out.txt";
  write_file(path, "old");
  ASSERT_EQ(chown(path.c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(chmod(path.c_str(), 04751), 0);
  ASSERT_EQ(setxattr(path.c_str(), "user.board", "night", 5, 0), 0);
  ASSERT_EQ(replace(path, "new"), 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNogroup);
  EXPECT_EQ(st.st_mode & 07777, 04751u);
  char value[16] = {};
  EXPECT_EQ(getxattr(path.c_str(), "user.board", value, sizeof value), 5);
  EXPECT_STREQ(value, "night");
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(list_dir(dir.path), Names{"out.txt"});
}

// A file with another hard link is rewritten in place: every name shows
// the new contents, longer or shorter than the old, empty or over an empty
// file.
TEST(OutputFileTest, HardLinkedFileIsRewrittenInPlace) {
  TempDir dir;
  write_file(dir / "out.txt", "the old contents");
  ASSERT_EQ(link((dir / "out.txt").c_str(), (dir / "other.txt").c_str()), 0);
  struct stat before;
  ASSERT_EQ(stat((dir / "out.txt").c_str(), &before), 0);
  for (const std::string contents : {"", "short", "a good deal longer than what stood there"}) {
    ASSERT_EQ(replace(dir / "out.txt", contents), 0);
    EXPECT_EQ(read_file(dir / "other.txt"), contents);
    EXPECT_EQ(read_file(dir / "out.txt"), contents);
  }
  struct stat after;
  ASSERT_EQ(stat((dir / "out.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(list_dir(dir.path), (Names{"other.txt", "out.txt"}));
}

// Writes contents to the stream at path through the layer, which gives it
// milliseconds to take them in; the error, or 0.
int write_stream(const std::string& path, const std::string& contents, int milliseconds) {
  auto file = std::make_unique<OutputFile>();
  file->stream_milliseconds = milliseconds;
  int error = 0;
  if (!output_create(*file, path.c_str(), error)) return error;
  dos_write_raw(file->writer, contents.data(), contents.size());
  return output_commit(*file, error) ? 0 : error;
}

long long monotonic_milliseconds() { return monotonic_nanoseconds() / 1'000'000; }

// A FIFO whose reader stays open but reads nothing (another account's,
// say) fails the write once the stream's time, counted from the open, is
// up, instead of holding the run and its lock for ever; one whose reader
// keeps reading gets every byte, however often the writer must wait for
// room. A run's streams get kStreamWriteMilliseconds.
TEST(OutputFileTest, StreamThatTakesNothingFailsInTime) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int capacity = fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  const std::string bulletin(static_cast<size_t>(capacity) * 3, 'x');  // more than the pipe holds

  auto file = std::make_unique<OutputFile>();
  int error = 0;
  long long before = monotonic_nanoseconds();
  ASSERT_TRUE(output_create(*file, (dir / "fifo").c_str(), error));
  long long after = monotonic_nanoseconds();
  const long long run_time = static_cast<long long>(kStreamWriteMilliseconds) * 1'000'000;
  EXPECT_GE(file->writer.deadline, before + run_time);
  EXPECT_LE(file->writer.deadline, after + run_time);
  output_discard(*file);

  const int short_time = 50;
  alarm(60);  // a write that waits for ever ends the test
  long long start = monotonic_milliseconds();
  EXPECT_EQ(write_stream(dir / "fifo", bulletin, short_time), kErrorStreamStalled);
  long long waited = monotonic_milliseconds() - start;
  alarm(0);
  EXPECT_GE(waited, short_time);  // it gave up at the deadline, not before
  std::string text = file_error_text(kErrorStreamStalled);
  EXPECT_NE(text.find(" " + std::to_string(kStreamWriteMilliseconds / 1000) + " seconds"),
            std::string::npos)
      << text;
  close(reader);

  reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Reads a page only once the pipe is full (or holds the rest), so the
    // writer waits for room again and again until it has written the
    // whole bulletin. Whole pages keep the pipe's pages whole, so that
    // full is the pipe's capacity.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<char> bite(page);
    size_t total = 0;
    while (total < bulletin.size()) {
      int queued = 0;
      if (ioctl(reader, FIONREAD, &queued) != 0) _exit(2);
      size_t rest = bulletin.size() - total;
      if (static_cast<size_t>(queued) < std::min(static_cast<size_t>(capacity), rest)) {
        usleep(100);  // not full yet: the writer is still writing
        continue;
      }
      ssize_t n = read(reader, bite.data(), std::min(page, rest));
      if (n <= 0) _exit(3);
      total += static_cast<size_t>(n);
    }
    char extra;
    _exit(read(reader, &extra, 1) == 0 || errno == EAGAIN ? 0 : 4);
  }
  // However long a loaded machine makes the reader take.
  EXPECT_EQ(write_stream(dir / "fifo", bulletin, 24 * 3600 * 1000), 0);
  close(reader);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A FIFO, a character device and a socket get the bytes as a stream and
// stay what they are; a block device is refused.
TEST(OutputFileTest, SpecialFilesAreWrittenAsStreams) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(replace(dir / "fifo", "through the fifo"), 0);
  char got[64] = {};
  EXPECT_EQ(read(reader, got, sizeof got - 1), 16);
  EXPECT_STREQ(got, "through the fifo");
  close(reader);
  EXPECT_EQ(replace(dir / "fifo", "nobody reads"), ENXIO);  // no waiting for a reader

  int server = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", (dir / "sock").c_str());
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(server, 1), 0);
  ASSERT_EQ(replace(dir / "sock", "through the socket"), 0);
  int peer = accept(server, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  memset(got, 0, sizeof got);
  EXPECT_EQ(read(peer, got, sizeof got - 1), 18);
  EXPECT_STREQ(got, "through the socket");
  close(peer);
  close(server);

  struct stat st;
  ASSERT_EQ(lstat((dir / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat((dir / "sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  if (is_root()) {
    ASSERT_EQ(mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    EXPECT_EQ(replace(dir / "null", "into the null device"), 0);
    ASSERT_EQ(lstat((dir / "null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(mknod((dir / "disk").c_str(), S_IFBLK | 0600, makedev(7, 200)), 0);
    EXPECT_EQ(replace(dir / "disk", "never"), kErrorBlockDevice);
    ASSERT_EQ(lstat((dir / "disk").c_str(), &st), 0);
    EXPECT_TRUE(S_ISBLK(st.st_mode));
  }
  Names expected{"fifo", "sock"};
  if (is_root()) expected = {"disk", "fifo", "null", "sock"};
  EXPECT_EQ(list_dir(dir.path), expected);
}

// A protected file is refused by any name: its own, a link, a hard link.
TEST(OutputFileTest, ProtectedFileIsRefusedByAnyName) {
  TempDir dir;
  write_file(dir / "input", "input");
  ASSERT_EQ(symlink("input", (dir / "soft").c_str()), 0);
  ASSERT_EQ(link((dir / "input").c_str(), (dir / "hard").c_str()), 0);
  FileId id;
  ASSERT_TRUE(file_id_of_path((dir / "input").c_str(), id));
  const ProtectedFile protect[] = {{{id.dev, id.ino + 1}, 1}, {id, 1234}};
  for (const char* name : {"input", "soft", "hard"}) {
    auto file = std::make_unique<OutputFile>();
    int error = 0;
    EXPECT_FALSE(output_create(*file, (dir / name).c_str(), protect, 2, error)) << name;
    EXPECT_EQ(error, 1234) << name;
  }
  auto file = std::make_unique<OutputFile>();
  int error = 0;
  EXPECT_TRUE(output_create(*file, (dir / "other").c_str(), protect, 2, error));
  output_discard(*file);
  EXPECT_EQ(read_file(dir / "input"), "input");
  EXPECT_EQ(list_dir(dir.path), (Names{"hard", "input", "soft"}));
}

}  // namespace

namespace {

// A small tmpfs of its own inside a temporary directory, unmounted when it
// goes: a disk that fills up when the test wants it to.
struct SmallDisk {
  TempDir dir;
  bool mounted = false;
  explicit SmallDisk(const char* size) {
    std::string options = std::string("size=") + size;
    // A tmpfs's root is sticky and world-writable unless told otherwise.
    options += ",mode=0755";
    mounted = mount("tmpfs", dir.path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted) umount2(dir.path.c_str(), MNT_DETACH);
  }
  std::string operator/(const std::string& name) const { return dir / name; }
  // Fills the disk until only bytes are free.
  void leave_free(size_t bytes) const {
    struct statvfs vfs;
    ASSERT_EQ(statvfs(dir.path.c_str(), &vfs), 0);
    size_t free = static_cast<size_t>(vfs.f_bavail) * vfs.f_bsize;
    ASSERT_GT(free, bytes);
    write_file(dir / "filler", std::string(free - bytes, 'f'));
  }
};

// A hard-linked file is rewritten in place; on a disk with room for the
// temporary but not for the longer new contents the rewrite fails before
// it starts, and both names keep the old contents whole.
TEST(InPlaceRewrite, FullDiskKeepsTheOldContentsWhole) {
  if (!is_root()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  SmallDisk disk("256k");
  ASSERT_TRUE(disk.mounted);
  const std::string old(5000, 'o');
  write_file(disk / "out.txt", old);
  ASSERT_EQ(link((disk / "out.txt").c_str(), (disk / "other.txt").c_str()), 0);
  disk.leave_free(48 * 1024);
  EXPECT_EQ(replace(disk / "out.txt", std::string(40000, 'n')), ENOSPC);
  EXPECT_TRUE(read_file(disk / "out.txt") == old);
  EXPECT_TRUE(read_file(disk / "other.txt") == old);
  EXPECT_EQ(list_dir(disk.dir.path), (Names{"filler", "other.txt", "out.txt"}));
}

// An old file of any size costs an in-place rewrite no more memory than the
// new contents: here the board's account has made the bulletin a sparse
// file of 8 GB with a second link, and the rewrite runs under a memory
// limit far below that. Both names get the new contents, cut to length.
TEST(InPlaceRewrite, HugeSparseOldFileIsRewrittenInBoundedMemory) {
  TempDir dir;
  const off_t huge = off_t{8} << 30;
  write_file(dir / "out.txt", "old head");
  if (truncate((dir / "out.txt").c_str(), huge) != 0) GTEST_SKIP() << "no sparse file of 8 GB here";
  ASSERT_EQ(link((dir / "out.txt").c_str(), (dir / "other.txt").c_str()), 0);
  const std::string bulletin(20000, 'n');
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!e2e::kUnderAddressSanitizer) {
      struct rlimit limit = {64L << 20, 64L << 20};
      if (setrlimit(RLIMIT_DATA, &limit) != 0) _exit(2);
    }
    _exit(replace(dir / "out.txt", bulletin) == 0 ? 0 : 1);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  EXPECT_EQ(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, 0);
  struct stat st;
  ASSERT_EQ(stat((dir / "out.txt").c_str(), &st), 0);
  ASSERT_EQ(st.st_size, static_cast<off_t>(bulletin.size()));  // before reading it whole
  EXPECT_TRUE(read_file(dir / "other.txt") == bulletin);
  EXPECT_TRUE(read_file(dir / "out.txt") == bulletin);
  EXPECT_EQ(list_dir(dir.path), (Names{"other.txt", "out.txt"}));
}

// A FIFO renamed over an in-place target between the walk and the rewrite
// is refused at once: no open that waits for a reader, with the signals
// that would end the wait held off.
TEST(InPlaceRewrite, FifoPutInPlaceOfTheTargetIsRefusedAtOnce) {
  TempDir dir;
  write_file(dir / "out.txt", "old");
  ASSERT_EQ(link((dir / "out.txt").c_str(), (dir / "other.txt").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  pid_t child = fork();
  if (child == 0) {
    alarm(5);  // a run that hangs is ended by SIGALRM, which the test sees
    auto file = std::make_unique<OutputFile>();
    int error = 0;
    if (!output_create(*file, (dir / "out.txt").c_str(), error)) _exit(2);
    dos_puts(file->writer, "new");
    if (rename((dir / "fifo").c_str(), (dir / "out.txt").c_str()) != 0) _exit(3);
    bool committed = output_commit(*file, error);
    _exit(!committed && error == kErrorFileReplaced ? 0 : 4);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  EXPECT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
  EXPECT_EQ(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, 0);
  struct stat st;
  ASSERT_EQ(lstat((dir / "out.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(read_file(dir / "other.txt"), "old");
  EXPECT_EQ(list_dir(dir.path), (Names{"other.txt", "out.txt"}));
}

// The old file's attributes are read from the file the walk found, not
// from whatever its name names at the commit.
TEST(OutputFileTest, AttributesComeFromTheFileTheWalkFound) {
  TempDir dir;
  write_file(dir / "out.txt", "old");
  write_file(dir / "swapped", "another file");
  ASSERT_EQ(setxattr((dir / "out.txt").c_str(), "user.board", "walked", 6, 0), 0);
  ASSERT_EQ(setxattr((dir / "swapped").c_str(), "user.board", "swaps", 5, 0), 0);
  ASSERT_EQ(chmod((dir / "out.txt").c_str(), 0640), 0);
  ASSERT_EQ(chmod((dir / "swapped").c_str(), 0604), 0);
  auto file = std::make_unique<OutputFile>();
  int error = 0;
  ASSERT_TRUE(output_create(*file, (dir / "out.txt").c_str(), error));
  dos_puts(file->writer, "new");
  ASSERT_EQ(rename((dir / "swapped").c_str(), (dir / "out.txt").c_str()), 0);
  ASSERT_TRUE(output_commit(*file, error));
  char value[16] = {};
  EXPECT_EQ(getxattr((dir / "out.txt").c_str(), "user.board", value, sizeof value), 6);
  EXPECT_STREQ(value, "walked");
  EXPECT_EQ(mode_of(dir / "out.txt"), 0640u);
  EXPECT_EQ(read_file(dir / "out.txt"), "new");
}

// A socket is connected to through the descriptor of the one the walk
// found, never by its path again: so even one whose path is longer than a
// socket address holds is reached.
TEST(OutputFileTest, SocketIsReachedThroughWhatTheWalkFound) {
  TempDir dir;
  std::string deep = dir.path;
  while (deep.size() < 120) {
    deep += "/" + std::string(20, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  int server = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strcpy(address.sun_path, "sock");
  int here = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  int bound = bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ASSERT_EQ(fchdir(here), 0);
  close(here);
  ASSERT_EQ(bound, 0);
  ASSERT_EQ(listen(server, 1), 0);
  EXPECT_EQ(replace(deep + "/sock", "through the socket"), 0);
  int peer = accept4(server, nullptr, nullptr, SOCK_NONBLOCK);
  char got[64] = {};
  EXPECT_EQ(peer >= 0 ? read(peer, got, sizeof got - 1) : -1, 18);
  EXPECT_STREQ(got, "through the socket");
  if (peer >= 0) close(peer);
  close(server);
}

// Two processes writing one target: the second one's clean-up leaves the
// first one's temporary alone (it is locked as live), and both commits
// succeed; a temporary no one holds is still removed.
TEST(OutputFileTest, LiveTemporaryOfAnotherProcessIsKept) {
  TempDir dir;
  write_file(dir / ".out.txt.qrvn-0123456789abcdef", "left by a killed run");
  int ready[2];
  int go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  if (child == 0) {
    auto file = std::make_unique<OutputFile>();
    int error = 0;
    if (!output_create(*file, (dir / "out.txt").c_str(), error)) _exit(2);
    dos_puts(file->writer, "first");
    char c = 'r';
    if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
    _exit(output_commit(*file, error) ? 0 : 10 + (error & 0x3f));
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(replace(dir / "out.txt", "second"), 0);
  EXPECT_EQ(write(go[1], &c, 1), 1);
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  EXPECT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "the first writer's commit failed";
  EXPECT_EQ(read_file(dir / "out.txt"), "first");
  EXPECT_EQ(list_dir(dir.path), Names{"out.txt"});
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

// A new file in a directory with a default ACL gets what a plain creation
// there gives: no umask on top, the ACL's entries in force.
TEST(OutputFileTest, NewFileHonoursTheDirectorysDefaultAcl) {
  if (std::system("command -v setfacl >/dev/null") != 0)
    GTEST_SKIP() << "setfacl is missing (package acl)";
  TempDir dir;
  std::string set = "setfacl -d -m u:12345:rw,g::r,o::r '" + dir.path + "'";
  ASSERT_EQ(std::system(set.c_str()), 0);
  mode_t old_mask = umask(022);
  int probe = open((dir / "plain").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  int error = replace(dir / "new.txt", "new");
  umask(old_mask);
  ASSERT_GE(probe, 0);
  close(probe);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(mode_of(dir / "new.txt"), mode_of(dir / "plain"));
  EXPECT_EQ(mode_of(dir / "new.txt"), 0664u);
  char plain[256];
  char made[256];
  ssize_t plain_size =
      getxattr((dir / "plain").c_str(), "system.posix_acl_access", plain, sizeof plain);
  ssize_t made_size =
      getxattr((dir / "new.txt").c_str(), "system.posix_acl_access", made, sizeof made);
  ASSERT_GT(plain_size, 0);
  ASSERT_EQ(made_size, plain_size);
  EXPECT_EQ(std::string(made, static_cast<size_t>(made_size)),
            std::string(plain, static_cast<size_t>(plain_size)));
}

// A file replaced in a directory with a default ACL carries exactly the
// ACL the old file had, or none when it had none: not the entries its
// temporary took from the directory, which would let another account in.
TEST(OutputFileTest, ReplacedFileKeepsItsOwnAclNotTheDirectorysDefault) {
  if (std::system("command -v setfacl >/dev/null") != 0)
    GTEST_SKIP() << "setfacl is missing (package acl)";
  TempDir dir;
  ASSERT_EQ(std::system(("setfacl -d -m u:12345:rwx '" + dir.path + "'").c_str()), 0);
  struct Case {
    const char* name;
    const char* acl;  // the old file's own entries, or none
  };
  const Case cases[] = {{"plain", nullptr}, {"own_acl", "u:23456:r"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string path = dir / k.name;
    write_file(path, "old");
    // Without the directory's entries: a file that had none of them.
    ASSERT_EQ(removexattr(path.c_str(), "system.posix_acl_access"), 0);
    ASSERT_EQ(chmod(path.c_str(), 0660), 0);
    if (k.acl != nullptr) {
      ASSERT_EQ(std::system(("setfacl -m " + std::string(k.acl) + " '" + path + "'").c_str()), 0);
    }
    char before[256];
    ssize_t before_size = getxattr(path.c_str(), "system.posix_acl_access", before, sizeof before);
    ASSERT_EQ(before_size < 0, k.acl == nullptr);
    mode_t mode = mode_of(path);
    ASSERT_EQ(replace(path, "new"), 0);
    char after[256];
    ssize_t after_size = getxattr(path.c_str(), "system.posix_acl_access", after, sizeof after);
    ASSERT_EQ(after_size, before_size);
    if (after_size > 0) {
      EXPECT_EQ(std::string(after, static_cast<size_t>(after_size)),
                std::string(before, static_cast<size_t>(before_size)));
    }
    EXPECT_EQ(mode_of(path), mode);
    EXPECT_EQ(read_file(path), "new");
  }
}

// Every name a directory can hold can be written: the temporary of a long
// name carries as much of it as fits.
TEST(OutputFileTest, AnyLegalNameGetsATemporary) {
  TempDir dir;
  for (size_t length : {232u, 233u, 255u}) {
    std::string name(length, 'n');
    EXPECT_EQ(replace(dir / name, "bulletin"), 0) << length;
    EXPECT_EQ(read_file(dir / name), "bulletin") << length;
    EXPECT_EQ(replace(dir / name, "again"), 0) << length;
  }
  EXPECT_EQ(list_dir(dir.path).size(), 3u);
}

// In a sticky world-writable directory a file of neither the caller nor the
// directory's owner is never written (a hard link planted there, a FIFO);
// a hard link there to the caller's own file gets a new file by a rename,
// and the file it was linked to stays as it was.
TEST(OutputFileTest, FilesOfOthersInAStickyWorldWritableDirectory) {
  if (!is_root()) GTEST_SKIP() << "needs root to give files other owners";
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "pub").c_str(), 01777), 0);
  ASSERT_EQ(chmod((dir / "pub").c_str(), 01777), 0);
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  write_file(dir / "real/theirs", "nobody's file");
  ASSERT_EQ(chown((dir / "real/theirs").c_str(), kNobody, kNogroup), 0);
  write_file(dir / "real/mine", "root's file");
  ASSERT_EQ(chmod((dir / "real/mine").c_str(), 0600), 0);
  // Made by root here: a system with protected hard links lets no one else.
  ASSERT_EQ(link((dir / "real/theirs").c_str(), (dir / "pub/theirs.lnk").c_str()), 0);
  ASSERT_EQ(link((dir / "real/mine").c_str(), (dir / "pub/mine.lnk").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "pub/fifo").c_str(), 0666), 0);
  ASSERT_EQ(chown((dir / "pub/fifo").c_str(), kNobody, kNogroup), 0);
  EXPECT_EQ(replace(dir / "pub/theirs.lnk", "bulletin"), kErrorOthersFile);
  EXPECT_EQ(replace(dir / "pub/fifo", "bulletin"), kErrorOthersFile);
  EXPECT_EQ(replace(dir / "pub/mine.lnk", "bulletin"), 0);
  EXPECT_EQ(read_file(dir / "real/theirs"), "nobody's file");
  EXPECT_EQ(read_file(dir / "real/mine"), "root's file");
  EXPECT_EQ(read_file(dir / "pub/mine.lnk"), "bulletin");
  struct stat st;
  ASSERT_EQ(stat((dir / "real/mine").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(list_dir(dir / "pub"), (Names{"fifo", "mine.lnk", "theirs.lnk"}));
}

}  // namespace
