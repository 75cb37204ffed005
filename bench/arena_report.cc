// Where a syntax tree's arena bytes go, over a corpus: for every node kind the count and
// count x sizeof, the list storage, decoded strings copied into the arena (names and values
// that point into the source cost nothing), comments, and what is reserved but holds nothing
// reachable (block tails, attempts given back only partly, alignment).
//
//   arena_report DIR [--min-bytes N] [--per-file]
//
// DIR is walked for .ts/.tsx/.mts/.cts/.js/.jsx/.mjs/.cjs files; --min-bytes keeps only the
// files of at least N bytes; --per-file also prints, per file, its size and the arena bytes
// reserved and used (for tuning the block sizes).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "arena.h"
#include "ast.h"
#include "file_io.h"
#include "parser.h"
#include "source_kind.h"
#include "visit.h"

namespace fs = std::filesystem;
namespace js = zoruze::js;

namespace {

constexpr std::size_t kKinds = 256;

// Expands ast.def into one case per listed node kind, returning the size of that kind's struct. A
// kind not listed falls through to 0, and the word scan in node() then finds no fields, so each of
// its children counts as a list slot.
std::size_t node_size(js::NodeKind kind) {
  switch (kind) {
#define ZORUZE_NODE(name) \
  case js::NodeKind::name: \
    return sizeof(js::name);
#include "ast.def"
#undef ZORUZE_NODE
  }
  return 0;
}

// Sums over all files. count and bytes are indexed by the numeric NodeKind. list_slots counts
// pointers, which main turns into bytes. comments and strings are already bytes, and shared counts
// repeat visits.
struct Totals {
  std::size_t source = 0, reserved = 0, used = 0, files = 0;
  std::size_t count[kKinds] = {}, bytes[kKinds] = {};
  std::size_t list_slots = 0, comments = 0, strings = 0, string_count = 0, shared = 0;
};

// Built fresh for each file, so src is that file's text and seen holds only that file's nodes.
struct Walker {
  Totals& t;
  std::string_view src;
  std::unordered_set<const void*> seen{};

  void str(std::string_view s) {
    // An empty string adds neither bytes nor a count, whatever its data pointer is.
    if (s.empty()) return;
    // A string whose bytes lie inside the source text is a view of it and takes no arena space.
    // For example, a name pointing at offset 10 of a 100-byte source is skipped, while a decoded
    // copy stored elsewhere adds its size.
    if (s.data() >= src.data() && s.data() + s.size() <= src.data() + src.size()) return;
    t.strings += s.size();
    ++t.string_count;
  }

  void strings_of(js::Node* n) {
    using namespace js;
    // Only these kinds carry counted strings. Every other kind adds nothing here.
    switch (n->kind) {
      case NodeKind::IdentifierReference: str(as<IdentifierReference>(n)->name); break;
      case NodeKind::BindingIdentifier: str(as<BindingIdentifier>(n)->name); break;
      case NodeKind::IdentifierName: str(as<IdentifierName>(n)->name); break;
      case NodeKind::PrivateIdentifier: str(as<PrivateIdentifier>(n)->name); break;
      case NodeKind::JSXIdentifier: str(as<JSXIdentifier>(n)->name); break;
      case NodeKind::StringLiteral:
        str(as<StringLiteral>(n)->value);
        str(as<StringLiteral>(n)->raw);
        break;
      case NodeKind::TemplateElement:
        str(as<TemplateElement>(n)->raw);
        str(as<TemplateElement>(n)->cooked);
        break;
      case NodeKind::JSXText:
        str(as<JSXText>(n)->value);
        str(as<JSXText>(n)->raw);
        break;
      default: break;
    }
  }

  void node(js::Node* n) {
    // Returns before counting and before descending, so a shared subtree is walked only once.
    if (!seen.insert(n).second) {  // one node under two parents: counted once
      ++t.shared;
      return;
    }
    const auto k = static_cast<std::size_t>(n->kind);
    const std::size_t size = node_size(n->kind);
    ++t.count[k];
    t.bytes[k] += size;
    strings_of(n);
    // A child whose pointer is not one of the node's own words sits in a list.
    js::for_each_child(n, [&](js::Node*& child) {
      bool field = false;
      // Steps through the node's own bytes in pointer-aligned words, looking for one equal to the
      // child pointer. With 8-byte pointers, a 24-byte node checks offsets 0, 8 and 16. A miss
      // means the pointer lives in list storage outside the node.
      for (std::size_t off = 0; off + sizeof(void*) <= size; off += alignof(void*)) {
        const void* word;
        std::memcpy(&word, reinterpret_cast<const char*>(n) + off, sizeof word);
        if (word == child) field = true;
      }
      // The slot is counted before the recursive call, so a shared child inside a list still adds
      // its slot.
      if (!field) ++t.list_slots;
      node(child);
    });
  }
};

bool is_source(const fs::path& p) {
  static const char* exts[] = {".ts", ".tsx", ".mts", ".cts", ".js", ".jsx", ".mjs", ".cjs"};
  const std::string e = p.extension().string();
  return std::any_of(std::begin(exts), std::end(exts), [&](const char* x) { return e == x; });
}

// A zero whole gives 0 rather than dividing by zero.
double pct(std::size_t part, std::size_t whole) { return whole ? 100.0 * part / whole : 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: arena_report DIR [--min-bytes N]\n");
    return 2;
  }
  std::size_t min_bytes = 0;
  bool per_file = false;
  // Reads the options after DIR. Unknown arguments are ignored, and so is --min-bytes when no
  // value follows it.
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--min-bytes" && i + 1 < argc)
      min_bytes = std::strtoull(argv[++i], nullptr, 10);
    else if (std::string_view(argv[i]) == "--per-file")
      per_file = true;
  }

  Totals t;
  std::error_code ec;
  // An iteration error ends the walk without a message. The report then covers only the files read
  // so far.
  for (auto it = fs::recursive_directory_iterator(argv[1], ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || !is_source(it->path())) continue;
    auto read = zoruze::file_io::read_file(it->path());
    // Unreadable files and files under min_bytes are skipped entirely and are not counted in
    // files.
    if (!read.ok() || read->size() < min_bytes) continue;
    const std::string text = std::move(read).value();
    js::Arena a;
    js::ParseResult r = js::parse(a, text, js::source_kind_from_path(it->path().string()));
    t.source += text.size();
    t.reserved += a.bytes_reserved();
    t.used += a.bytes_used();
    ++t.files;
    // Comments are costed as an array of Comment structs, one per entry.
    t.comments += r.program->comments.size * sizeof(js::Comment);
    Walker{t, text}.node(r.program);
    if (per_file)
      std::printf("file %zu %zu %zu %s\n", text.size(), a.bytes_reserved(), a.bytes_used(),
                  it->path().string().c_str());
  }
  // Also taken when every file read was empty. It keeps the per-source-byte divisions below from
  // dividing by zero.
  if (!t.source) {
    std::fprintf(stderr, "arena_report: no source file\n");
    return 1;
  }

  std::size_t nodes = 0;
  std::vector<std::size_t> order;
  // nodes totals the node bytes of every kind. order keeps only the kinds that occurred, for the
  // table.
  for (std::size_t k = 0; k < kKinds; ++k) {
    nodes += t.bytes[k];
    if (t.count[k]) order.push_back(k);
  }
  // The sort is not stable, so kinds with equal bytes print in no set order.
  std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return t.bytes[x] > t.bytes[y]; });

  const double src = static_cast<double>(t.source);
  std::printf("%zu files, %.1f MB source, reserved %.3f B/B, used %.3f B/B\n\n", t.files, src / 1e6,
              t.reserved / src, t.used / src);
  std::printf("%-32s %10s %6s %12s %8s\n", "kind", "count", "size", "bytes/src", "share");
  // Each share is relative to the reserved bytes, not the used ones, so all shares measure against
  // the same whole.
  for (std::size_t k : order)
    std::printf("%-32s %10zu %6zu %12.3f %7.1f%%\n",
                std::string(js::node_kind_name(static_cast<js::NodeKind>(k))).c_str(), t.count[k],
                node_size(static_cast<js::NodeKind>(k)), t.bytes[k] / src, pct(t.bytes[k], t.reserved));
  const std::size_t lists = t.list_slots * sizeof(void*);
  // Everything the tree reaches. Used bytes beyond this are attempts given back only partly, or
  // alignment padding.
  const std::size_t reachable = nodes + lists + t.comments + t.strings;
  std::printf("\n%-32s %12.3f %7.1f%%\n", "nodes", nodes / src, pct(nodes, t.reserved));
  std::printf("%-32s %12.3f %7.1f%%\n", "list slots", lists / src, pct(lists, t.reserved));
  std::printf("%-32s %12.3f %7.1f%%\n", "comments", t.comments / src, pct(t.comments, t.reserved));
  std::printf("%-32s %12.3f %7.1f%%  (%zu strings)\n", "strings in the arena", t.strings / src,
              pct(t.strings, t.reserved), t.string_count);
  if (t.shared) std::printf("%-32s %12zu\n", "nodes with two parents", t.shared);
  // Clamped at zero. With used 1000 and reachable 1040, it prints 0 instead of wrapping.
  std::printf("%-32s %12.3f %7.1f%%\n", "used, unreachable", (t.used - std::min(t.used, reachable)) / src,
              pct(t.used - std::min(t.used, reachable), t.reserved));
  // Block tails: space reserved by the arena that no allocation took.
  std::printf("%-32s %12.3f %7.1f%%\n", "reserved, unused", (t.reserved - t.used) / src,
              pct(t.reserved - t.used, t.reserved));
  return 0;
}
