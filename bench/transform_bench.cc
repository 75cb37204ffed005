// Single-threaded compiler throughput over a corpus directory: parse alone, readable and
// minified print, the whole Server-mode transform_file, arena bytes per source byte, and a
// cache hit of ZoruzeCore::load_module next to a plain read of the same file.
//
//   transform_bench [benchmark flags] CORPUS
//   ZORUZE_BENCH_CORPUS=CORPUS transform_bench [benchmark flags]
//
// CORPUS is a directory laid out by ../shared/bench-compile/corpus.mjs (manifest.tsv and
// files/<kind>/...), or any directory of sources (walked; kind from the first path
// component under it, else from the extension). Every measurement exists for all files and
// once per kind (ts, tsx, dts, js, big) so that figures line up with the peers' per-kind
// medians. MB/s in the JSON output are bytes_per_second / 1e6 of source bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arena.h"
#include "env.h"
#include "file_io.h"
#include "mode.h"
#include "parser.h"
#include "printer.h"
#include "resolve.h"
#include "source_kind.h"
#include "transform.h"
#include "zoruze_core.h"

namespace fs = std::filesystem;
namespace js = zoruze::js;

namespace {

struct SourceFile {
  fs::path path;
  std::string kind;  // ts, tsx, dts, js, big
  std::string text;
};

struct Corpus {
  fs::path root;  // the directory the files live under (the compile root)
  std::vector<SourceFile> files;
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

std::string kind_from_extension(const fs::path& p) {
  const std::string name = p.filename().string();
  auto ends = [&](std::string_view s) {
    return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
  };
  if (ends(".d.ts") || ends(".d.mts") || ends(".d.cts")) return "dts";
  if (ends(".tsx")) return "tsx";
  if (ends(".ts") || ends(".mts") || ends(".cts")) return "ts";
  if (ends(".js") || ends(".mjs") || ends(".cjs") || ends(".jsx")) return "js";
  return "";
}

// Loads CORPUS/manifest.tsv's files, or every source file under the directory.
bool load_corpus(const fs::path& dir, std::string& error) {
  Corpus& c = corpus();
  const fs::path manifest = dir / "manifest.tsv";
  std::error_code ec;
  if (fs::exists(manifest, ec)) {
    c.root = fs::absolute(dir / "files");
    std::ifstream in(manifest);
    std::string line;
    while (std::getline(in, line)) {
      // kind \t bytes \t path under files/
      const auto t1 = line.find('\t');
      const auto t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
      if (t2 == std::string::npos) continue;
      SourceFile f;
      f.kind = line.substr(0, t1);
      f.path = c.root / line.substr(t2 + 1);
      auto text = zoruze::file_io::read_file(f.path);
      if (!text.ok()) {
        error = "cannot read " + f.path.string();
        return false;
      }
      f.text = std::move(text).value();
      c.files.push_back(std::move(f));
    }
  } else {
    c.root = fs::absolute(dir);
    for (auto it = fs::recursive_directory_iterator(c.root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      const fs::path& p = it->path();
      std::string kind = kind_from_extension(p);
      if (kind.empty()) continue;
      const std::string first = fs::relative(p, c.root).begin()->string();
      if (first == "ts" || first == "tsx" || first == "dts" || first == "js" || first == "big")
        kind = first;
      auto text = zoruze::file_io::read_file(p);
      if (!text.ok()) continue;
      SourceFile f{p, kind, std::move(text).value()};
      c.files.push_back(std::move(f));
    }
    std::sort(c.files.begin(), c.files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  }
  if (c.files.empty()) {
    error = "no source file under " + dir.string();
    return false;
  }
  return true;
}

std::vector<const SourceFile*> select(std::string_view kind) {
  std::vector<const SourceFile*> out;
  for (const SourceFile& f : corpus().files)
    if (kind == "all" || f.kind == kind) out.push_back(&f);
  return out;
}

std::int64_t total_bytes(const std::vector<const SourceFile*>& files) {
  std::int64_t n = 0;
  for (const SourceFile* f : files) n += static_cast<std::int64_t>(f->text.size());
  return n;
}

void finish(benchmark::State& state, std::int64_t bytes, std::size_t files) {
  state.SetBytesProcessed(bytes * static_cast<std::int64_t>(state.iterations()));
  state.counters["files"] = static_cast<double>(files);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// (a) Parse alone; counters: rejected files, and arena bytes reserved per source byte over
// all files and over the files of at least 256 KiB (where the first block's fixed size no
// longer dominates).
void bm_parse(benchmark::State& state, std::string kind) {
  const auto files = select(kind);
  std::size_t rejected = 0, arena = 0, large_arena = 0, large_bytes = 0;
  for (auto _ : state) {
    rejected = arena = large_arena = large_bytes = 0;
    for (const SourceFile* f : files) {
      js::Arena a;
      js::ParseResult r = js::parse(a, f->text, js::source_kind_from_path(f->path.string()));
      benchmark::DoNotOptimize(r.program);
      rejected += r.errors.empty() ? 0 : 1;
      arena += a.bytes_reserved();
      if (f->text.size() >= 256 * 1024) {
        large_arena += a.bytes_reserved();
        large_bytes += f->text.size();
      }
    }
  }
  const std::int64_t bytes = total_bytes(files);
  finish(state, bytes, files.size());
  state.counters["rejected"] = static_cast<double>(rejected);
  state.counters["arena_per_byte"] = bytes ? static_cast<double>(arena) / bytes : 0;
  if (large_bytes)
    state.counters["arena_per_byte_256k"] = static_cast<double>(large_arena) / large_bytes;
}

// (b) Print of trees parsed beforehand. TypeScript and JSX trees cannot be printed as they
// are, so this covers the files whose tree the printer takes (the JavaScript ones).
struct Printable {
  const SourceFile* file;
  std::unique_ptr<js::Arena> arena;
  const js::Program* program;
};

void bm_print(benchmark::State& state, std::string kind, bool minify) {
  std::vector<Printable> trees;
  for (const SourceFile* f : select(kind)) {
    auto arena = std::make_unique<js::Arena>();
    js::ParseResult r = js::parse(*arena, f->text, js::source_kind_from_path(f->path.string()));
    if (!r.errors.empty()) continue;
    std::string out, error;
    if (!js::print_checked(*r.program, f->text, js::PrintOptions{minify}, out, error)) continue;
    trees.push_back({f, std::move(arena), r.program});
  }
  if (trees.empty()) {
    state.SkipWithError("no printable tree");
    return;
  }
  std::int64_t bytes = 0;
  for (const Printable& t : trees) bytes += static_cast<std::int64_t>(t.file->text.size());
  std::int64_t out_bytes = 0;
  for (auto _ : state) {
    out_bytes = 0;
    for (const Printable& t : trees) {
      std::string out = js::print(*t.program, t.file->text, js::PrintOptions{minify});
      out_bytes += static_cast<std::int64_t>(out.size());
      benchmark::DoNotOptimize(out.data());
    }
  }
  finish(state, bytes, trees.size());
  state.counters["output_per_input"] = bytes ? static_cast<double>(out_bytes) / bytes : 0;
}

// (c) The whole compile of one file for the server: parse, scopes, defines, TypeScript and
// JSX removal, print.
void bm_transform(benchmark::State& state, std::string kind) {
  const auto files = select(kind);
  const Corpus& c = corpus();
  const zoruze::resolve::Resolver resolver = zoruze::resolve::make_resolver();
  const zoruze::ClientDefines defines = zoruze::env::load_client_defines(c.root);
  std::size_t failed = 0;
  for (auto _ : state) {
    failed = 0;
    for (const SourceFile* f : files) {
      auto r = zoruze::transform::transform_file(c.root, f->path, f->text, zoruze::Mode::Server,
                                                 resolver, defines);
      failed += r.ok() ? 0 : 1;
      benchmark::DoNotOptimize(r);
    }
  }
  finish(state, total_bytes(files), files.size());
  state.counters["failed"] = static_cast<double>(failed);
}

// The ts file of median size (any file when there is no ts file), or the largest file.
const SourceFile* pick(bool largest) {
  auto files = select("ts");
  if (largest || files.empty()) files = select("all");
  std::sort(files.begin(), files.end(), [](const SourceFile* a, const SourceFile* b) {
    return a->text.size() < b->text.size();
  });
  return largest ? files.back() : files[files.size() / 2];
}

// A cache hit: the file is read and hashed, and the cached output copied out.
void bm_load_module_hit(benchmark::State& state, bool largest) {
  const SourceFile* f = pick(largest);
  zoruze::ZoruzeCore core(corpus().root);
  auto first = core.load_module(f->path, zoruze::Mode::Server);
  if (!first.ok()) {
    state.SkipWithError(("load_module failed: " + first.error().one_line()).c_str());
    return;
  }
  for (auto _ : state) {
    auto r = core.load_module(f->path, zoruze::Mode::Server);
    benchmark::DoNotOptimize(r);
  }
  finish(state, static_cast<std::int64_t>(f->text.size()), 1);
  state.SetLabel(fs::relative(f->path, corpus().root).string());
}

// The floor of a cache hit: the same file read into a string, as load_module reads it.
void bm_read_file(benchmark::State& state, bool largest) {
  const SourceFile* f = pick(largest);
  for (auto _ : state) {
    auto r = zoruze::file_io::read_utf8_file(f->path);
    benchmark::DoNotOptimize(r);
  }
  finish(state, static_cast<std::int64_t>(f->text.size()), 1);
  state.SetLabel(fs::relative(f->path, corpus().root).string());
}

void register_all(bool default_min_time) {
  std::vector<std::string> kinds{"all"};
  std::map<std::string, int> seen;
  for (const SourceFile& f : corpus().files) seen[f.kind]++;
  for (const char* k : {"ts", "tsx", "dts", "js", "big"})
    if (seen.count(k)) kinds.push_back(k);
  // Whole-corpus passes take a second or more: unless --benchmark_min_time says otherwise,
  // two seconds of them give a few iterations. Wall time, as the peers are measured.
  auto tune = [default_min_time](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (default_min_time) b->MinTime(2.0);
  };
  for (const std::string& k : kinds) tune(benchmark::RegisterBenchmark(("parse/" + k).c_str(), bm_parse, k));
  for (const std::string& k : kinds) {
    tune(benchmark::RegisterBenchmark(("print_readable/" + k).c_str(), bm_print, k, false));
    tune(benchmark::RegisterBenchmark(("print_minified/" + k).c_str(), bm_print, k, true));
  }
  for (const std::string& k : kinds)
    tune(benchmark::RegisterBenchmark(("transform_server/" + k).c_str(), bm_transform, k));
  for (bool largest : {false, true}) {
    const std::string which = largest ? "largest" : "median_ts";
    benchmark::RegisterBenchmark(("load_module_hit/" + which).c_str(), bm_load_module_hit, largest)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("read_file/" + which).c_str(), bm_read_file, largest)
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool default_min_time = true;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).starts_with("--benchmark_min_time")) default_min_time = false;
  benchmark::Initialize(&argc, argv);
  const char* dir = argc > 1 ? argv[1] : std::getenv("ZORUZE_BENCH_CORPUS");
  if (!dir || !*dir) {
    std::fprintf(stderr,
                 "usage: transform_bench [--benchmark_...] CORPUS  (or ZORUZE_BENCH_CORPUS=CORPUS)\n"
                 "  CORPUS: a directory from bench-compile/corpus.mjs, or any source tree\n");
    return 2;
  }
  std::string error;
  if (!load_corpus(dir, error)) {
    std::fprintf(stderr, "transform_bench: %s\n", error.c_str());
    return 1;
  }
  register_all(default_min_time);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
