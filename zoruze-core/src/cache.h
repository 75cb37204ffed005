// The module cache: a sharded map from (path, Mode) to CachedModule, one reader-writer lock
// per shard, no lock held while compiling; the later insert wins.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "mode.h"

namespace zoruze {

// Compiled code, shared by the cache and every answer made from it: a hit copies nothing.
using ModuleCode = std::shared_ptr<const std::string>;

struct CachedModule {
  ModuleCode code;
  std::uint64_t hash = 0;  // XXH3-64 (seed 0) of the source bytes `code` came from
};

}  // namespace zoruze

namespace zoruze::cache {

class ModuleCache {
 public:
  ModuleCache();
  ~ModuleCache();
  ModuleCache(const ModuleCache&) = delete;
  ModuleCache& operator=(const ModuleCache&) = delete;

  // Keys compare component-wise (paths::normal_text): "a//b", "a/b/" and "a/./b" are one key,
  // "a/../b" and "b" are two. Every map draws its own random hash seed.
  // The cached code when an entry exists for the key and its hash equals `hash`, else null.
  ModuleCode lookup(const std::filesystem::path& path, Mode mode, std::uint64_t hash) const;
  // Inserts or replaces the key's entry, whatever its hash.
  void store(const std::filesystem::path& path, Mode mode, CachedModule module);

  std::size_t shard_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The smallest power of two >= 4 x online processors (4 when unknown), at least 2;
// computed once per process.
std::size_t shard_count_for_process();
// The rule itself, for `online` logical processors (<= 0: unknown).
std::size_t shard_count_for_processors(long online);

// XXH3 64-bit of the source bytes (default secret, seed 0): CachedModule::hash.
std::uint64_t source_hash(std::string_view bytes);

}  // namespace zoruze::cache
