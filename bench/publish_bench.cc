// qvdb publish's work for each board file (a bulletin's bytes made the
// board's: its codes, the text its codes would catch broken, the code page)
// against its yardstick in the same process, a plain copy of the bulletin,
// and against qvdb html's screen and page of the same bytes. Each
// benchmark reports both ratios, for a typical bulletin of 0.5 to 16 MiB
// (qvdb's input bound), so that the cost is seen to stay linear.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "board.h"
#include "caller_screen.h"
#include "html_page.h"

namespace {

// A typical ANSI bulletin: the clear and pause codes, then lines of prose
// with colour sequences around names and capitals.
std::string typical_bulletin(size_t size) {
  std::string bytes = "\x1b[2J@MOREON@\x1b[40m\x1b[17C\x1b[0;1;36mQuorvanth Bulletin Maker\r\n";
  const std::string line =
      "\x1b[0;37;40mThe \x1b[1;31;40mHarbor\x1b[0;37;40m fees rose to $12.50 in 1987, "
      "\x1b[1;33;44m\"TOBIN\"\x1b[0;37;40m said.\r\n";
  bytes.reserve(size);
  while (bytes.size() + line.size() + 9 <= size) bytes += line;
  bytes += "@MOREOFF@";
  return bytes;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The board file is the i-th of all boards' files, in the table's order.
const BoardFile* board_file(int i, const Board*& board) {
  int count = 0;
  const Board* const* table = boards(count);
  for (int b = 0; b < count; ++b) {
    for (int k = 0; k < table[b]->file_count; ++k) {
      if (table[b]->files[k].from != BulletinKind::kAnsi) continue;
      if (i-- == 0) {
        board = table[b];
        return &table[b]->files[k];
      }
    }
  }
  return nullptr;
}

void BM_PublishOverCopy(benchmark::State& state) {
  const Board* board = nullptr;
  const BoardFile* file = board_file(static_cast<int>(state.range(0)), board);
  if (file == nullptr) {
    state.SkipWithError("no such board file");
    return;
  }
  size_t size = static_cast<size_t>(state.range(1)) << 19;  // half MiB steps
  std::string bytes = typical_bulletin(size);
  double publish_seconds = 0, copy_seconds = 0, html_seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    BoardOutput out = write_board_file(*file, bytes);
    publish_seconds += seconds_since(start);
    benchmark::DoNotOptimize(out.bytes.data());
    start = std::chrono::steady_clock::now();
    std::string copy = bytes;
    copy_seconds += seconds_since(start);
    benchmark::DoNotOptimize(copy.data());
    start = std::chrono::steady_clock::now();
    std::string page = html_page(draw_bulletin(bytes));
    html_seconds += seconds_since(start);
    benchmark::DoNotOptimize(page.data());
  }
  state.SetLabel(std::string(board->name) + " " + file->suffix);
  state.counters["MiB"] = static_cast<double>(size) / (1 << 20);
  state.counters["over_copy"] = publish_seconds / copy_seconds;
  state.counters["over_html"] = publish_seconds / html_seconds;
  state.counters["MB/s"] =
      static_cast<double>(state.iterations()) * static_cast<double>(size) / publish_seconds / 1e6;
}
// The ANSI bulletin's file of each board (six), sizes 0.5, 1, 4 and 16 MiB.
BENCHMARK(BM_PublishOverCopy)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {1, 2, 8, 32}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
