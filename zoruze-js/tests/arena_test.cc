#include "arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "ast.h"

namespace zoruze::js {
namespace {

// Fills `n` bytes so that a block freed too early, or memory handed out twice, shows under
// ASan or in the checks that read the bytes back.
char* fill(Arena& a, std::size_t n, char c) {
  char* p = static_cast<char*>(a.allocate(n, 8));
  std::memset(p, c, n);
  return p;
}

TEST(Arena, GoingBackToAMarkGivesEverythingSinceBack) {
  struct Case {
    const char* name;
    std::size_t before, after;  // bytes allocated before the mark, and after it
  };
  // Within the first block; across many later blocks; from an empty arena.
  for (const Case& c : {Case{"same block", 100, 200}, Case{"later blocks", 100, 40000},
                        Case{"empty arena", 0, 40000}}) {
    SCOPED_TRACE(c.name);
    Arena a;
    a.plan_blocks(4096, 4096);
    char* kept = c.before ? fill(a, c.before, 'k') : nullptr;
    const std::size_t reserved = a.bytes_reserved(), used = a.bytes_used();
    const Arena::Mark m = a.mark();
    char* first = fill(a, 64, 'x');
    for (std::size_t n = 64; n < c.after; n += 64) fill(a, 64, 'x');
    EXPECT_GE(a.bytes_used(), used + c.after);
    a.release_to(m);
    EXPECT_EQ(a.bytes_reserved(), reserved);
    EXPECT_EQ(a.bytes_used(), used);
    // The first allocation after going back lands where the first one after the mark did
    // when that was in a block that is still there.
    char* again = fill(a, 64, 'y');
    if (c.before) {
      EXPECT_EQ(again, first);
    }
    for (std::size_t i = 0; i < c.before; ++i) ASSERT_EQ(kept[i], 'k') << i;
    // The arena goes on growing normally.
    for (int i = 0; i < 200; ++i) fill(a, 64, 'z');
    EXPECT_GE(a.bytes_used(), used + 64 * 201);
  }
}

TEST(Arena, NestedMarksReleaseInnerThenOuter) {
  Arena a;
  a.plan_blocks(2048, 2048);
  fill(a, 16, 'a');
  const Arena::Mark outer = a.mark();
  const std::size_t reserved = a.bytes_reserved();
  for (int i = 0; i < 50; ++i) fill(a, 64, 'b');
  const Arena::Mark inner = a.mark();
  const std::size_t inner_reserved = a.bytes_reserved();
  for (int i = 0; i < 100; ++i) fill(a, 64, 'c');
  a.release_to(inner);
  EXPECT_EQ(a.bytes_reserved(), inner_reserved);
  a.release_to(outer);
  EXPECT_EQ(a.bytes_reserved(), reserved);
  EXPECT_GT(a.bytes_taken(), a.bytes_reserved());
}

TEST(Arena, PlannedBlocks) {
  Arena a;
  a.plan_blocks(10000, 3000);
  fill(a, 8, 'a');
  EXPECT_EQ(a.bytes_reserved(), 10000u);
  // Larger than a later block: a block of its own, just large enough.
  fill(a, 9990, 'b');
  const std::size_t own = a.bytes_reserved() - 10000;
  EXPECT_GT(own, 9990u);
  EXPECT_LT(own, 9990u + 64);
  fill(a, 100, 'c');  // that block is full: one later-sized block
  EXPECT_EQ(a.bytes_reserved(), 10000 + own + 3000);

  Arena unplanned;  // 16 KiB, then doubling
  fill(unplanned, 8, 'a');
  EXPECT_EQ(unplanned.bytes_reserved(), 16u * 1024);
  fill(unplanned, 16 * 1024, 'b');
  EXPECT_EQ(unplanned.bytes_reserved(), 16u * 1024 + 32 * 1024);
}

TEST(NodeList, PackedAfterTheNodeHeader) {
  Arena a;
  std::vector<Node*> items;
  for (int i = 0; i < 5; ++i) items.push_back(make_node<EmptyStatement>(a, Span{10u * i, 10u * i + 1}));
  auto* block = make_node<BlockStatement>(a, Span{0, 50});
  block->body = make_list(a, items);
  std::uint32_t sum = 0;
  for (Node* n : block->body) sum += n->span.start;
  EXPECT_EQ(sum, 100u);
  EXPECT_EQ(block->body.size, 5u);
  EXPECT_EQ(block->body.back()->span.start, 40u);
}

// The nodes that make up most of a tree: a field added or moved without care grows every
// tree by megabytes. Each stays at the size it has with its 1-byte fields packed after the
// header and a list or 4-byte field at byte 12.
TEST(NodeSizes, FrequentNodesStayCompact) {
  struct Case {
    std::string_view name;
    std::size_t size, budget;
  };
  for (const Case& c : {
           Case{"IdentifierReference", sizeof(IdentifierReference), 32},
           Case{"IdentifierName", sizeof(IdentifierName), 32},
           Case{"BindingIdentifier", sizeof(BindingIdentifier), 40},
           Case{"StaticMemberExpression", sizeof(StaticMemberExpression), 32},
           Case{"CallExpression", sizeof(CallExpression), 40},
           Case{"FormalParameter", sizeof(FormalParameter), 32},
           Case{"VariableDeclarator", sizeof(VariableDeclarator), 32},
           Case{"VariableDeclaration", sizeof(VariableDeclaration), 24},
           Case{"BlockStatement", sizeof(BlockStatement), 24},
           Case{"Property", sizeof(Property), 32},
           Case{"Function", sizeof(Function), 72},
           Case{"BooleanLiteral", sizeof(BooleanLiteral), 12},
           Case{"TSKeywordType", sizeof(TSKeywordType), 12},
           Case{"Comment", sizeof(Comment), 12},
       }) {
    EXPECT_LE(c.size, c.budget) << c.name;
  }
}

}  // namespace
}  // namespace zoruze::js
