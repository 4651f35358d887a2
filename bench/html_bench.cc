// qvdb html's work (the caller's screen drawn from a bulletin, then its
// page) and qvdb preview's to the terminal (the screen, then its rows)
// against a yardstick in the same process: one plain pass over the
// same bytes that escapes them for HTML, what a converter that draws no
// screen at all does. Each benchmark reports the ratio of the two times,
// measured in turn on the same input, for inputs of 0.5 to 16 MiB (qvdb's
// input bound): a typical bulletin and the inputs that make a screen work
// hardest.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "caller_screen.h"
#include "html_page.h"
#include "terminal_text.h"

namespace {

// The unit each input repeats.
const char* const kUnits[] = {
    // A typical line of an ANSI bulletin: colour sequences around names,
    // capitals and prose.
    "\x1b[0;37;40mThe \x1b[1;31;40mHarbor\x1b[0;37;40m fees rose to $12.50 in 1987, "
    "\x1b[1;33;44m\"TOBIN\"\x1b[0;37;40m said.\r\n",
    // The cursor sent far down, a character written there, the screen
    // cleared: each clear starts a new generation of the rows the cursor
    // made, however many.
    "\x1b[60000Bx\x1b[2J",
    // Line ends only: past the last row, every one scrolls the screen.
    "\r\n",
    // A whole row passed and erased up to the cursor: 80 cells for 9 bytes.
    "\x1b[80C\x1b[1K",
    // A row erased in a colour, then a line end: 80 cells for 9 bytes, each
    // row kept, until the screen's cells reach their bound.
    "\x1b[41m\x1b[K\n",
    // A character at the end of a row passed whole: 80 cells for 6 bytes.
    "\x1b[80Cx",
    // A line inserted at the top, moving every row below it.
    "\x1b[H\x1b[L",
};
const char* const kUnitNames[] = {"typical",     "far_down_and_clear", "line_ends",
                                  "erase_row",   "coloured_erase",     "full_rows",
                                  "insert_lines"};

std::string input_of(int unit, size_t size) {
  std::string bytes;
  bytes.reserve(size);
  std::string piece = kUnits[unit];
  while (bytes.size() + piece.size() <= size) bytes += piece;
  bytes.append(piece, 0, size - bytes.size());
  return bytes;
}

// The yardstick: every byte looked at once and written out, escaped.
std::string plain_pass(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c; break;
    }
  }
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One run of the yardstick over bytes, in seconds.
double plain_pass_seconds(const std::string& bytes) {
  auto start = std::chrono::steady_clock::now();
  std::string plain = plain_pass(bytes);
  double seconds = seconds_since(start);
  benchmark::DoNotOptimize(plain.data());
  return seconds;
}

// The run's unit, its size and how long the work took beside the yardstick.
void set_ratio(benchmark::State& state, int unit, size_t size, double seconds,
               double plain_seconds) {
  state.SetLabel(kUnitNames[unit]);
  state.counters["MiB"] = static_cast<double>(size) / (1 << 20);
  state.counters["ratio"] = seconds / plain_seconds;
}

void BM_HtmlOverPlainPass(benchmark::State& state) {
  int unit = static_cast<int>(state.range(0));
  size_t size = static_cast<size_t>(state.range(1)) << 19;  // half MiB steps
  std::string bytes = input_of(unit, size);
  double html_seconds = 0, plain_seconds = 0;
  size_t page_bytes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::string page = html_page(draw_bulletin(bytes));
    html_seconds += seconds_since(start);
    page_bytes = page.size();
    benchmark::DoNotOptimize(page.data());
    plain_seconds += plain_pass_seconds(bytes);
  }
  set_ratio(state, unit, size, html_seconds, plain_seconds);
  state.counters["html_MB/s"] =
      static_cast<double>(state.iterations()) * static_cast<double>(size) / html_seconds / 1e6;
  state.counters["page"] = static_cast<double>(page_bytes);
}
// Units 0-6, sizes 0.5, 1, 2, 4, 8 and 16 MiB.
BENCHMARK(BM_HtmlOverPlainPass)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {1, 2, 4, 8, 16, 32}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// qvdb preview's work to the terminal: the same screen, then its rows with
// their SGR colours in pieces as the command writes them, against the same
// yardstick.
void BM_PreviewOverPlainPass(benchmark::State& state) {
  int unit = static_cast<int>(state.range(0));
  size_t size = static_cast<size_t>(state.range(1)) << 19;
  std::string bytes = input_of(unit, size);
  double preview_seconds = 0, plain_seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    Screen screen = draw_bulletin(bytes);
    std::string piece;
    for (size_t r = 0; r < screen.rows.size(); ++r) {
      if (r > 0) piece += '\n';
      append_terminal_row(piece, screen, r);
      if (piece.size() >= 64 * 1024) {
        benchmark::DoNotOptimize(piece.data());
        piece.clear();
      }
    }
    benchmark::DoNotOptimize(piece.data());
    preview_seconds += seconds_since(start);
    plain_seconds += plain_pass_seconds(bytes);
  }
  set_ratio(state, unit, size, preview_seconds, plain_seconds);
}
BENCHMARK(BM_PreviewOverPlainPass)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {1, 32}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
