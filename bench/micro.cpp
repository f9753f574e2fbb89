// Micro-benchmarks of the generator's inner work: the condition of one line,
// the decision over one line, and the whole line loop over a template file.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/generator.h"
#include "platform/files.h"

namespace {

using namespace quentaro;

OptionStates SomeStates() {
  // The braces set every entry to false, so only B (index 1) and D (index 3) are on.
  OptionStates states{};
  states['B' - 'A'] = true;
  states['D' - 'A'] = true;
  return states;
}

// Lines of each kind: unconditional, conditional kept and dropped, a tab,
// one longer than the cut.
std::vector<std::string> SampleLines() {
  return {
      " DEVICE=C:\\DRIVERS\\DRV0000000.SYS /X:0000",
      "B|c DEVICE=C:\\DRIVERS\\DRV0000001.SYS /X:0001",
      "\tREM a tab first, then text",
      "f DEVICE=C:\\DRIVERS\\DRV0000003.SYS /X:0003",
      std::string(200, 'x'),
  };
}

void BM_EvaluateCondition(benchmark::State& state) {
  const std::vector<std::string> prefixes = {"A",     "B|c",      "D&E", "f",
                                             "G|H&i", "ABCDEFGH", "J",   "k&L"};
  const OptionStates states = SomeStates();
  std::size_t i = 0;
  for (auto _ : state) {
    // DoNotOptimize keeps the result in use; without it the compiler could drop the call being
    // timed.
    benchmark::DoNotOptimize(EvaluateCondition(prefixes[i], states));
    // Walks the eight prefixes in turn, 7 going back to 0, so the reported time is an average over
    // the mix.
    i = (i + 1) % prefixes.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateCondition);

void BM_DecideLine(benchmark::State& state) {
  const std::vector<std::string> lines = SampleLines();
  const OptionStates states = SomeStates();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecideLine(lines[i], states));
    i = (i + 1) % lines.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecideLine);

// The decision the line loop makes: in the line's own buffer, no copy.
void BM_DecideLineInPlace(benchmark::State& state) {
  const std::vector<std::string> lines = SampleLines();
  const OptionStates states = SomeStates();
  std::string line;
  // Room for the longest sample, 200 characters, so no assignment in the timed loop has to
  // allocate.
  line.reserve(256);
  std::size_t i = 0;
  for (auto _ : state) {
    // Refilled on each pass because the decision works in this buffer and may change it; the time
    // therefore includes this copy.
    line.assign(lines[i]);
    benchmark::DoNotOptimize(DecideLineInPlace(line, states));
    i = (i + 1) % lines.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecideLineInPlace);

// The line loop over a real file on a mapped drive: read, decide, hand on.
class TemplateFile {
 public:
  explicit TemplateFile(int lines) {
    // An array, not a pointer to a literal, because mkdtemp writes the folder's real name over the
    // six X's.
    char pattern[] = "/tmp/quentaro-bench-XXXXXX";
    folder_ = mkdtemp(pattern);
    std::FILE* file = std::fopen((folder_ + "/LOOP.OPT").c_str(), "wb");
    const char* conditions[] = {"A", "B|c", "D&E", "f", "G|H&i", "J", "k&L", "b"};
    for (int i = 0; i < lines; ++i) {
      if (i % 2 == 0) {
        std::fprintf(file, " DEVICE=C:\\DRIVERS\\DRV%07d.SYS /X:%04d\r\n", i, i % 9973);
      } else {
        // Only odd i come here, so i / 2 is what steps through all eight conditions: 1 gives "A",
        // 3 gives "B|c", 15 gives "b", 17 "A" again. With i % 8 only four of them would ever be
        // used.
        std::fprintf(file, "%s DEVICE=C:\\DRIVERS\\DRV%07d.SYS /X:%04d\r\n",
                     conditions[(i / 2) % 8], i, i % 9973);
      }
    }
    std::fclose(file);
    // Must come before InitDrives, so that drive C is already set to the new folder when the
    // drives are set up.
    setenv("QUENTARO_DRIVES", ("C=" + folder_).c_str(), 1);
    if (chdir(folder_.c_str()) != 0) std::abort();
    std::string error;
    if (!platform::InitDrives(error)) std::abort();
  }
  ~TemplateFile() { std::filesystem::remove_all(folder_); }

 private:
  std::string folder_;
};

void BM_CopyKeptLines(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  // Built before the loop, so writing the template is not timed; opening and closing it on each
  // pass is.
  TemplateFile file(lines);
  const OptionStates states = SomeStates();
  std::size_t written = 0;
  for (auto _ : state) {
    platform::TextFile input;
    platform::OpenTextForReading(input, "C:\\LOOP.OPT");
    platform::FetchIoResult();
    CopyKeptLines(input, states, [&](std::string_view line) {
      written += line.size();
      return true;
    });
    platform::CloseText(input);
    platform::FetchIoResult();
  }
  benchmark::DoNotOptimize(written);
  // Counts template lines read, not lines kept: 10 iterations over 100000 lines give 1000000
  // items.
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_CopyKeptLines)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
