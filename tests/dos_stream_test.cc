#include "dos_stream.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

// Everything the reader hands out up to the end of the data.
std::string read_all(DosReader& reader) {
  std::string got;
  for (int c = dos_getc(reader); c != kEndOfData; c = dos_getc(reader)) {
    got.push_back(static_cast<char>(c));
  }
  return got;
}

// What a DOS text-mode read of raw gives, computed independently.
std::string dos_view(const std::string& raw) {
  std::string view;
  for (char c : raw) {
    if (c == '\x1a') break;
    if (c != '\r') view.push_back(c);
  }
  return view;
}

// A reader over memory or over a file holding the same bytes.
struct Source {
  e2e::TempDir dir;
  std::string bytes;
  int fd = -1;
  std::unique_ptr<DosReader> reader = std::make_unique<DosReader>();
  Source(const std::string& data, bool from_file) : bytes(data) {
    if (!from_file) {
      dos_reader_open_memory(*reader, bytes.data(), bytes.size());
      return;
    }
    e2e::write_file(dir / "data", bytes);
    fd = open((dir / "data").c_str(), O_RDONLY);
    dos_reader_open_fd(*reader, fd);
  }
  ~Source() {
    if (fd >= 0) close(fd);
  }
};

class DosReaderTest : public testing::TestWithParam<bool> {};

TEST_P(DosReaderTest, DropsCarriageReturnsAndStopsAtCtrlZ) {
  struct Case {
    std::string raw;
    std::string expected;
  };
  const Case cases[] = {
      {"a\rb\r\r\nc\r", "ab\nc"},
      {"\r\n\r\n", "\n\n"},
      {std::string("x\0y\xff\x1bz", 6), std::string("x\0y\xff\x1bz", 6)},  // ordinary bytes
      {"text\x1a" "after\r\nmore", "text"},
      {"\x1a" "nothing", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    Source source(c.raw, GetParam());
    EXPECT_EQ(read_all(*source.reader), c.expected) << testing::PrintToString(c.raw);
    // The end of the data stays the end.
    EXPECT_EQ(dos_getc(*source.reader), kEndOfData);
  }
}

TEST_P(DosReaderTest, ReadsAcrossBufferBoundaries) {
  // CRs and line ends straddle each refill; Ctrl-Z sits just past the
  // second boundary.
  std::string raw;
  for (size_t i = 0; raw.size() < 3 * kStreamBufferSize; ++i) {
    raw += (i % 7 == 0) ? "\r\r\n" : "line " + std::to_string(i) + "\r\n";
  }
  raw[kStreamBufferSize - 1] = '\r';
  raw[kStreamBufferSize] = '\r';
  raw[2 * kStreamBufferSize + 3] = '\x1a';
  Source source(raw, GetParam());
  std::string got = read_all(*source.reader);
  EXPECT_EQ(got, dos_view(raw));
  EXPECT_GT(got.size(), 2 * kStreamBufferSize - 4000);
}

TEST_P(DosReaderTest, SeekTakesRawOffsetsAndClearsEndAndPushback) {
  std::string raw = "ab\r\ncd\r\nef\x1agh";
  raw += std::string(3 * kStreamBufferSize, '.');
  raw += "\r\nTAIL\x1a" "hidden";
  Source source(raw, GetParam());
  DosReader& r = *source.reader;
  EXPECT_EQ(read_all(r), "ab\ncd\nef");

  dos_seek(r, 4);  // the raw offset of 'c', CRs counted
  EXPECT_EQ(dos_getc(r), 'c');
  EXPECT_EQ(dos_getc(r), 'd');
  EXPECT_EQ(dos_getc(r), '\n');  // the CR before it was dropped
  EXPECT_EQ(dos_tell(r), 8);
  dos_unget(r, 'Q');
  dos_seek(r, 11);  // past the Ctrl-Z
  EXPECT_EQ(dos_getc(r), 'g');

  long tail = static_cast<long>(raw.find("TAIL"));
  dos_seek(r, tail - 2);  // on the CR before TAIL
  EXPECT_EQ(read_all(r), "\nTAIL");

  dos_seek(r, static_cast<long>(raw.size()) + 100);
  EXPECT_EQ(dos_getc(r), kEndOfData);
  dos_seek(r, 0);
  EXPECT_EQ(dos_getc(r), 'a');
}

TEST_P(DosReaderTest, UngetGivesBackOneCharacter) {
  Source source("xy", GetParam());
  DosReader& r = *source.reader;
  EXPECT_EQ(dos_getc(r), 'x');
  dos_unget(r, 'x');
  EXPECT_EQ(dos_getc(r), 'x');
  EXPECT_EQ(dos_getc(r), 'y');
  EXPECT_EQ(dos_getc(r), kEndOfData);
  dos_unget(r, 'y');  // given back after the end of the data
  EXPECT_EQ(dos_getc(r), 'y');
  EXPECT_EQ(dos_getc(r), kEndOfData);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, DosReaderTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "File" : "Memory";
                         });

// LF to CR LF, everything else as it is, also across buffer boundaries.
// A writer on a new file in a temporary directory.
struct FileSink {
  e2e::TempDir dir;
  int fd = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::unique_ptr<DosWriter> writer = std::make_unique<DosWriter>();
  FileSink() { dos_writer_open_fd(*writer, fd); }
  ~FileSink() { close_file(); }
  void close_file() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  std::string contents() {
    close_file();
    return e2e::read_file(dir / "out");
  }
};

TEST(DosWriterTest, TurnsLineFeedsIntoCrLf) {
  std::string input = "a\nb\r\nc";
  input += std::string("\x00\xff\x1a", 3);
  for (size_t i = 0; i < 2 * kStreamBufferSize; ++i) input += (i % 3 == 0) ? '\n' : 'x';
  std::string expected;
  for (char c : input) {
    if (c == '\n') expected += '\r';
    expected += c;
  }

  std::string memory;
  auto to_memory = std::make_unique<DosWriter>();
  dos_writer_open_memory(*to_memory, &memory);
  dos_write(*to_memory, input.data(), input.size());
  EXPECT_TRUE(dos_flush(*to_memory));
  EXPECT_EQ(memory, expected);

  FileSink file;
  ASSERT_GE(file.fd, 0);
  dos_puts(*file.writer, "a\nb\r\nc");
  dos_write(*file.writer, input.data() + 6, input.size() - 6);
  EXPECT_TRUE(dos_flush(*file.writer));
  EXPECT_EQ(file.contents(), expected);
}

// Raw bytes go out unchanged, after what the writer held translated.
TEST(DosWriterTest, RawWritesKeepTheirBytesInOrder) {
  FileSink file;
  ASSERT_GE(file.fd, 0);
  dos_puts(*file.writer, "a\n");
  dos_write_raw(*file.writer, "1\r\n\r\r2\n", 7);
  dos_puts(*file.writer, "b\n");
  EXPECT_TRUE(dos_flush(*file.writer));
  EXPECT_EQ(file.contents(), "a\r\n1\r\n\r\r2\nb\r\n");
}

TEST(DosWriterTest, ErrorOnClosedDescriptorIsSticky) {
  e2e::TempDir dir;
  int fd = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  close(fd);
  auto writer = std::make_unique<DosWriter>();
  dos_writer_open_fd(*writer, fd);
  dos_puts(*writer, "lost\n");
  EXPECT_FALSE(dos_flush(*writer));
  EXPECT_EQ(writer->error, EBADF);
  EXPECT_FALSE(dos_flush(*writer));
  EXPECT_EQ(writer->error, EBADF);
}

// Under a file-size limit the write fails part way; once it has failed the
// writer writes nothing more, even when writing would work again.
TEST(DosWriterTest, ErrorUnderFileSizeLimitIsSticky) {
  FileSink file;
  ASSERT_GE(file.fd, 0);
  DosWriter& writer = *file.writer;
  bool first;
  {
    e2e::FileSizeLimit limit(100);
    dos_write(writer, std::string(300, 'x').data(), 300);
    first = dos_flush(writer);
  }

  EXPECT_FALSE(first);
  EXPECT_EQ(writer.error, EFBIG);
  dos_puts(writer, "more");
  EXPECT_FALSE(dos_flush(writer));
  EXPECT_EQ(writer.error, EFBIG);
  EXPECT_EQ(file.contents(), std::string(100, 'x'));
}

}  // namespace
