// The engine object: one per command that compiles. Holds the root, the resolver, the client
// defines and, for the dev server, the module cache keyed by (path, Mode).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cache.h"
#include "env.h"
#include "error.h"
#include "file_io.h"
#include "mode.h"
#include "resolve.h"

namespace zoruze {

// A source file's text and the XXH3 64-bit hash (seed 0) of its bytes.
using ModuleSource = file_io::HashedText;

// True when the last component's extension is exactly ts, tsx, js, jsx or mjs.
bool is_transformable(const std::filesystem::path& path);

class ZoruzeCore {
 public:
  // Reads the client defines, makes the resolver and an empty cache. Cannot fail.
  explicit ZoruzeCore(std::filesystem::path root);
  ZoruzeCore(const ZoruzeCore&) = delete;
  ZoruzeCore& operator=(const ZoruzeCore&) = delete;

  // Reads and hashes the file; answers from the cache when the hash matches, else compiles
  // with transform::transform_file and stores the result. Callable from many threads. The
  // text is shared with the cache, so a hit copies nothing.
  Result<ModuleCode> load_module(const std::filesystem::path& path, Mode mode) const;

  // load_module in its three steps, for a caller that reads and looks up in one place and
  // compiles in another (the dev server compiles on its pool):
  // the file as UTF-8 with its hash, or "読み込み失敗: {path}" over the system's error;
  Result<ModuleSource> read_source(const std::filesystem::path& path) const;
  // the cached code of (path, mode) when it was compiled from a source of that hash, else null;
  ModuleCode cached(const std::filesystem::path& path, Mode mode, std::uint64_t hash) const;
  // the compile of the source, stored under (path, mode) when it succeeds; with
  // `resolved_imports`, a client compile also appends the file of each import it rewrote.
  Result<ModuleCode> compile(const std::filesystem::path& path, Mode mode,
                             const ModuleSource& source,
                             std::vector<std::filesystem::path>* resolved_imports = nullptr) const;

  std::filesystem::path root;
  resolve::Resolver resolver;
  ClientDefines client_defines;
  mutable cache::ModuleCache module_cache;
};

}  // namespace zoruze
