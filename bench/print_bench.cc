// Print throughput: every file of a list is parsed once, then printed readable and minified
// over and over; bytes are source bytes, so MB/s compare with the parser's figure.
//
//   ZORUZE_PRINT_FILES=list.txt print_bench     (one path a line)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arena.h"
#include "parser.h"
#include "printer.h"
#include "source_kind.h"

namespace js = zoruze::js;

namespace {

struct Parsed {
  std::string source;
  std::unique_ptr<js::Arena> arena;
  js::Program* program = nullptr;
};

const std::vector<Parsed>& corpus() {
  static const std::vector<Parsed> files = [] {
    std::vector<Parsed> parsed;
    const char* list = std::getenv("ZORUZE_PRINT_FILES");
    if (!list) return parsed;
    std::ifstream in(list);
    std::string path;
    while (std::getline(in, path)) {
      if (path.empty()) continue;
      std::ifstream f(path, std::ios::binary);
      if (!f) continue;
      std::stringstream ss;
      ss << f.rdbuf();
      Parsed p;
      p.source = ss.str();
      p.arena = std::make_unique<js::Arena>();
      js::ParseResult r = js::parse(*p.arena, p.source, js::source_kind_from_path(path));
      if (!r.errors.empty()) continue;
      // Only trees the printer takes as they are (JavaScript files).
      std::string text, error;
      if (!js::print_checked(*r.program, p.source, {}, text, error)) continue;
      p.program = r.program;
      parsed.push_back(std::move(p));
    }
    return parsed;
  }();
  return files;
}

void print_all(benchmark::State& state, bool minify) {
  const std::vector<Parsed>& files = corpus();
  if (files.empty()) {
    state.SkipWithError("set ZORUZE_PRINT_FILES to a list of JavaScript files");
    return;
  }
  std::size_t bytes = 0;
  for (const Parsed& p : files) bytes += p.source.size();
  for (auto _ : state) {
    for (const Parsed& p : files) {
      std::string out = js::print(*p.program, p.source, js::PrintOptions{minify});
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["files"] = static_cast<double>(files.size());
}

void BM_PrintReadable(benchmark::State& state) { print_all(state, false); }
void BM_PrintMinified(benchmark::State& state) { print_all(state, true); }

}  // namespace

BENCHMARK(BM_PrintReadable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintMinified)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
