// The engine object: one per command that compiles. Holds the root, the resolver, the client
// defines and, for the dev server, the module cache keyed by (path, Mode).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "cache.h"
#include "env.h"
#include "error.h"
#include "mode.h"
#include "resolve.h"

namespace zoruze {

// True when the last component's extension is exactly ts, tsx, js, jsx or mjs.
bool is_transformable(const std::filesystem::path& path);

class ZoruzeCore {
 public:
  // Reads the client defines, makes the resolver and an empty cache. Cannot fail.
  explicit ZoruzeCore(std::filesystem::path root);
  ZoruzeCore(const ZoruzeCore&) = delete;
  ZoruzeCore& operator=(const ZoruzeCore&) = delete;

  // Reads and hashes the file; answers from the cache when the hash matches, else compiles
  // with transform::transform_file and stores the result. Callable from many threads.
  Result<std::string> load_module(const std::filesystem::path& path, Mode mode) const;

  std::filesystem::path root;
  resolve::Resolver resolver;
  ClientDefines client_defines;
  mutable cache::ModuleCache module_cache;
};

}  // namespace zoruze
