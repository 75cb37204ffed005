/*
 * Tests the module cache. Keys are a path's normal text plus the Mode, and an entry hits only for
 * the hash it was stored with. A later store replaces the entry, and the shard count follows the
 * processor count. Concurrent stores and lookups never return code stored under another hash.
 */
#include "cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "paths.h"

namespace zoruze::cache {
namespace {

ModuleCode code(std::string text) { return std::make_shared<const std::string>(std::move(text)); }
// A miss prints as "(none)", so a failing comparison shows text rather than a null pointer.
std::string text_of(const ModuleCode& code) { return code ? *code : "(none)"; }

// Repeated slashes, "." components after the first and a trailing slash fold away, and a leading
// "//" equals "/". "..", case and a leading "./" stay significant, though "././a.ts" shrinks to
// "./a.ts". The stored path is normalised as well as the looked-up one.
TEST(ModuleCache, PathsCompareComponentWise) {
  struct Case {
    const char* stored;
    const char* looked_up;
    bool same_key;
  };
  const Case cases[] = {
      {"/app/a/b.ts", "/app/a/b.ts", true},
      {"/app/a/b.ts", "/app/a//b.ts", true},
      {"/app/a/b.ts", "/app/a/b.ts/", true},
      {"/app/a/b.ts", "/app/./a/./b.ts", true},
      {"/app/a/b.ts", "//app/a/b.ts", true},
      {"a/b.ts", "a//b.ts/.", true},
      {"./a.ts", "././a.ts", true},
      {"/app/a/b.ts", "/app/a/../a/b.ts", false},  // ".." is not folded
      {"/app/a/b.ts", "app/a/b.ts", false},        // relative is not absolute
      {"./a.ts", "a.ts", false},                   // a leading "." is a component
      {"/app/a/b.ts", "/app/a/B.ts", false},
      {"/app/a/b.ts", "/app/a/b.tsx", false},
      // stored under a spelling that is not already normal
      {"/app//a/./b.ts/", "/app/a/b.ts", true},
      {"./", ".", true},
      {"//", "/", true},
      {"a/./b.ts", "./a/b.ts", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " / " + c.looked_up);
    ModuleCache cache;
    cache.store(c.stored, Mode::Client, CachedModule{code("code"), 7});
    EXPECT_EQ(cache.lookup(c.looked_up, Mode::Client, 7) != nullptr, c.same_key);
    // The cache's notion of one key must agree with paths::normal_text in every case.
    EXPECT_EQ(paths::normal_text(c.stored) == paths::normal_text(c.looked_up), c.same_key);
  }
}

// A lookup hits only with the hash the entry was stored with. A store replaces the entry whatever
// its hash, even when it goes back to an older one.
TEST(ModuleCache, HashMustMatchAndLaterStoreReplaces) {
  ModuleCache cache;
  EXPECT_EQ(cache.lookup("/a.ts", Mode::Client, 1), nullptr);
  cache.store("/a.ts", Mode::Client, CachedModule{code("one"), 1});
  EXPECT_EQ(text_of(cache.lookup("/a.ts", Mode::Client, 1)), "one");
  EXPECT_EQ(cache.lookup("/a.ts", Mode::Client, 2), nullptr);  // stale entry: a miss

  cache.store("/a.ts", Mode::Client, CachedModule{code("two"), 2});
  EXPECT_EQ(text_of(cache.lookup("/a.ts", Mode::Client, 2)), "two");
  EXPECT_EQ(cache.lookup("/a.ts", Mode::Client, 1), nullptr);  // one entry per key

  cache.store("/a.ts", Mode::Client, CachedModule{code("one again"), 1});
  EXPECT_EQ(text_of(cache.lookup("/a.ts", Mode::Client, 1)), "one again");
  EXPECT_EQ(cache.lookup("/a.ts", Mode::Client, 2), nullptr);
}

// A server store neither hits for nor disturbs the client entry of the same path.
TEST(ModuleCache, ClientAndServerAreIndependent) {
  ModuleCache cache;
  cache.store("/a.tsx", Mode::Client, CachedModule{code("client"), 5});
  EXPECT_EQ(cache.lookup("/a.tsx", Mode::Server, 5), nullptr);
  cache.store("/a.tsx", Mode::Server, CachedModule{code("server"), 5});
  EXPECT_EQ(text_of(cache.lookup("/a.tsx", Mode::Client, 5)), "client");
  EXPECT_EQ(text_of(cache.lookup("/a.tsx", Mode::Server, 5)), "server");
  cache.store("/a.tsx", Mode::Server, CachedModule{code("server 2"), 6});
  EXPECT_EQ(text_of(cache.lookup("/a.tsx", Mode::Client, 5)), "client");
}

// The expected counts are four times the smallest power of two at or above the processor count,
// with four as the floor. For example, 3 gives 4×4=16, 12 gives 16×4=64, 65 gives 128×4=512, and 0
// or -1 give 4.
TEST(ModuleCache, ShardCount) {
  struct Case {
    long online;
    std::size_t shards;
  };
  for (const Case& c : {Case{-1, 4}, Case{0, 4}, Case{1, 4}, Case{2, 8}, Case{3, 16}, Case{4, 16},
                        Case{5, 32}, Case{8, 32}, Case{12, 64}, Case{64, 256}, Case{65, 512}}) {
    SCOPED_TRACE(c.online);
    EXPECT_EQ(shard_count_for_processors(c.online), c.shards);
  }
  ModuleCache a, b;
  // Every cache in one process gets the same count: a power of two of at least two, since x &
  // (x-1) is zero only for powers of two.
  EXPECT_EQ(a.shard_count(), shard_count_for_process());
  EXPECT_EQ(b.shard_count(), a.shard_count());
  EXPECT_GE(a.shard_count(), 2u);
  EXPECT_EQ(a.shard_count() & (a.shard_count() - 1), 0u);
}

TEST(ModuleCache, SourceHash) {
  // This is the same constant as XXH3-64 of the empty input, so source_hash agrees with that hash
  // at seed 0.
  EXPECT_EQ(source_hash(""), 0x2D06800538D394C2u);
  EXPECT_NE(source_hash("a"), source_hash("b"));
  EXPECT_EQ(source_hash(std::string(1000, 'x')), source_hash(std::string(1000, 'x')));
}

// Eight threads share a small set of keys: every thread stores and looks up every key, so
// readers and writers meet on every shard. Run under ThreadSanitizer in a TSan build.
TEST(ModuleCache, ConcurrentLookupsAndStores) {
  ModuleCache cache;
  constexpr int threads = 8, keys = 64, rounds = 200;
  std::atomic<int> wrong{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < keys; ++k) {
          std::string path = "/app/src/m" + std::to_string(k) + ".ts";
          // (k + t) % 2 puts each key under Client for half the threads and Server for the other
          // half, so every key is written in both modes.
          Mode mode = (k + t) % 2 ? Mode::Client : Mode::Server;
          // Code and hash always agree: hash h carries the text "k:h".
          std::uint64_t h = static_cast<std::uint64_t>((r + t) % 3);
          // Stores happen on one iteration in four. The other lookups race with them and may hit
          // or miss; only a wrong hit counts.
          if ((r + k + t) % 4 == 0)
            cache.store(path, mode, CachedModule{code(std::to_string(k) + ":" + std::to_string(h)), h});
          auto hit = cache.lookup(path, mode, h);
          if (hit && *hit != std::to_string(k) + ":" + std::to_string(h)) ++wrong;
        }
      }
    });
  }
  for (auto& th : pool) th.join();
  EXPECT_EQ(wrong.load(), 0);
  for (int k = 0; k < keys; ++k) {
    std::string path = "/app/src/m" + std::to_string(k) + ".ts";
    int found = 0;
    for (Mode mode : {Mode::Client, Mode::Server})
      for (std::uint64_t h = 0; h < 3; ++h) found += cache.lookup(path, mode, h) != nullptr;
    // After the threads end, each of the 64×2=128 (path, mode) keys holds one entry, so exactly
    // one of the three hashes hits.
    EXPECT_EQ(found, 2) << path;  // exactly one entry per (path, mode)
  }
}

}  // namespace
}  // namespace zoruze::cache
