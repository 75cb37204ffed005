// Parse throughput over a corpus of real files, single-threaded.
//
//   ZORUZE_PARSE_CORPUS=DIR build/bench/parse_bench
//
// DIR (default /tmp/bench-compile/files, the layout of bench-compile/corpus.mjs) is walked for
// .js .mjs .cjs .jsx .ts .mts .cts .tsx files, which are read into memory once. Each iteration
// parses every file with a fresh arena. Reports bytes per second and, as counters, the arena
// size relative to the source size and the files that did not parse.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "arena.h"
#include "parser.h"
#include "source_kind.h"

namespace {

struct File {
  std::string path;
  std::string text;
  zoruze::js::SourceKind kind;
};

const std::vector<File>& corpus() {
  static const std::vector<File> files = [] {
    std::vector<File> out;
    const char* env = std::getenv("ZORUZE_PARSE_CORPUS");
    std::filesystem::path root = env ? env : "/tmp/bench-compile/files";
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      std::string ext = it->path().extension().string();
      if (ext != ".js" && ext != ".mjs" && ext != ".cjs" && ext != ".jsx" && ext != ".ts" &&
          ext != ".mts" && ext != ".cts" && ext != ".tsx")
        continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream ss;
      ss << in.rdbuf();
      std::string p = it->path().string();
      out.push_back(File{p, ss.str(), zoruze::js::source_kind_from_path(p)});
    }
    return out;
  }();
  return files;
}

void BM_ParseCorpus(benchmark::State& state) {
  const auto& files = corpus();
  if (files.empty()) {
    state.SkipWithError("no files: set ZORUZE_PARSE_CORPUS");
    return;
  }
  std::size_t bytes = 0;
  for (const File& f : files) bytes += f.text.size();
  std::size_t arena_bytes = 0;
  int rejected = 0;
  for (auto _ : state) {
    arena_bytes = 0;
    rejected = 0;
    for (const File& f : files) {
      zoruze::js::Arena arena;
      zoruze::js::ParseResult r = zoruze::js::parse(arena, f.text, f.kind);
      benchmark::DoNotOptimize(r.program);
      arena_bytes += arena.bytes_reserved();
      rejected += !r.errors.empty();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["arena_ratio"] = static_cast<double>(arena_bytes) / static_cast<double>(bytes);
  state.counters["rejected"] = rejected;
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
