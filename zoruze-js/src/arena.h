// One region allocator per compile: every node, list and string of a tree lives here and is
// released in one piece. Nodes are trivially destructible; nothing is freed one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zoruze::js {

namespace arena_blocks {

// Large blocks that a thread's arenas gave back are kept for its next arenas (at most
// `kept_max` of them and `kept_bytes_max` bytes): a new tree is then written into memory that is
// already mapped, instead of fresh pages that fault in one by one. A block is reused for a
// request of at least 4/5 of its size.
inline constexpr std::size_t kept_min = std::size_t{256} << 10;
inline constexpr std::size_t kept_max = 64;
inline constexpr std::size_t kept_bytes_max = std::size_t{64} << 20;
struct Kept {
  void* blocks[kept_max];
  std::size_t sizes[kept_max];
  std::size_t count;
  std::size_t bytes;
  bool closed;  // the thread is ending: nothing more is kept
};
inline thread_local Kept kept{};
struct KeptRelease {
  ~KeptRelease() {
    while (kept.count) --kept.count, ::operator delete(kept.blocks[kept.count]);
    kept.bytes = 0;
    kept.closed = true;
  }
};
inline thread_local KeptRelease kept_release;

// A block of at least `*size` bytes; `*size` becomes its size.
inline void* take(std::size_t* size) {
  if (*size >= kept_min) {
    std::size_t best = kept_max;
    for (std::size_t i = 0; i < kept.count; ++i)
      if (kept.sizes[i] >= *size && kept.sizes[i] / 5 * 4 <= *size &&
          (best == kept_max || kept.sizes[i] < kept.sizes[best]))
        best = i;
    if (best != kept_max) {
      void* b = kept.blocks[best];
      *size = kept.sizes[best];
      kept.bytes -= *size;
      --kept.count;
      kept.blocks[best] = kept.blocks[kept.count];
      kept.sizes[best] = kept.sizes[kept.count];
      return b;
    }
  }
  return ::operator new(*size);
}
inline void give(void* block, std::size_t size) {
  if (size >= kept_min && kept.count < kept_max && kept.bytes + size <= kept_bytes_max &&
      !kept.closed) {
    static_cast<void>(&kept_release);  // registers the release at thread exit
    kept.blocks[kept.count] = block;
    kept.sizes[kept.count] = size;
    ++kept.count;
    kept.bytes += size;
    return;
  }
  ::operator delete(block);
}

}  // namespace arena_blocks

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (Block* b = head_; b;) {
      Block* next = b->next;
      arena_blocks::give(b, b->size);
      b = next;
    }
  }

  void* allocate(std::size_t size, std::size_t align) {
    std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(cur_) + align - 1) & ~(align - 1);
    if (p + size > reinterpret_cast<std::uintptr_t>(end_)) return allocate_slow(size, align);
    cur_ = reinterpret_cast<char*>(p + size);
    return reinterpret_cast<void*>(p);
  }

  template <typename T, typename... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }

  template <typename T>
  T* make_array(std::size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (n == 0) return nullptr;
    T* p = static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
    for (std::size_t i = 0; i < n; ++i) new (p + i) T();
    return p;
  }

  // A copy of `s` owned by the arena.
  std::string_view copy(std::string_view s) {
    if (s.empty()) return {};
    char* p = static_cast<char*>(allocate(s.size(), 1));
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }

  // A position in the arena, and going back to it (a failed speculative parse, a tree parsed
  // again): everything allocated since is given back, blocks begun after the mark included.
  // Nothing allocated after the mark may be used afterwards.
  struct Mark {
    const void* block;
    char* cur;
    std::size_t blocks;
  };
  Mark mark() const { return Mark{head_, cur_, blocks_}; }
  void release_to(Mark m) {
    while (blocks_ > m.blocks && head_) {
      Block* b = head_;
      head_ = b->next;
      cur_ = b->prev_cur;
      end_ = head_ ? reinterpret_cast<char*>(head_) + head_->size : nullptr;
      used_before_ = head_ ? head_->used_before : 0;
      reserved_ -= b->size;
      --blocks_;
      ::operator delete(b);
    }
    if (m.block == head_ && m.cur) cur_ = m.cur;
  }

  // Sizes the blocks to come: `first` for the next one, `later` for each after it (a block is
  // never smaller than the allocation that begins it). Without a plan the first block has
  // 16 KiB and each next one twice as many, up to 1 MiB. A caller that knows how much it will
  // allocate, roughly, plans a first block near that and small later ones, so that the tail
  // of the last block, which counts as reserved, stays small.
  void plan_blocks(std::size_t first, std::size_t later) {
    next_block_size_ = first;
    later_block_size_ = later;
  }

  // Bytes taken from the system so far (whole blocks), for memory measurements.
  std::size_t bytes_reserved() const { return reserved_; }
  // Bytes taken from the system in all, blocks given back since included (a tree parsed
  // twice shows here, not in bytes_reserved).
  std::size_t bytes_taken() const { return taken_; }
  // Bytes handed out to callers so far (alignment included, block headers and tails not).
  std::size_t bytes_used() const {
    return head_ ? used_before_ + static_cast<std::size_t>(cur_ - start(head_)) : 0;
  }

 private:
  struct Block {
    Block* next;
    std::size_t size;
    char* prev_cur;           // where the block below stood when this one was begun
    std::size_t used_before;  // bytes handed out from the blocks below
  };
  static char* start(Block* b) { return reinterpret_cast<char*>(b + 1); }

  [[gnu::noinline]] void* allocate_slow(std::size_t size, std::size_t align) {
    std::size_t want = size + align + sizeof(Block);
    std::size_t block_size = next_block_size_;
    if (block_size < want) block_size = want;
    // Unplanned, doubling stops at 1 MiB: past it a large tree would leave up to half its
    // last block unused; fixed blocks keep what is reserved within 1 MiB of what is used.
    if (later_block_size_)
      next_block_size_ = later_block_size_;
    else if (next_block_size_ < (std::size_t{1} << 20))
      next_block_size_ *= 2;
    if (head_) used_before_ += static_cast<std::size_t>(cur_ - start(head_));
    auto* b = static_cast<Block*>(arena_blocks::take(&block_size));
    b->next = head_;
    b->size = block_size;
    b->prev_cur = cur_;
    b->used_before = used_before_;
    head_ = b;
    ++blocks_;
    reserved_ += block_size;
    taken_ += block_size;
    cur_ = reinterpret_cast<char*>(b + 1);
    end_ = reinterpret_cast<char*>(b) + block_size;
    return allocate(size, align);
  }

  Block* head_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  std::size_t next_block_size_ = 16 * 1024;
  std::size_t later_block_size_ = 0;  // 0: no plan, doubling
  std::size_t reserved_ = 0;
  std::size_t taken_ = 0;
  std::size_t used_before_ = 0;  // bytes handed out from the blocks below head_
  std::size_t blocks_ = 0;
};

// An array in the arena: pointer and length. Built once (copy from a scratch vector); a
// transform that edits a list builds a new one.
//
// Packed to 12 bytes with 4-byte alignment, so that a node's list can sit right after its
// 12-byte header and its pointers follow without padding (x86-64 and AArch64 load the
// pointer at any alignment). Bind no reference or pointer to `data` itself: copy it.
template <typename T>
struct __attribute__((packed, aligned(4))) NodeList {
  T* data = nullptr;
  std::uint32_t size = 0;

  T* begin() const { return data; }
  T* end() const { return data + size; }
  T& operator[](std::size_t i) const { return data[i]; }
  bool empty() const { return size == 0; }
  T& back() const { return data[size - 1]; }
};
static_assert(sizeof(NodeList<void*>) == 12 && alignof(NodeList<void*>) == 4);

template <typename T>
NodeList<T> make_list(Arena& arena, std::span<const T> items) {
  NodeList<T> list;
  list.size = static_cast<std::uint32_t>(items.size());
  if (!items.empty()) {
    list.data = static_cast<T*>(arena.allocate(sizeof(T) * items.size(), alignof(T)));
    std::memcpy(static_cast<void*>(list.data), items.data(), sizeof(T) * items.size());
  }
  return list;
}

template <typename T>
NodeList<T> make_list(Arena& arena, const std::vector<T>& items) {
  return make_list(arena, std::span<const T>(items.data(), items.size()));
}

}  // namespace zoruze::js
