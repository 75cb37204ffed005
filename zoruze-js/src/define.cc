// Global define replacement:
//
//   if (import.meta.env.DEV) log(process.env.NODE_ENV)   // DEV -> true, NODE_ENV -> "production"
//   if (true) log("production")
//
// A dotted key matches a member chain whose root is import.meta or an identifier that no
// local binding shadows. Assignment targets keep their text, so `import.meta.env.X = 1`
// stays an assignment; type positions and property names are never expressions.
#include <string>

#include "parser.h"
#include "transforms.h"
#include "visit.h"

namespace zoruze::js {

namespace {

// Every byte of 0x80 or above counts as a letter, so a multi-byte UTF-8 name passes byte by byte
// without being decoded; digits are accepted only after the first byte.
bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  auto start = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
  };
  if (!start(static_cast<unsigned char>(s[0]))) return false;
  for (unsigned char c : s.substr(1))
    if (!start(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// A linear scan over the word list; it is consulted only for the root of a key that does not start
// with import.meta, so keys such as `this.x` or `true` are rejected.
bool is_reserved(std::string_view s) {
  static constexpr std::string_view words[] = {
      "break", "case", "catch", "class", "const", "continue", "debugger", "default", "delete",
      "do", "else", "enum", "export", "extends", "false", "finally", "for", "function", "if",
      "import", "in", "instanceof", "new", "null", "return", "super", "switch", "this", "throw",
      "true", "try", "typeof", "var", "void", "while", "with"};
  for (std::string_view w : words)
    if (w == s) return true;
  return false;
}

// Rewrites the tree in place: a matching read is overwritten with the entry's value node itself,
// so every site a key replaces points at the same node.
class Replacer {
 public:
  Replacer(Semantic& sem, const DefineConfig& config) : sem_(sem), config_(config) {}

  // `target` marks a position that is written to, where matching is skipped; it is passed on
  // through patterns but never to right-hand sides or defaults.
  void visit(Node*& n, bool target = false) {
    if (!n || is_type_node(n->kind)) return;
    switch (n->kind) {
      case NodeKind::IdentifierReference:
      case NodeKind::StaticMemberExpression:
      case NodeKind::MetaProperty:
        if (!target) {
          if (Node* v = match(n)) {
            n = v;
            return;
          }
        }
        // When the whole chain has no key, or it is a target, the object is tried next as a read,
        // so with key `process.env.NODE_ENV` the expression `process.env.NODE_ENV.length` has its
        // object replaced, and in `process.env.X = 1` a key `process.env` still applies.
        if (n->kind == NodeKind::StaticMemberExpression) visit(as<StaticMemberExpression>(n)->object);
        return;
      case NodeKind::AssignmentExpression: {
        auto* a = as<AssignmentExpression>(n);
        visit(a->left, true);
        visit(a->right);
        return;
      }
      // `x++` writes its argument, so it is a target just like an assignment's left side.
      case NodeKind::UpdateExpression: visit(as<UpdateExpression>(n)->argument, true); return;
      case NodeKind::ForInStatement: {
        auto* f = as<ForInStatement>(n);
        visit(f->left, true);
        visit(f->right);
        visit(f->body);
        return;
      }
      case NodeKind::ForOfStatement: {
        auto* f = as<ForOfStatement>(n);
        visit(f->left, true);
        visit(f->right);
        visit(f->body);
        return;
      }
      case NodeKind::Property: {
        auto* p = as<Property>(n);
        // A key that is not computed is a property name, not an expression.
        if (p->computed) visit(p->key);
        Node* before = p->value;
        visit(p->value, target);
        // `{ DEV }` with DEV defined becomes `{ DEV: true }`; left as shorthand, the replaced
        // value would not be written out.
        if (p->shorthand && p->value != before) p->shorthand = false;
        return;
      }
      case NodeKind::ArrayPattern:
      case NodeKind::ObjectPattern:
      case NodeKind::RestElement:
        for_each_child(n, [&](Node*& c) { visit(c, target); });
        return;
      case NodeKind::AssignmentPattern: {
        auto* a = as<AssignmentPattern>(n);
        visit(a->left, target);
        visit(a->right);
        return;
      }
      // Import and export specifiers name bindings rather than read them, so they are never
      // replaced.
      case NodeKind::ExportSpecifier:
      case NodeKind::ImportDeclaration:
      case NodeKind::ExportAllDeclaration:
        return;
      case NodeKind::ExportNamedDeclaration:
        visit(as<ExportNamedDeclaration>(n)->declaration);
        return;
      default:
        break;
    }
    for_each_child(n, [this](Node*& c) {
      if (!is_childless(c->kind)) visit(c);
    });
  }

 private:
  // The value of the longest key spelled by `n` itself, or null.
  Node* match(Node* n) {
    // Names are collected from the outermost property inward; a chain with more than 16 names,
    // counting the root identifier, cannot match.
    std::string_view parts[16];
    std::size_t count = 0;
    Node* root = n;
    while (root->kind == NodeKind::StaticMemberExpression) {
      auto* m = as<StaticMemberExpression>(root);
      // An optional link such as `a?.b` never matches a key.
      if (m->optional || count == 16) return nullptr;
      parts[count++] = m->property->name;
      root = m->object;
    }
    bool import_meta = false;
    if (root->kind == NodeKind::MetaProperty) {
      auto* mp = as<MetaProperty>(root);
      if (mp->meta->name != "import" || mp->property->name != "meta") return nullptr;
      import_meta = true;
    } else if (root->kind == NodeKind::IdentifierReference) {
      if (count == 16) return nullptr;
      auto* r = as<IdentifierReference>(root);
      // A root that resolves to a local binding is shadowed, so only globals match.
      if (sem_.symbol_of(r) != no_symbol) return nullptr;
      parts[count++] = r->name;
    } else {
      return nullptr;
    }
    // parts are innermost-last; compare reversed
    for (const DefineEntry& e : config_.entries) {
      // Keys under import.meta store only the names after it, so both counts exclude the root. For
      // `process.env.NODE_ENV`, parts holds NODE_ENV, env, process (count 3), which is compared
      // against the key's process, env, NODE_ENV. The first matching entry in config order wins.
      if (e.import_meta != import_meta || e.parts.size() != count) continue;
      bool same = true;
      for (std::size_t i = 0; i < count && same; ++i) same = e.parts[i] == parts[count - 1 - i];
      if (same) return e.value;
    }
    return nullptr;
  }

  Semantic& sem_;
  const DefineConfig& config_;
};

}  // namespace

// An empty key and a leading, trailing or doubled dot all produce an empty part, which fails
// is_identifier. The key `import.meta` alone gives an entry with no parts, which matches a bare
// `import.meta`. The parts view `key`, so `key` must outlive the entry.
bool parse_define_key(std::string_view key, DefineEntry& entry) {
  entry = DefineEntry{};
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = key.find('.', start);
    std::string_view part = key.substr(start, dot == std::string_view::npos ? key.npos : dot - start);
    if (!is_identifier(part)) return false;
    parts.push_back(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Checked before is_reserved, because `import` is itself reserved.
  if (parts.size() >= 2 && parts[0] == "import" && parts[1] == "meta") {
    entry.import_meta = true;
    entry.parts.assign(parts.begin() + 2, parts.end());
    return true;
  }
  if (is_reserved(parts[0])) return false;
  entry.parts = std::move(parts);
  return true;
}

// The first bad key or value returns false; entries built before it stay in `config`.
bool build_define_config(Arena& arena,
                         const std::vector<std::pair<std::string, std::string>>& defines,
                         DefineConfig& config) {
  config.entries.clear();
  for (const auto& [key, value] : defines) {
    DefineEntry entry;
    // Copied into the arena so the parts viewing it outlive the caller's strings.
    if (!parse_define_key(arena.copy(key), entry)) return false;
    ParseExpressionResult parsed = parse_expression(arena, arena.copy(value));
    if (!parsed.expression || !parsed.errors.empty()) return false;
    // the value's spans point into its own text: cleared, so nothing (comments) is looked up
    // at those offsets of the file being compiled
    walk_tree(parsed.expression, [](Node* n) {
      n->span = Span{};
      return true;
    });
    entry.value = parsed.expression;
    config.entries.push_back(std::move(entry));
  }
  return true;
}

// Whether some key can match at all: import.meta is read, or a global of a key's root name.
bool worth_walking(const Semantic& semantic, const DefineConfig& config) {
  bool roots = false;
  for (const DefineEntry& e : config.entries) {
    // Import.meta entries count only if the program reads import.meta; every global-rooted entry
    // still needs the reference scan below.
    if (e.import_meta ? semantic.import_meta : true) {
      if (e.import_meta) return true;
      roots = true;
    }
  }
  if (!roots) return false;
  for (const Reference& r : semantic.references) {
    if (r.symbol != no_symbol || r.node->kind != NodeKind::IdentifierReference) continue;
    std::string_view name = as<IdentifierReference>(r.node)->name;
    for (const DefineEntry& e : config.entries)
      if (!e.import_meta && !e.parts.empty() && e.parts[0] == name) return true;
  }
  return false;
}

bool defines_may_match(const Semantic& semantic,
                       const std::vector<std::pair<std::string, std::string>>& defines) {
  std::string_view roots[8];
  std::size_t root_count = 0;
  for (const auto& define : defines) {
    const std::string_view key = define.first;
    // The key must be exactly `import.meta` or continue with a dot; `import.metaX` falls through
    // and counts as a global root named `import.metaX`.
    if (key.starts_with("import.meta") && (key.size() == 11 || key[11] == '.')) {
      if (semantic.import_meta) return true;
      continue;
    }
    // The limit counts keys, not distinct roots, so a ninth key answers true without scanning.
    if (root_count == 8) return true;  // many global roots: let the walk decide
    // Without a dot, find returns npos and the whole key is the root.
    roots[root_count++] = key.substr(0, key.find('.'));
  }
  if (root_count == 0) return false;
  for (const Reference& r : semantic.references) {
    if (r.symbol != no_symbol || r.node->kind != NodeKind::IdentifierReference) continue;
    const std::string_view name = as<IdentifierReference>(r.node)->name;
    for (std::size_t i = 0; i < root_count; ++i)
      if (roots[i] == name) return true;
  }
  return false;
}

// Only top-level statements are handed to the walk; nested code is reached through recursion.
void apply_defines(Program& program, Semantic& semantic, const DefineConfig& config) {
  if (config.entries.empty() || !worth_walking(semantic, config)) return;
  Replacer r(semantic, config);
  for (Node*& s : program.body) r.visit(s);
}

}  // namespace zoruze::js
