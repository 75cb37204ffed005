// The large blocks a thread's arenas give back: the next arena of the thread writes into them
// when they fit its requests, small blocks and blocks beyond the limits are freed, and another
// thread does not see them.
#include "arena.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <thread>
#include <vector>

namespace {

using zoruze::js::Arena;
namespace blocks = zoruze::js::arena_blocks;

constexpr std::size_t kBlock = std::size_t{512} << 10;

// Fills an arena planned to blocks of `block` bytes until it has begun `n` of them; returns
// the first byte handed out from each.
std::vector<const void*> fill(Arena& arena, std::size_t block, std::size_t n) {
  arena.plan_blocks(block, block);
  std::vector<const void*> starts;
  std::size_t reserved = arena.bytes_reserved();
  while (starts.size() < n) {
    void* p = arena.allocate(4096, 8);
    if (arena.bytes_reserved() != reserved) {
      reserved = arena.bytes_reserved();
      starts.push_back(p);
    }
  }
  return starts;
}

// Runs `f` on a thread of its own, which starts with no kept blocks.
template <typename F>
void on_new_thread(F f) {
  std::thread(f).join();
}

TEST(ArenaBlocks, TheNextArenaWritesIntoTheBlocksOfTheLastOne) {
  on_new_thread([] {
    std::set<const void*> first;
    {
      Arena a;
      for (const void* p : fill(a, kBlock, 3)) first.insert(p);
    }
    EXPECT_EQ(blocks::kept.count, 3u);
    Arena b;
    for (const void* p : fill(b, kBlock, 3)) EXPECT_EQ(first.count(p), 1u) << "block not reused";
    EXPECT_EQ(blocks::kept.count, 0u);
    EXPECT_EQ(b.bytes_reserved(), 3 * kBlock);
  });
}

TEST(ArenaBlocks, ABlockIsNotReusedForARequestFarSmallerThanIt) {
  on_new_thread([] {
    {
      Arena a;
      fill(a, 4 * kBlock, 1);
    }
    ASSERT_EQ(blocks::kept.count, 1u);
    {
      Arena b;
      fill(b, kBlock, 1);
      EXPECT_EQ(b.bytes_reserved(), kBlock);
    }
    EXPECT_EQ(blocks::kept.count, 2u);
  });
}

TEST(ArenaBlocks, SmallBlocksAndBlocksBeyondTheLimitsAreFreed) {
  on_new_thread([] {
    {
      Arena small;
      small.allocate(100, 8);  // one block of 16 KiB
    }
    EXPECT_EQ(blocks::kept.count, 0u);
    {
      Arena big;
      fill(big, kBlock, blocks::kept_max + 5);
    }
    EXPECT_EQ(blocks::kept.count, blocks::kept_max);
    EXPECT_LE(blocks::kept.bytes, blocks::kept_bytes_max);
  });
  on_new_thread([] {
    {
      Arena huge;
      fill(huge, blocks::kept_bytes_max / 3, 4);
    }
    EXPECT_EQ(blocks::kept.count, 3u);
    EXPECT_LE(blocks::kept.bytes, blocks::kept_bytes_max);
  });
}

TEST(ArenaBlocks, EachThreadKeepsItsOwn) {
  on_new_thread([] {
    {
      Arena a;
      fill(a, kBlock, 2);
    }
    std::size_t there = 99;
    std::thread([&] { there = blocks::kept.count; }).join();
    EXPECT_EQ(blocks::kept.count, 2u);
    EXPECT_EQ(there, 0u);
  });
}

}  // namespace
