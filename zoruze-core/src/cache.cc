// The module cache: shards of hash tables, each under its own reader-writer lock. A key's
// shard comes from the high bits of a seeded XXH3 of (normal path text, mode); the table
// inside the shard uses the same hash, whose low bits pick its bucket.
#include "cache.h"

#include <unistd.h>

#include <bit>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "paths.h"

namespace zoruze::cache {

namespace {

struct Key {
  std::string path;  // paths::normal_text of the caller's path
  Mode mode;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  std::uint64_t seed;
  std::size_t operator()(const Key& k) const {
    return static_cast<std::size_t>(hash_key(k.path, k.mode, seed));
  }
  static std::uint64_t hash_key(std::string_view path, Mode mode, std::uint64_t seed) {
    return XXH3_64bits_withSeed(path.data(), path.size(), seed ^ static_cast<std::uint64_t>(mode));
  }
};

struct Shard {
  mutable std::shared_mutex mutex;
  std::unordered_map<Key, CachedModule, KeyHash> map;
  explicit Shard(std::uint64_t seed) : map(0, KeyHash{seed}) {}
};

// True when paths::normal_text(s) would return `s` unchanged: no empty or "." component but a
// leading "/" or "./". Most callers pass such paths, and the test is cheaper than the rewrite.
bool is_normal_text(std::string_view s) {
  std::size_t i = 0;
  if (s == "/" || s == ".") return true;
  if (!s.empty() && s[0] == '/') {
    i = 1;
  } else if (s.size() >= 2 && s[0] == '.' && s[1] == '/') {
    i = 2;
  }
  for (;;) {
    std::size_t j = s.find('/', i);
    if (j == std::string_view::npos) j = s.size();
    std::string_view part = s.substr(i, j - i);
    if (part.empty() || part == ".") return false;
    if (j == s.size()) return true;
    i = j + 1;
  }
}

Key key_of(const std::filesystem::path& path, Mode mode) {
  const std::string& native = path.native();
  return Key{is_normal_text(native) ? native : paths::normal_text(path), mode};
}

}  // namespace

struct ModuleCache::Impl {
  std::uint64_t seed;
  std::vector<std::unique_ptr<Shard>> shards;

  const Shard& shard_for(const Key& key) const {
    std::uint64_t h = KeyHash::hash_key(key.path, key.mode, seed);
    // shards.size() is a power of two; the high bits are independent of the bucket choice.
    return *shards[(h >> 32) & (shards.size() - 1)];
  }
  Shard& shard_for(const Key& key) {
    return const_cast<Shard&>(static_cast<const Impl*>(this)->shard_for(key));
  }
};

ModuleCache::ModuleCache() : impl_(std::make_unique<Impl>()) {
  std::random_device rd;
  impl_->seed = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  const std::size_t n = shard_count_for_process();
  impl_->shards.reserve(n);
  for (std::size_t i = 0; i < n; ++i) impl_->shards.push_back(std::make_unique<Shard>(impl_->seed));
}

ModuleCache::~ModuleCache() = default;

ModuleCode ModuleCache::lookup(const std::filesystem::path& path, Mode mode,
                              std::uint64_t hash) const {
  Key key = key_of(path, mode);
  const Shard& shard = impl_->shard_for(key);
  std::shared_lock lock(shard.mutex);
  auto it = shard.map.find(key);
  if (it == shard.map.end() || it->second.hash != hash) return nullptr;
  return it->second.code;
}

void ModuleCache::store(const std::filesystem::path& path, Mode mode, CachedModule module) {
  Key key = key_of(path, mode);
  Shard& shard = impl_->shard_for(key);
  std::unique_lock lock(shard.mutex);
  shard.map.insert_or_assign(std::move(key), std::move(module));
}

std::size_t ModuleCache::shard_count() const { return impl_->shards.size(); }

std::size_t shard_count_for_processors(long online) {
  if (online <= 0) return 4;
  std::size_t n = std::bit_ceil(static_cast<std::size_t>(online) * 4);
  return n < 2 ? 2 : n;
}

std::size_t shard_count_for_process() {
  static const std::size_t count = shard_count_for_processors(sysconf(_SC_NPROCESSORS_ONLN));
  return count;
}

std::uint64_t source_hash(std::string_view bytes) {
  return XXH3_64bits(bytes.data(), bytes.size());
}

}  // namespace zoruze::cache
