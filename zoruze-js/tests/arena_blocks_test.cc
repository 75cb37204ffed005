// The blocks a thread's arenas give back: the next arena of the thread writes into them, at
// most arena_blocks::kept_max are kept, smaller blocks are not kept, and another thread does
// not see them.
#include "arena.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using zoruze::js::Arena;
namespace blocks = zoruze::js::arena_blocks;

// Fills an arena until it has begun `n` blocks of the largest size; returns the first byte
// handed out from each of them.
std::vector<const void*> fill_large_blocks(Arena& arena, std::size_t n) {
  std::vector<const void*> starts;
  // The blocks before the largest size: 16 KiB doubling to 512 KiB, about 1 MiB together.
  while (arena.bytes_reserved() < blocks::kept_size) arena.allocate(4096, 8);
  std::size_t reserved = arena.bytes_reserved();
  while (starts.size() < n) {
    void* p = arena.allocate(4096, 8);
    if (arena.bytes_reserved() != reserved) {
      reserved = arena.bytes_reserved();
      if (arena.bytes_reserved() >= 2 * blocks::kept_size) starts.push_back(p);
    }
  }
  return starts;
}

TEST(ArenaBlocks, TheNextArenaReusesTheLargeBlocksOfTheLastOne) {
  std::thread([] {
    std::set<const void*> first;
    {
      Arena a;
      for (const void* p : fill_large_blocks(a, 3)) first.insert(p);
    }
    EXPECT_GE(blocks::kept.count, 3u);
    Arena b;
    std::vector<const void*> second = fill_large_blocks(b, 3);
    for (const void* p : second) EXPECT_EQ(first.count(p), 1u) << "block not reused";
  }).join();
}

TEST(ArenaBlocks, AtMostTheLimitIsKeptAndSmallBlocksAreFreed) {
  std::thread([] {
    {
      Arena small;
      small.allocate(100, 8);  // one 16 KiB block
    }
    EXPECT_EQ(blocks::kept.count, 0u);
    {
      Arena big;
      fill_large_blocks(big, blocks::kept_max + 5);
    }
    EXPECT_EQ(blocks::kept.count, blocks::kept_max);
  }).join();
}

TEST(ArenaBlocks, EachThreadKeepsItsOwn) {
  std::thread([] {
    {
      Arena a;
      fill_large_blocks(a, 2);
    }
    std::size_t here = blocks::kept.count;
    std::size_t there = 99;
    std::thread([&] { there = blocks::kept.count; }).join();
    EXPECT_GE(here, 2u);
    EXPECT_EQ(there, 0u);
  }).join();
}

}  // namespace
