// TypeScript removal, single-file semantics (isolated modules).
//
//   import { A, type B } from "m";    // A used only as a type
//   enum E { X, Y = "y" }             var E;
//   namespace N { export const c = 1 } (function (E) {
//   class K { constructor(private p) {} }   E[E["X"] = 0] = "X";
//                                       E["Y"] = "y";
//                                     })(E || (E = {}));
//                                     var N;
//                                     (function (N) { N.c = 1; })(N || (N = {}));
//                                     class K { constructor(p) { this.p = p; } }
//
// Invariant: after the pass the tree holds no TypeScript-only node or field; everything that
// is JavaScript stays exactly as written (no lowering).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "node_builder.h"
#include "transforms.h"
#include "visit.h"

namespace zoruze::js {

namespace {

namespace sf = symbol_flags;

// The expression-level TypeScript wrappers (`x as T`, `x satisfies T`, `<T>x`, `x!`, `f<T>`); each
// holds exactly one runtime expression and contributes nothing else at run time.
bool is_ts_wrapper(NodeKind k) {
  return k == NodeKind::TSAsExpression || k == NodeKind::TSSatisfiesExpression ||
         k == NodeKind::TSTypeAssertion || k == NodeKind::TSNonNullExpression ||
         k == NodeKind::TSInstantiationExpression;
}

// Peels every stacked wrapper down to the first node that is not one, so `(<any>x as T)!` gives x;
// a null node comes back as null.
Node* unwrap(Node* n) {
  while (n && is_ts_wrapper(n->kind)) {
    switch (n->kind) {
      case NodeKind::TSAsExpression: n = as<TSAsExpression>(n)->expression; break;
      case NodeKind::TSSatisfiesExpression: n = as<TSSatisfiesExpression>(n)->expression; break;
      case NodeKind::TSTypeAssertion: n = as<TSTypeAssertion>(n)->expression; break;
      case NodeKind::TSNonNullExpression: n = as<TSNonNullExpression>(n)->expression; break;
      default: n = as<TSInstantiationExpression>(n)->expression; break;
    }
  }
  return n;
}

// A namespace has a runtime object when its body declares a value.
bool instantiated(const Node* body);

// Whether one statement of a namespace body makes a runtime value. Interfaces, type aliases,
// type-only exports and ambient declarations do not; a nested namespace does only if its own body
// does; a statement kind not listed here (an expression, a plain variable) always does.
bool statement_instantiated(const Node* s) {
  switch (s->kind) {
    case NodeKind::TSInterfaceDeclaration:
    case NodeKind::TSTypeAliasDeclaration:
    case NodeKind::TSNamespaceExportDeclaration:
      return false;
    case NodeKind::TSModuleDeclaration: {
      auto* m = as<TSModuleDeclaration>(s);
      return !m->declare && instantiated(m->body);
    }
    case NodeKind::TSEnumDeclaration: return !as<TSEnumDeclaration>(s)->declare;
    case NodeKind::VariableDeclaration: return !as<VariableDeclaration>(s)->declare;
    case NodeKind::Function:
      return as<Function>(s)->type != FunctionType::TSDeclareFunction && !as<Function>(s)->declare;
    case NodeKind::Class: return !as<Class>(s)->declare;
    case NodeKind::TSImportEqualsDeclaration:
      return as<TSImportEqualsDeclaration>(s)->import_kind == ImportExportKind::Value;
    case NodeKind::ExportNamedDeclaration: {
      auto* e = as<ExportNamedDeclaration>(s);
      if (e->export_kind == ImportExportKind::Type) return false;
      // `export { a }` in a namespace body counts as a value, while an `export {}` with neither
      // declaration nor specifiers does not.
      return e->declaration ? statement_instantiated(e->declaration) : !e->specifiers.empty();
    }
    default: return true;
  }
}

// A null body (`namespace N;`) has no value; a dotted `namespace A.B {}` has the inner declaration
// as body, followed down to its block.
bool instantiated(const Node* body) {
  if (!body) return false;
  if (body->kind == NodeKind::TSModuleDeclaration) {
    auto* m = as<TSModuleDeclaration>(body);
    return instantiated(m->body);
  }
  for (const Node* s : as<TSModuleBlock>(body)->body)
    if (statement_instantiated(s)) return true;
  return false;
}

// ECMAScript ToInt32.
std::int32_t to_int32(double v) {
  // NaN and infinities map to 0; otherwise the value is truncated and wrapped modulo 2^32, so
  // 4294967297.5 gives 1 and -1 gives fmod -1, plus 2^32 = 4294967295, read as int32 = -1.
  if (!std::isfinite(v)) return 0;
  double t = std::trunc(v);
  double m = std::fmod(t, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(m));
}

// A constant-folded enum member value: a number, or the text when is_string is set.
struct EnumValue {
  bool is_string = false;
  double number = 0;
  std::string text;
};

// Number to text for folding numbers into enum strings: integral values below 1e21 print with no
// fraction (3 gives "3"), anything else with the fewest significant digits, 1 to 17, that parse
// back to the same double, so 0.1 stops at precision 1.
std::string number_to_string(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  if (v == std::trunc(v) && std::fabs(v) < 1e21) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  char buf[32];
  for (int p = 1; p <= 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

// Carries one pass over one program. run() prepares namespace and alias facts, then statements()
// rebuilds each statement list that holds TypeScript declarations, and expr() strips types in
// place below the statement level. ns_ and ns_depth_ describe the namespace body being emitted;
// exported_vars_, once filled, makes every later reference to an exported namespace let/var read
// `_N.x`.
class Stripper {
 public:
  Stripper(Arena& arena, Program& program, Semantic& sem, std::vector<Diagnostic>& errors)
      : b_(arena), program_(program), sem_(sem), errors_(errors) {
    // Unused-import elision applies only to TypeScript input; in a JavaScript file only explicit
    // `type` markers remove specifiers.
    elide_ = program.source_kind.language != Language::JavaScript;
  }

  void run() {
    if (program_.source_kind.language == Language::TypeScriptDefinition) {
      // A declaration file keeps no statements at all, and no marker `export` is added.
      program_.body = {};  // declarations only: nothing runs
      return;
    }
    // Before anything is rewritten, each top-level non-ambient namespace with a value body is
    // recorded, so an `export { N }` placed before `namespace N {}` is already judged a value by
    // value_symbol.
    for (Node* s : program_.body) {
      // Looks through `export namespace N` too.
      Node* d = s->kind == NodeKind::ExportNamedDeclaration ? as<ExportNamedDeclaration>(s)->declaration : s;
      if (!d || d->kind != NodeKind::TSModuleDeclaration) continue;
      auto* m = as<TSModuleDeclaration>(d);
      // Only ids inside the symbol table are recorded; a namespace named by a string is not an
      // identifier and is skipped.
      if (!m->declare && m->id->kind == NodeKind::BindingIdentifier && instantiated(m->body) &&
          as<BindingIdentifier>(m->id)->symbol_id < sem_.symbols.size())
        ns_has_value_.insert(as<BindingIdentifier>(m->id)->symbol_id);
    }
    // Runs before the walk, so a reference that only an unused alias made is already subtracted
    // when the aliased import is judged.
    if (elide_) drop_unused_import_aliases(program_.body);
    const bool had_module_syntax = has_module_syntax(program_.body);
    statements(program_.body, /*top=*/true);
    // a module whose imports and exports were all types stays a module
    if (had_module_syntax && !has_module_syntax(program_.body)) {
      std::vector<Node*> body(program_.body.begin(), program_.body.end());
      body.push_back(b_.make<ExportNamedDeclaration>());
      program_.body = make_list(b_.a, body);
    }
  }

  // Only top-level statement kinds count; a dynamic `import()` or `import.meta` inside an
  // expression does not.
  static bool has_module_syntax(const NodeList<Node*>& body) {
    for (const Node* s : body) {
      switch (s->kind) {
        case NodeKind::ImportDeclaration:
        case NodeKind::ExportNamedDeclaration:
        case NodeKind::ExportDefaultDeclaration:
        case NodeKind::ExportAllDeclaration:
          return true;
        default:
          break;
      }
    }
    return false;
  }

 private:
  // ---- statement lists

  // `import x = A.B` that nothing uses is dropped, and with it its use of A.
  void drop_unused_import_aliases(NodeList<Node*>& body) {
    for (Node* s : body) {
      if (s->kind != NodeKind::TSImportEqualsDeclaration) continue;
      auto* d = as<TSImportEqualsDeclaration>(s);
      // Exported aliases must stay, and `import x = require(...)` is external, so neither is
      // dropped here.
      if (d->is_export || d->module_reference->kind == NodeKind::TSExternalModuleReference) continue;
      if (symbol_used(d->id)) continue;
      // `A.B.C` is walked down to its leftmost name A, the only part that is a reference to a
      // symbol.
      Node* r = d->module_reference;
      while (r->kind == NodeKind::TSQualifiedName) r = as<TSQualifiedName>(r)->left;
      if (r->kind == NodeKind::IdentifierReference) {
        SymbolId s2 = sem_.symbol_of(as<IdentifierReference>(r));
        // Subtracting this use lets import_declaration drop A's import when the alias was its only
        // value use; the count never goes below zero.
        if (s2 != no_symbol && sem_.symbols[s2].value_references > 0)
          sem_.symbols[s2].value_references--;
      }
      // import_equals emits nothing for a declaration in this set.
      dropped_aliases_.insert(d);
    }
  }

  // A binding without an in-range symbol id counts as used, so it is kept rather than removed.
  bool symbol_used(const BindingIdentifier* id) const {
    if (!id || id->symbol_id >= sem_.symbols.size()) return true;
    return sem_.symbols[id->symbol_id].value_references > 0;
  }

  // A global (no_symbol) counts as a value. A type-only import never is; a symbol with a
  // non-ambient declaration is; a namespace is only when recorded in ns_has_value_; any other
  // symbol, such as an interface or an ambient-only binding, is not.
  bool value_symbol(SymbolId s) const {
    if (s == no_symbol) return true;
    const Symbol& sym = sem_.symbols[s];
    if (sym.flags & sf::TypeImport) return false;
    if (sym.flags & sf::Runtime) return true;  // `declare class X` + `function X` is a value
    if (sym.flags & sf::Namespace) return ns_has_value_.contains(s);
    return false;
  }

  // `export { x }`: false when x names only a type (a value lookup found nothing, but the
  // module declares x as a type) or a type-only import.
  bool exported_value(const IdentifierReference* ref) const {
    // With no symbol, scope 0's type space decides: a name declared nowhere stays (it may be a
    // global), a name declared only as a type is dropped.
    SymbolId s = sem_.symbol_of(ref);
    if (s != no_symbol) return value_symbol(s);
    return sem_.binding(0, ref->name, true) == no_symbol;
  }

  // Names declared as values by the statements of one list (for enum/namespace merging).
  void collect_value_names(const NodeList<Node*>& body, std::unordered_set<std::string_view>& out) {
    // Only non-ambient named functions and classes are gathered; a later enum or namespace of the
    // same name then assigns into that existing binding instead of declaring a second one.
    for (Node* s : body) {
      Node* d = s;
      if (d->kind == NodeKind::ExportNamedDeclaration) d = as<ExportNamedDeclaration>(d)->declaration;
      else if (d->kind == NodeKind::ExportDefaultDeclaration) d = as<ExportDefaultDeclaration>(d)->declaration;
      if (!d) continue;
      if (d->kind == NodeKind::Function && as<Function>(d)->id &&
          as<Function>(d)->type != FunctionType::TSDeclareFunction && !as<Function>(d)->declare)
        out.insert(as<Function>(d)->id->name);
      else if (d->kind == NodeKind::Class && as<Class>(d)->id && !as<Class>(d)->declare)
        out.insert(as<Class>(d)->id->name);
    }
  }

  // Per rebuilt list: declared starts with the list's function and class names and grows as enums
  // and namespaces are emitted, which tells a repeated declaration to merge; top tells
  // enum_declaration it sits at program level.
  struct ListState {
    std::unordered_set<std::string_view> declared;  // value names that need no `var`
    bool top = false;
  };

  // True when the statement may be removed or replaced by others; the rest are edited in place.
  static bool reshapes(const Node* s) {
    switch (s->kind) {
      case NodeKind::ImportDeclaration:
      case NodeKind::ExportNamedDeclaration:
      case NodeKind::ExportDefaultDeclaration:
      case NodeKind::ExportAllDeclaration:
      case NodeKind::TSInterfaceDeclaration:
      case NodeKind::TSTypeAliasDeclaration:
      case NodeKind::TSNamespaceExportDeclaration:
      case NodeKind::TSEnumDeclaration:
      case NodeKind::TSModuleDeclaration:
      case NodeKind::TSImportEqualsDeclaration:
      case NodeKind::TSExportAssignment:
        return true;
      case NodeKind::VariableDeclaration: return as<VariableDeclaration>(s)->declare;
      case NodeKind::Function:
        return as<Function>(s)->type == FunctionType::TSDeclareFunction || as<Function>(s)->declare;
      case NodeKind::Class: return as<Class>(s)->declare;
      default: return false;
    }
  }

  static bool merges_declarations(const Node* s) {
    if (s->kind == NodeKind::ExportNamedDeclaration && as<ExportNamedDeclaration>(s)->declaration)
      s = as<ExportNamedDeclaration>(s)->declaration;
    return s->kind == NodeKind::TSEnumDeclaration || s->kind == NodeKind::TSModuleDeclaration;
  }

  // A first scan decides whether any statement can disappear or expand; only then is a new list
  // built, otherwise the existing list is edited in place.
  void statements(NodeList<Node*>& body, bool top) {
    bool reshape = false, merge = false;
    for (const Node* s : body) {
      reshape = reshape || reshapes(s);
      merge = merge || merges_declarations(s);
    }
    if (!reshape) {
      // most lists (function bodies, blocks): nothing to remove, no new list
      for (Node*& s : body) expr(s);
      return;
    }
    ListState st;
    st.top = top;
    // Names are gathered only when an enum or namespace is present, the only statements that
    // consult declared.
    if (merge) collect_value_names(body, st.declared);
    std::vector<Node*> out;
    // The extra room covers statements that expand into several, such as a namespace's `let` plus
    // its IIFE.
    out.reserve(body.size + 4);
    for (Node* s : body) statement(s, out, st);
    body = make_list(b_.a, out);
  }

  // The first statement made for `s` takes its span, so the printer writes the comments
  // before `s` ahead of what replaced it.
  void statement(Node* s, std::vector<Node*>& out, ListState& st) {
    std::size_t before = out.size();
    statement_parts(s, out, st);
    // A node built by the pass has span.end 0; one passed through unchanged keeps its own span.
    if (out.size() > before && out[before]->span.end == 0) out[before]->span = s->span;
  }

  void statement_parts(Node* s, std::vector<Node*>& out, ListState& st) {
    switch (s->kind) {
      case NodeKind::ImportDeclaration:
        if (import_declaration(as<ImportDeclaration>(s))) out.push_back(s);
        return;
      case NodeKind::ExportNamedDeclaration: export_named(as<ExportNamedDeclaration>(s), out, st); return;
      case NodeKind::ExportDefaultDeclaration: {
        auto* e = as<ExportDefaultDeclaration>(s);
        Node* d = e->declaration;
        // `export default interface I {}` and an overload signature without body leave nothing
        // behind.
        if (d->kind == NodeKind::TSInterfaceDeclaration) return;
        if (d->kind == NodeKind::Function && as<Function>(d)->type == FunctionType::TSDeclareFunction) return;
        // `export default T` where T names only a type is removed.
        if (d->kind == NodeKind::IdentifierReference && !exported_value(as<IdentifierReference>(d)))
          return;
        expr(e->declaration);
        out.push_back(s);
        return;
      }
      case NodeKind::ExportAllDeclaration:
        // `export type * from "m"` is removed; any other re-export of all is kept as written.
        if (as<ExportAllDeclaration>(s)->export_kind == ImportExportKind::Type) return;
        out.push_back(s);
        return;
      case NodeKind::TSInterfaceDeclaration:
      case NodeKind::TSTypeAliasDeclaration:
      case NodeKind::TSNamespaceExportDeclaration:
        return;
      case NodeKind::VariableDeclaration:
        // Ambient declarations produce nothing; the non-ambient ones fall through to the generic
        // path below.
        if (as<VariableDeclaration>(s)->declare) return;
        break;
      case NodeKind::Function:
        if (as<Function>(s)->type == FunctionType::TSDeclareFunction || as<Function>(s)->declare)
          return;
        break;
      case NodeKind::Class:
        if (as<Class>(s)->declare) return;
        break;
      case NodeKind::TSEnumDeclaration:
        if (as<TSEnumDeclaration>(s)->declare) return;
        enum_declaration(as<TSEnumDeclaration>(s), out, st, nullptr);
        return;
      case NodeKind::TSModuleDeclaration:
        module_declaration(as<TSModuleDeclaration>(s), out, st, nullptr);
        return;
      case NodeKind::TSImportEqualsDeclaration:
        import_equals(as<TSImportEqualsDeclaration>(s), out, false);
        return;
      case NodeKind::TSExportAssignment: {
        auto* e = as<TSExportAssignment>(s);
        expr(e->expression);
        // `export = e` becomes `module.exports = e`, with e stripped first.
        out.push_back(b_.stmt(b_.assign(b_.member(b_.ref("module"), "exports"), e->expression)));
        return;
      }
      default:
        break;
    }
    // Everything that reaches here is JavaScript: stripped in place and kept in order.
    Node* n = s;
    expr(n);
    out.push_back(n);
  }

  // False when the declaration goes away.
  bool import_declaration(ImportDeclaration* d) {
    if (d->import_kind == ImportExportKind::Type) return false;
    // `import "m"` has no braces and is always kept for its side effects; `import {} from "m"` is
    // dropped only when eliding.
    if (d->specifiers.empty()) return !(elide_ && d->has_specifier_braces);
    std::vector<Node*> kept;
    for (Node* s : d->specifiers) {
      BindingIdentifier* local = nullptr;
      if (s->kind == NodeKind::ImportSpecifier) {
        auto* is = as<ImportSpecifier>(s);
        // `import { type B }` is removed even in a JavaScript file.
        if (is->import_kind == ImportExportKind::Type) continue;
        local = is->local;
      } else if (s->kind == NodeKind::ImportDefaultSpecifier) {
        local = as<ImportDefaultSpecifier>(s)->local;
      } else {
        local = as<ImportNamespaceSpecifier>(s)->local;
      }
      // A specifier whose local is never read from a value position goes: `import { A }` where A
      // appears only in types.
      if (elide_ && !symbol_used(local)) continue;
      kept.push_back(s);
    }
    // With every specifier gone the whole declaration goes, so the module is no longer loaded by
    // it.
    if (kept.empty()) return false;
    d->specifiers = make_list(b_.a, kept);
    return true;
  }

  void export_named(ExportNamedDeclaration* e, std::vector<Node*>& out, ListState& st) {
    // `export type { T }` and `export type { T } from "m"` vanish.
    if (e->export_kind == ImportExportKind::Type) return;
    if (Node* d = e->declaration) {
      switch (d->kind) {
        case NodeKind::TSInterfaceDeclaration:
        case NodeKind::TSTypeAliasDeclaration:
          return;
        case NodeKind::VariableDeclaration:
          if (as<VariableDeclaration>(d)->declare) return;
          break;
        case NodeKind::Function:
          if (as<Function>(d)->type == FunctionType::TSDeclareFunction || as<Function>(d)->declare) return;
          break;
        case NodeKind::Class:
          if (as<Class>(d)->declare) return;
          break;
        case NodeKind::TSEnumDeclaration:
          if (as<TSEnumDeclaration>(d)->declare) return;
          enum_declaration(as<TSEnumDeclaration>(d), out, st, e);
          return;
        case NodeKind::TSModuleDeclaration:
          module_declaration(as<TSModuleDeclaration>(d), out, st, e);
          return;
        case NodeKind::TSImportEqualsDeclaration:
          import_equals(as<TSImportEqualsDeclaration>(d), out, true);
          return;
        default:
          break;
      }
      // A plain variable, function or class declaration is stripped in place and keeps its
      // `export`.
      expr(e->declaration);
      out.push_back(e);
      return;
    }
    // `export {}` is kept exactly as written.
    if (e->specifiers.empty()) {
      out.push_back(e);
      return;
    }
    std::vector<ExportSpecifier*> kept;
    for (ExportSpecifier* s : e->specifiers) {
      if (s->export_kind == ImportExportKind::Type) continue;
      // Only local exports are judged; in `export { X } from "m"` nothing local names X, so only
      // an explicit `type` marker removes it.
      if (!e->source && s->local->kind == NodeKind::IdentifierReference &&
          !exported_value(as<IdentifierReference>(s->local)))
        continue;
      kept.push_back(s);
    }
    // When every specifier was a type, the export statement disappears entirely.
    if (kept.empty()) return;
    e->specifiers = make_list(b_.a, kept);
    out.push_back(e);
  }

  // `import x = require("m")` becomes `const x = require("m")`; `import x = A.B` becomes `var x =
  // A.B`, with A walked by expr.
  void import_equals(TSImportEqualsDeclaration* d, std::vector<Node*>& out, bool exported) {
    if (d->import_kind == ImportExportKind::Type || dropped_aliases_.contains(d)) return;
    Node* init = nullptr;
    if (d->module_reference->kind == NodeKind::TSExternalModuleReference) {
      init = b_.call(b_.ref("require"),
                     {as<TSExternalModuleReference>(d->module_reference)->expression});
    } else {
      init = entity_to_expression(d->module_reference);
    }
    const bool external = d->module_reference->kind == NodeKind::TSExternalModuleReference;
    auto* decl = b_.var(external ? VariableKind::Const : VariableKind::Var, d->id->name, init);
    // A namespace body is a function body, so no `export` keyword is written there; the alias is
    // copied onto the namespace parameter instead.
    if (ns_ && (exported || d->is_export)) {
      // var U = A.B; _N.U = U;
      decl->declarations[0]->id = d->id;
      out.push_back(decl);
      out.push_back(b_.stmt(b_.assign(b_.member(b_.ref(ns_->param), d->id->name), b_.ref(d->id->name))));
      return;
    }
    // The parsed BindingIdentifier replaces the one the builder made, so the declaration keeps the
    // parsed node and its symbol id.
    decl->declarations[0]->id = d->id;
    d->id->type_annotation = nullptr;
    if (exported || d->is_export) {
      auto* e = b_.make<ExportNamedDeclaration>();
      e->declaration = decl;
      out.push_back(e);
    } else {
      out.push_back(decl);
    }
  }

  // `A.B.C` becomes nested StaticMemberExpressions, reusing each right-hand name node; the
  // leftmost identifier goes through expr, so an exported namespace variable there becomes `_N.A`.
  Node* entity_to_expression(Node* n) {
    if (n->kind == NodeKind::TSQualifiedName) {
      auto* q = as<TSQualifiedName>(n);
      auto* m = b_.make<StaticMemberExpression>();
      m->object = entity_to_expression(q->left);
      m->property = q->right;
      return m;
    }
    Node* r = n;
    expr(r);
    return r;
  }

  // ---- enums

  struct EnumInfo {
    // Keyed by enum_key, so repeated declarations of one enum in the same namespace path share
    // these tables and a later one can fold the constants of an earlier one.
    std::unordered_map<std::string, EnumValue> values;  // constant members so far
    // Every member name of every declaration so far, constant or not: the set qualify_members
    // rewrites.
    std::unordered_set<std::string> members;
  };

  // Declares a namespace's `let` when no earlier statement of the list declared the name
  // (a class, function, enum or earlier namespace merges instead); exported when it was.
  void declare_once(std::string_view name, std::vector<Node*>& out, ListState& st,
                    ExportNamedDeclaration* exported) {
    // The first declaration of a name in the list emits it; each later one merges into the binding
    // already there.
    if (st.declared.contains(name)) return;
    st.declared.insert(name);
    auto* v = b_.var(VariableKind::Let, name, nullptr);
    // Inside a namespace no `export` is written; the IIFE argument stores the namespace on `_P.N`
    // instead.
    if (exported && !ns_) {
      auto* e = b_.make<ExportNamedDeclaration>();
      e->declaration = v;
      e->span = exported->span;
      out.push_back(e);
    } else {
      out.push_back(v);
    }
  }

  // A local name for a function parameter: `_N`, `_N2`, ... unused anywhere in the file.
  std::string_view fresh_name(std::string_view base) {
    // Tries `_N`, then `_N2`, `_N3` and so on, skipping names the file uses and names this pass
    // already handed out, since the semantic tables do not know those.
    std::string name = "_" + std::string(base);
    for (int i = 2; sem_.name_used(name) || fresh_.contains(name); ++i)
      name = "_" + std::string(base) + std::to_string(i);
    // The arena copy outlives the local string, which the returned view needs.
    std::string_view kept = b_.a.copy(name);
    fresh_.insert(std::string(kept));
    return kept;
  }

  // `(function (_N) { body })(N || (N = {}))`; for a namespace export of the enclosing
  // namespace `_P`: `(N || (N = _P.N || (_P.N = {})))`.
  Node* iife(std::string_view name, std::string_view param, std::vector<Node*> body,
             bool exported) {
    auto* f = b_.make<Function>();
    f->type = FunctionType::Expression;
    f->params = b_.list<FormalParameter*>({b_.param(param)});
    auto* block = b_.make<BlockStatement>();
    block->body = make_list(b_.a, body);
    f->body = block;
    Node* init = b_.object();
    // Exported from the enclosing namespace `_P`: an existing `_P.N` is reused, so every
    // declaration of N extends one object.
    if (ns_ && exported)
      init = b_.logical(LogicalOp::Or, b_.member(b_.ref(ns_->param), name),
                        b_.assign(b_.member(b_.ref(ns_->param), name), init));
    // `N || (N = ...)` lets a second declaration of N extend the object the first one made.
    Node* arg = b_.logical(LogicalOp::Or, b_.ref(name), b_.assign(b_.ref(name), init));
    return b_.stmt(b_.call(f, {arg}));
  }

  // Constant-folds an enum initializer: number, string and template literals, earlier members of
  // this enum by bare name or as `E.x` / `E["x"]`, Infinity, NaN, and unary and binary arithmetic
  // over these. nullopt means not constant, and the initializer is then kept as an expression.
  std::optional<EnumValue> evaluate(Node* n, std::string_view enum_name, EnumInfo& info) {
    n = unwrap(n);
    switch (n->kind) {
      case NodeKind::NumericLiteral: return EnumValue{false, as<NumericLiteral>(n)->value, {}};
      case NodeKind::StringLiteral:
        return EnumValue{true, 0, std::string(as<StringLiteral>(n)->value)};
      case NodeKind::TemplateLiteral: {
        auto* t = as<TemplateLiteral>(n);
        std::string s;
        for (std::uint32_t i = 0; i < t->quasis.size; ++i) {
          // A template with an invalid escape has no cooked text and cannot fold.
          if (!t->quasis[i]->has_cooked) return std::nullopt;
          s += t->quasis[i]->cooked;
          if (i < t->expressions.size) {
            auto v = evaluate(t->expressions[i], enum_name, info);
            if (!v) return std::nullopt;
            // A number interpolated into a template uses number_to_string: `${1.5}` gives "1.5".
            s += v->is_string ? v->text : number_to_string(v->number);
          }
        }
        return EnumValue{true, 0, s};
      }
      case NodeKind::IdentifierReference: {
        std::string key(as<IdentifierReference>(n)->name);
        // Only members already folded are in values, from this declaration or an earlier one with
        // the same key; a non-constant member is never there.
        if (auto it = info.values.find(key); it != info.values.end()) return it->second;
        // Checked after members, so a folded member named Infinity or NaN takes precedence.
        if (key == "Infinity") return EnumValue{false, INFINITY, {}};
        if (key == "NaN") return EnumValue{false, NAN, {}};
        return std::nullopt;
      }
      case NodeKind::StaticMemberExpression: {
        auto* m = as<StaticMemberExpression>(n);
        Node* o = unwrap(m->object);
        if (o->kind == NodeKind::IdentifierReference && as<IdentifierReference>(o)->name == enum_name) {
          if (auto it = info.values.find(std::string(m->property->name)); it != info.values.end())
            return it->second;
        }
        return std::nullopt;
      }
      case NodeKind::ComputedMemberExpression: {
        auto* m = as<ComputedMemberExpression>(n);
        Node* o = unwrap(m->object);
        Node* k = unwrap(m->expression);
        if (o->kind == NodeKind::IdentifierReference && as<IdentifierReference>(o)->name == enum_name &&
            k->kind == NodeKind::StringLiteral) {
          if (auto it = info.values.find(std::string(as<StringLiteral>(k)->value)); it != info.values.end())
            return it->second;
        }
        return std::nullopt;
      }
      case NodeKind::UnaryExpression: {
        auto* u = as<UnaryExpression>(n);
        auto v = evaluate(u->argument, enum_name, info);
        // A unary operator on a string folds to nothing; `void` and `!` are not folded either.
        if (!v || v->is_string) return std::nullopt;
        switch (u->op) {
          case UnaryOp::Minus: return EnumValue{false, -v->number, {}};
          case UnaryOp::Plus: return v;
          // `~5`: to_int32 gives 5 and ~5 gives -6.
          case UnaryOp::BitNot: return EnumValue{false, static_cast<double>(~to_int32(v->number)), {}};
          default: return std::nullopt;
        }
      }
      case NodeKind::BinaryExpression: {
        auto* bin = as<BinaryExpression>(n);
        auto l = evaluate(bin->left, enum_name, info);
        if (!l) return std::nullopt;
        auto r = evaluate(bin->right, enum_name, info);
        if (!r) return std::nullopt;
        // `+` with a string on either side concatenates: `"a" + 1` gives "a1".
        if (bin->op == BinaryOp::Add && (l->is_string || r->is_string)) {
          std::string s = l->is_string ? l->text : number_to_string(l->number);
          s += r->is_string ? r->text : number_to_string(r->number);
          return EnumValue{true, 0, s};
        }
        // Any other operator with a string operand is left unfolded.
        if (l->is_string || r->is_string) return std::nullopt;
        double a = l->number, c = r->number;
        double v;
        switch (bin->op) {
          case BinaryOp::Add: v = a + c; break;
          case BinaryOp::Sub: v = a - c; break;
          case BinaryOp::Mul: v = a * c; break;
          case BinaryOp::Div: v = a / c; break;
          // fmod keeps the dividend's sign, as JavaScript `%` does: -7 % 3 gives -1.
          case BinaryOp::Mod: v = std::fmod(a, c); break;
          case BinaryOp::Exp: v = std::pow(a, c); break;
          case BinaryOp::BitOr: v = to_int32(a) | to_int32(c); break;
          case BinaryOp::BitAnd: v = to_int32(a) & to_int32(c); break;
          case BinaryOp::BitXor: v = to_int32(a) ^ to_int32(c); break;
          case BinaryOp::ShiftLeft:
            // Shift counts keep only their low five bits: `1 << 33` shifts by 1 and gives 2. The
            // shift runs on the unsigned value and is then read back as int32, so `1 << 31` gives
            // -2147483648.
            v = static_cast<std::int32_t>(static_cast<std::uint32_t>(to_int32(a))
                                          << (static_cast<std::uint32_t>(to_int32(c)) & 31));
            break;
          case BinaryOp::ShiftRight: v = to_int32(a) >> (static_cast<std::uint32_t>(to_int32(c)) & 31); break;
          case BinaryOp::ShiftRightUnsigned:
            // The result stays unsigned: `-1 >>> 0` gives 4294967295.
            v = static_cast<std::uint32_t>(to_int32(a)) >> (static_cast<std::uint32_t>(to_int32(c)) & 31);
            break;
          default: return std::nullopt;
        }
        return EnumValue{false, v, {}};
      }
      default:
        return std::nullopt;
    }
  }

  // A numeric literal node carries no sign, so a negative value, -0 included (signbit), becomes
  // unary minus over its absolute value: -0 gives `-0`, -Infinity gives `-Infinity`. NaN and
  // Infinity are written as identifiers.
  Node* value_node(const EnumValue& v) {
    if (v.is_string) return b_.str(b_.a.copy(v.text));
    double x = v.number;
    if (std::isnan(x)) return b_.ref("NaN");
    bool negative = std::signbit(x);
    Node* lit;
    if (std::isinf(x)) lit = b_.ref("Infinity");
    else lit = b_.num(std::fabs(x));
    if (!negative) return lit;
    auto* u = b_.make<UnaryExpression>();
    u->op = UnaryOp::Minus;
    u->argument = lit;
    return u;
  }

  // Rewrites bare references to members of the enum into `E.member`.
  void qualify_members(Node*& n, std::string_view param, const EnumInfo& info) {
    if (!n) return;
    if (n->kind == NodeKind::IdentifierReference) {
      auto* r = as<IdentifierReference>(n);
      // param is the enum's own name, which is also the IIFE parameter, so `E.A` reads the object
      // being filled.
      if (info.members.contains(std::string(r->name))) n = b_.member(b_.ref(param), r->name);
      return;
    }
    if (n->kind == NodeKind::Function || n->kind == NodeKind::ArrowFunctionExpression ||
        n->kind == NodeKind::Class)
      return;
    for_each_child(n, [&](Node*& c) {
      if (n->kind == NodeKind::StaticMemberExpression && c == as<StaticMemberExpression>(n)->property)
        return;
      if (n->kind == NodeKind::Property && c == as<Property>(n)->key && !as<Property>(n)->computed)
        return;
      qualify_members(c, param, info);
    });
  }

  // var E = /* @__PURE__ */ function (E) { ...; return E; }(E || {});  at the top level;
  // let E = ...({})  when exported or nested; E = ...(E || {})  for a repeated declaration.
  void enum_declaration(TSEnumDeclaration* d, std::vector<Node*>& out, ListState& st,
                        ExportNamedDeclaration* exported) {
    std::string_view name = d->id->name;
    // True when a class, function, enum or namespace of this name came earlier in the list: the
    // enum is then assigned, not declared.
    const bool merged = st.declared.contains(name);
    st.declared.insert(name);
    EnumInfo& info = enums_[enum_key(d)];
    // Every member name is collected before any initializer is handled, so an initializer that
    // names a later member is still qualified.
    for (TSEnumMember* m : d->members) {
      Node* id = m->id;
      std::string_view member = id->kind == NodeKind::IdentifierName ? as<IdentifierName>(id)->name
                                : id->kind == NodeKind::StringLiteral ? as<StringLiteral>(id)->value
                                                                      : std::string_view{};
      info.members.insert(std::string(member));
    }
    std::vector<Node*> body;
    // The first member without initializer gets -1 + 1 = 0.
    std::optional<EnumValue> previous = EnumValue{false, -1, {}};
    std::string previous_name;
    for (TSEnumMember* m : d->members) {
      Node* id = m->id;
      std::string_view member = id->kind == NodeKind::IdentifierName ? as<IdentifierName>(id)->name
                                : id->kind == NodeKind::StringLiteral ? as<StringLiteral>(id)->value
                                                                      : std::string_view{};
      std::string member_s(member);
      std::optional<EnumValue> value;
      Node* init = nullptr;
      bool string_kind = false;
      if (m->initializer) {
        value = evaluate(m->initializer, name, info);
        // A non-constant initializer is stripped, qualified and kept; one that is still a string
        // or template literal counts as a string and gets no reverse mapping.
        if (!value) {
          init = m->initializer;
          expr(init);
          qualify_members(init, name, info);
          Node* u = unwrap(init);
          string_kind = u->kind == NodeKind::TemplateLiteral || u->kind == NodeKind::StringLiteral;
        }
      } else if (previous && !previous->is_string) {
        value = EnumValue{false, previous->number + 1, {}};
      } else if (!previous) {
        auto* add = b_.make<BinaryExpression>();
        add->op = BinaryOp::Add;
        add->left = b_.index(b_.ref(name), b_.str(b_.a.copy(previous_name)));
        add->right = b_.num(1);
        init = add;
      } else {
        auto* undefined = b_.make<UnaryExpression>();
        undefined->op = UnaryOp::Void;
        undefined->argument = b_.num(0);
        init = undefined;
        string_kind = true;
      }
      if (value) {
        // Recorded for folding later members and later declarations of this enum.
        info.values[member_s] = *value;
        init = value_node(*value);
        string_kind = value->is_string;
      }
      // previous becomes nullopt after a non-constant member, which selects the `E["A"] + 1`
      // branch for the next member.
      previous = value;
      previous_name = member_s;
      StringLiteral* key = b_.str(b_.a.copy(member));
      Node* inner = b_.assign(b_.index(b_.ref(name), key), init);
      // A string member is just `E["A"] = "a"`; a numeric one also maps back, `E[E["X"] = 0] =
      // "X"`, so E[0] is "X".
      if (string_kind) {
        body.push_back(b_.stmt(inner));
      } else {
        body.push_back(b_.stmt(b_.assign(b_.index(b_.ref(name), inner), b_.str(key->value))));
      }
    }
    // The function returns the filled object, which the declaration or assignment around the call
    // stores.
    body.push_back(make_return(b_.ref(name)));
    auto* f = b_.make<Function>();
    f->type = FunctionType::Expression;
    f->params = b_.list<FormalParameter*>({b_.param(name)});
    auto* block = b_.make<BlockStatement>();
    block->body = make_list(b_.a, body);
    f->body = block;
    // A new enum that is exported, inside a block or function, or inside a namespace gets `let E =
    // ...({})`; an unexported top-level one gets `var E = ...(E || {})`, which extends an E
    // already present.
    const bool fresh_binding = !merged && (exported || !st.top || ns_);
    Node* arg = fresh_binding ? static_cast<Node*>(b_.object())
                              : b_.logical(LogicalOp::Or, b_.ref(name), b_.object());
    CallExpression* call = b_.call(f, {arg});
    call->pure = true;
    if (merged) {
      // A merged declaration is a plain assignment `E = ...(E || {})`, leaving the earlier binding
      // in place.
      out.push_back(b_.stmt(b_.assign(b_.ref(name), call)));
    } else {
      auto* v = b_.var(fresh_binding ? VariableKind::Let : VariableKind::Var, name, call);
      v->declarations[0]->id = d->id;
      if (exported && !ns_) {
        auto* e = b_.make<ExportNamedDeclaration>();
        e->declaration = v;
        out.push_back(e);
      } else {
        out.push_back(v);
      }
    }
    // Inside a namespace an exported enum is copied onto the namespace parameter: `_N.E = E`.
    if (exported && ns_)
      out.push_back(b_.stmt(b_.assign(b_.member(b_.ref(ns_->param), name), b_.ref(name))));
  }

  ReturnStatement* make_return(Node* value) {
    auto* r = b_.make<ReturnStatement>();
    r->argument = value;
    return r;
  }

  // Depth, dotted path and name: E at top level keys as "0::E" and E inside namespace N as
  // "1:N:E", so only declarations at the same place share an EnumInfo.
  std::string enum_key(const TSEnumDeclaration* d) {
    return std::to_string(ns_depth_) + ":" + std::string(ns_ ? ns_->path : std::string()) + ":" +
           std::string(d->id->name);
  }

  // ---- namespaces

  struct NamespaceContext {
    // The IIFE parameter of this namespace, such as `_N`, that exported members are assigned onto.
    std::string_view param;
    // Dotted names from the outermost namespace down, such as `A.B`, used in enum keys.
    std::string path;
    // The enclosing namespace, or null at top level; ns_ is restored from the saved pointer when
    // the body is done.
    NamespaceContext* outer;
  };

  void module_declaration(TSModuleDeclaration* d, std::vector<Node*>& out, ListState& st,
                          ExportNamedDeclaration* exported) {
    // Ambient namespaces, `declare global`, namespaces named by a string and namespaces that
    // declare only types emit nothing.
    if (d->declare || d->kind_of == ModuleDeclarationKind::Global ||
        d->id->kind != NodeKind::BindingIdentifier || !instantiated(d->body))
      return;
    auto* id = as<BindingIdentifier>(d->id);
    // Recorded here as well, for namespaces nested in functions or other namespaces that run()'s
    // top-level scan never saw.
    if (id->symbol_id < sem_.symbols.size()) ns_has_value_.insert(id->symbol_id);
    // The `let N` is emitted once per list; a second `namespace N` only adds another IIFE.
    declare_once(id->name, out, st, exported);
    out.push_back(namespace_iife(d, exported != nullptr));
  }

  Node* namespace_iife(TSModuleDeclaration* d, bool exported) {
    auto* id = as<BindingIdentifier>(d->id);
    std::string_view name = id->name;
    // A fresh parameter name keeps every name the body already uses pointing where it did.
    std::string_view param = fresh_name(name);
    NamespaceContext ctx{param, (ns_ ? ns_->path + "." : std::string()) + std::string(name), ns_};
    NamespaceContext* saved = ns_;
    std::vector<Node*> body;
    {
      // the IIFE argument refers to the enclosing namespace, so it is built outside
      ns_ = &ctx;
      ++ns_depth_;
      ListState st;
      // `namespace A.B {}`: inside A's function B is declared with `let` and given an exported
      // IIFE, whose argument is `(B || (B = _A.B || (_A.B = {})))`.
      if (d->body && d->body->kind == NodeKind::TSModuleDeclaration) {
        auto* inner = as<TSModuleDeclaration>(d->body);
        if (instantiated(inner->body)) {
          auto* inner_id = as<BindingIdentifier>(inner->id);
          body.push_back(b_.var(VariableKind::Let, inner_id->name, nullptr));
          body.push_back(namespace_iife(inner, true));
        }
      } else if (d->body) {
        auto& list = as<TSModuleBlock>(d->body)->body;
        // Names are collected and exported variables marked before any statement is walked, so a
        // reference written above its declaration in the body is still rewritten to `_N.x`.
        collect_value_names(list, st.declared);
        mark_exported_variables(list, ctx);
        for (Node* s : list) namespace_statement(s, body, st);
      }
      --ns_depth_;
      ns_ = saved;
    }
    return iife(name, param, std::move(body), exported);
  }

  // Maps each exported let/var binding's symbol to its namespace's parameter; from then on expr
  // rewrites every resolved reference it walks to that binding as `_N.x`.
  void mark_exported_variables(const NodeList<Node*>& body, NamespaceContext& ctx) {
    for (Node* s : body) {
      if (s->kind != NodeKind::ExportNamedDeclaration) continue;
      Node* d = as<ExportNamedDeclaration>(s)->declaration;
      if (!d || d->kind != NodeKind::VariableDeclaration || as<VariableDeclaration>(d)->declare) continue;
      // a constant keeps its local binding (`const a = _N.a = 1`); only let and var become
      // properties, so that writes reach the namespace object
      if (as<VariableDeclaration>(d)->kind_of != VariableKind::Var &&
          as<VariableDeclaration>(d)->kind_of != VariableKind::Let)
        continue;
      for (VariableDeclarator* v : as<VariableDeclaration>(d)->declarations) {
        if (v->id->kind != NodeKind::BindingIdentifier) continue;
        auto* b = as<BindingIdentifier>(v->id);
        if (b->symbol_id < sem_.symbols.size()) exported_vars_[b->symbol_id] = ctx.param;
      }
    }
  }

  void namespace_statement(Node* s, std::vector<Node*>& out, ListState& st) {
    std::size_t before = out.size();
    namespace_statement_parts(s, out, st);
    if (out.size() > before && out[before]->span.end == 0) out[before]->span = s->span;
  }

  void namespace_statement_parts(Node* s, std::vector<Node*>& out, ListState& st) {
    // A statement without `export` takes the usual path, with this namespace's list state.
    if (s->kind != NodeKind::ExportNamedDeclaration) {
      statement(s, out, st);
      return;
    }
    auto* e = as<ExportNamedDeclaration>(s);
    Node* d = e->declaration;
    // A type-only export, and `export { x }` with no declaration, produce nothing inside a
    // namespace.
    if (e->export_kind == ImportExportKind::Type || !d) return;
    switch (d->kind) {
      case NodeKind::VariableDeclaration: {
        auto* v = as<VariableDeclaration>(d);
        if (v->declare) return;
        // A const whose declarators are all plain names with initializers keeps its local binding:
        // `export const a = 1` becomes `const a = _N.a = 1`.
        if (v->kind_of != VariableKind::Var && v->kind_of != VariableKind::Let &&
            std::all_of(v->declarations.begin(), v->declarations.end(), [](VariableDeclarator* x) {
              return x->id->kind == NodeKind::BindingIdentifier && x->init;
            })) {
          for (VariableDeclarator* decl : v->declarations) {
            expr(decl->init);
            decl->init = b_.assign(
                b_.member(b_.ref(ns_->param), as<BindingIdentifier>(decl->id)->name), decl->init);
            expr(decl->id);
          }
          out.push_back(v);
          return;
        }
        // Otherwise the declaration itself is not emitted: each initialized plain name becomes
        // `_N.x = init`, and a name without initializer emits nothing.
        std::vector<Node*> assigns;
        for (VariableDeclarator* decl : v->declarations) {
          if (decl->id->kind == NodeKind::BindingIdentifier) {
            if (!decl->init) continue;
            Node* init = decl->init;
            expr(init);
            assigns.push_back(
                b_.assign(b_.member(b_.ref(ns_->param), as<BindingIdentifier>(decl->id)->name), init));
          } else {
            // a destructuring export: declare locally, then copy each name to the namespace
            Node* n = d;
            auto* local = b_.make<VariableDeclaration>();
            local->kind_of = v->kind_of;
            local->declarations = b_.list<VariableDeclarator*>({decl});
            n = local;
            expr(n);
            out.push_back(n);
            std::vector<BindingIdentifier*> names;
            // Every name the pattern binds is copied onto the namespace after the local
            // declaration: `_N.a = a, _N.b = b`.
            collect_binding_names(decl->id, names);
            std::vector<Node*> copies;
            for (BindingIdentifier* b : names)
              copies.push_back(b_.assign(b_.member(b_.ref(ns_->param), b->name), b_.ref(b->name)));
            if (copies.size() == 1) {
              out.push_back(b_.stmt(copies[0]));
            } else if (!copies.empty()) {
              auto* seq = b_.make<SequenceExpression>();
              seq->expressions = make_list(b_.a, copies);
              out.push_back(b_.stmt(seq));
            }
          }
        }
        // Several assignments print as one statement joined by commas: `_N.a = 1, _N.b = 2;`.
        if (assigns.size() == 1) {
          out.push_back(b_.stmt(assigns[0]));
        } else if (!assigns.empty()) {
          auto* seq = b_.make<SequenceExpression>();
          seq->expressions = make_list(b_.a, assigns);
          out.push_back(b_.stmt(seq));
        }
        return;
      }
      case NodeKind::Function:
      case NodeKind::Class: {
        std::size_t before = out.size();
        // statement() drops an ambient function or class, and then there is nothing to copy.
        statement(d, out, st);
        if (out.size() == before) return;
        BindingIdentifier* id = d->kind == NodeKind::Function ? as<Function>(d)->id : as<Class>(d)->id;
        // An anonymous function or class is kept but not copied onto the namespace.
        if (id)
          out.push_back(b_.stmt(b_.assign(b_.member(b_.ref(ns_->param), id->name), b_.ref(id->name))));
        return;
      }
      case NodeKind::TSEnumDeclaration:
        if (as<TSEnumDeclaration>(d)->declare) return;
        enum_declaration(as<TSEnumDeclaration>(d), out, st, e);
        return;
      case NodeKind::TSModuleDeclaration:
        module_declaration(as<TSModuleDeclaration>(d), out, st, e);
        return;
      case NodeKind::TSImportEqualsDeclaration:
        import_equals(as<TSImportEqualsDeclaration>(d), out, true);
        return;
      default:
        return;  // interfaces, type aliases
    }
  }

  // Gathers every name a pattern binds, in source order: `{ a, b: [c, ...d] = [] }` gives a, c, d;
  // array holes are null and skipped.
  void collect_binding_names(Node* p, std::vector<BindingIdentifier*>& out) {
    if (!p) return;
    switch (p->kind) {
      case NodeKind::BindingIdentifier: out.push_back(as<BindingIdentifier>(p)); return;
      case NodeKind::ObjectPattern:
        for (Node* prop : as<ObjectPattern>(p)->properties)
          collect_binding_names(prop->kind == NodeKind::Property ? as<Property>(prop)->value : prop, out);
        return;
      case NodeKind::ArrayPattern:
        for (Node* e : as<ArrayPattern>(p)->elements) collect_binding_names(e, out);
        return;
      case NodeKind::AssignmentPattern: collect_binding_names(as<AssignmentPattern>(p)->left, out); return;
      case NodeKind::RestElement: collect_binding_names(as<RestElement>(p)->argument, out); return;
      default: return;
    }
  }

  // ---- classes

  void class_node(Class* c) {
    for (Decorator*& d : c->decorators) {
      Node* n = d;
      expr(n);
    }
    // Type parameters, type arguments of the superclass, `implements` and `abstract` have no
    // runtime form.
    c->type_parameters = nullptr;
    c->super_type_arguments = nullptr;
    c->implements = {};
    c->abstract = false;
    if (c->super_class) expr(c->super_class);
    std::vector<Node*> members;
    // parameter properties are fields of the class too (define semantics): `x;` first
    for (Node* m : c->body) {
      if (m->kind != NodeKind::MethodDefinition) continue;
      auto* md = as<MethodDefinition>(m);
      // A constructor without body is an overload signature and adds no fields.
      if (md->kind_of != MethodKind::Constructor || !md->value || !md->value->body) continue;
      for (FormalParameter* p : md->value->params) {
        if (!p->is_parameter_property()) continue;
        Node* pat = p->pattern;
        if (pat->kind == NodeKind::AssignmentPattern) pat = as<AssignmentPattern>(pat)->left;
        // Only identifiers, with or without a default, become fields; a destructured parameter
        // property is skipped.
        if (pat->kind != NodeKind::BindingIdentifier) continue;
        auto* field = b_.make<PropertyDefinition>();
        field->key = b_.name(as<BindingIdentifier>(pat)->name);
        members.push_back(field);
      }
    }
    for (Node* m : c->body) {
      // Index signatures are removed entirely.
      if (m->kind == NodeKind::TSIndexSignature) continue;
      if (m->kind == NodeKind::PropertyDefinition) {
        auto* p = as<PropertyDefinition>(m);
        // Fields marked `declare` or `abstract` have no runtime form and are removed.
        if (p->declare || p->abstract) continue;
        p->type_annotation = nullptr;
        p->optional = p->definite = p->readonly = p->override = false;
        p->accessibility = Accessibility::None;
        for (Decorator*& d : p->decorators) {
          Node* n = d;
          expr(n);
        }
        if (p->computed) expr(p->key);
        if (p->value) expr(p->value);
      } else if (m->kind == NodeKind::MethodDefinition) {
        auto* md = as<MethodDefinition>(m);
        // Overload signatures (no body) and abstract methods are removed.
        if (!md->value || !md->value->body || md->abstract) continue;
        md->optional = md->override = false;
        md->accessibility = Accessibility::None;
        for (Decorator*& d : md->decorators) {
          Node* n = d;
          expr(n);
        }
        if (md->computed) expr(md->key);
        // Runs before expr walks the constructor, since expr's params() clears the accessibility
        // and readonly flags of every parameter.
        if (md->kind_of == MethodKind::Constructor) parameter_properties(md->value);
        Node* f = md->value;
        expr(f);
      } else {
        // Any other member, such as a static block, is stripped in place and kept.
        expr(m);
      }
      members.push_back(m);
    }
    c->body = make_list(b_.a, members);
  }

  // constructor(private x, readonly y = 1) {}  ->  constructor(x, y = 1) { this.x = x; this.y = y; }
  void parameter_properties(Function* ctor) {
    std::vector<Node*> assigns;
    for (FormalParameter* p : ctor->params) {
      if (!p->is_parameter_property()) continue;
      Node* pat = p->pattern;
      if (pat->kind == NodeKind::AssignmentPattern) pat = as<AssignmentPattern>(pat)->left;
      if (pat->kind != NodeKind::BindingIdentifier) continue;
      std::string_view name = as<BindingIdentifier>(pat)->name;
      assigns.push_back(b_.stmt(b_.assign(b_.member(b_.make<ThisExpression>(), name), b_.ref(name))));
      p->accessibility = Accessibility::None;
      p->readonly = p->override = false;
    }
    if (assigns.empty() || !ctor->body) return;
    std::vector<Node*> body(ctor->body->body.begin(), ctor->body->body.end());
    // The assignments go right after the first top-level `super(...)` statement, since a derived
    // constructor cannot use `this` before it; with none, after the directives, so `"use strict"`
    // stays first.
    std::size_t at = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (body[i]->kind == NodeKind::ExpressionStatement) {
        Node* e = unwrap(as<ExpressionStatement>(body[i])->expression);
        if (e->kind == NodeKind::CallExpression && as<CallExpression>(e)->callee->kind == NodeKind::Super) {
          at = i + 1;
          break;
        }
      }
    }
    if (at == 0) {
      while (at < body.size() && body[at]->kind == NodeKind::Directive) ++at;
    }
    body.insert(body.begin() + static_cast<std::ptrdiff_t>(at), assigns.begin(), assigns.end());
    ctor->body->body = make_list(b_.a, body);
  }

  // ---- everything below statements

  void params(NodeList<FormalParameter*>& list) {
    for (FormalParameter* p : list) {
      p->accessibility = Accessibility::None;
      p->readonly = p->override = false;
      for (Decorator*& d : p->decorators) {
        Node* n = d;
        expr(n);
      }
      expr(p->pattern);
    }
  }

  // Strips types from one node and everything below it, replacing n when the node itself changes:
  // wrappers are peeled, type nodes are not walked, and nested statement lists go to statements().
  void expr(Node*& n) {
    if (!n) return;
    if (is_ts_wrapper(n->kind)) n = unwrap(n);
    if (is_type_node(n->kind)) return;
    switch (n->kind) {
      case NodeKind::IdentifierReference: {
        // Skipped while no namespace has exported a let or var; after that every resolved
        // reference to one becomes `_N.x`.
        if (exported_vars_.empty()) return;
        SymbolId s = sem_.symbol_of(as<IdentifierReference>(n));
        if (s == no_symbol) return;
        auto it = exported_vars_.find(s);
        if (it != exported_vars_.end()) n = b_.member(b_.ref(it->second), as<IdentifierReference>(n)->name);
        return;
      }
      case NodeKind::BindingIdentifier: {
        auto* b = as<BindingIdentifier>(n);
        b->type_annotation = nullptr;
        b->optional = false;
        return;
      }
      case NodeKind::Property: {
        auto* p = as<Property>(n);
        if (p->computed) expr(p->key);
        Node* before = p->value;
        expr(p->value);
        // `{ x }` where x became `_N.x` can no longer be shorthand, so it becomes `{ x: _N.x }`,
        // with a new name node when key and value were one node; a shorthand with default, an
        // AssignmentPattern, stays.
        if (p->shorthand && p->value != before && p->value->kind != NodeKind::AssignmentPattern) {
          p->shorthand = false;
          if (p->key == before) p->key = b_.name(as<IdentifierReference>(before)->name);
        }
        return;
      }
      case NodeKind::Function: {
        auto* f = as<Function>(n);
        f->type_parameters = nullptr;
        f->this_type = nullptr;
        f->return_type = nullptr;
        f->declare = false;
        params(f->params);
        // Nested bodies are not top-level, so an enum inside a function gets `let`.
        if (f->body) statements(f->body->body, false);
        return;
      }
      case NodeKind::ArrowFunctionExpression: {
        auto* f = as<ArrowFunctionExpression>(n);
        f->type_parameters = nullptr;
        f->return_type = nullptr;
        params(f->params);
        if (f->body->kind == NodeKind::BlockStatement)
          statements(as<BlockStatement>(f->body)->body, false);
        else
          expr(f->body);
        return;
      }
      case NodeKind::Class: class_node(as<Class>(n)); return;
      case NodeKind::BlockStatement: statements(as<BlockStatement>(n)->body, false); return;
      case NodeKind::StaticBlock: statements(as<StaticBlock>(n)->body, false); return;
      case NodeKind::SwitchCase: {
        auto* c = as<SwitchCase>(n);
        expr(c->test);
        statements(c->consequent, false);
        return;
      }
      case NodeKind::TSInterfaceDeclaration:
      case NodeKind::TSTypeAliasDeclaration:
      case NodeKind::TSEnumDeclaration:
      case NodeKind::TSModuleDeclaration:
      case NodeKind::TSImportEqualsDeclaration:
      case NodeKind::TSNamespaceExportDeclaration:
      case NodeKind::TSExportAssignment: {
        // a declaration in a single-statement position (`if (x) enum E {}`): expand in a block
        auto* block = b_.make<BlockStatement>();
        block->body = b_.list<Node*>({n});
        statements(block->body, false);
        // When the expansion is empty (an interface), an empty statement keeps the `if` valid.
        n = block->body.empty() ? static_cast<Node*>(b_.make<EmptyStatement>()) : block;
        return;
      }
      case NodeKind::VariableDeclaration: {
        auto* v = as<VariableDeclaration>(n);
        v->declare = false;
        for (VariableDeclarator* d : v->declarations) {
          d->definite = false;
          expr(d->id);
          expr(d->init);
        }
        return;
      }
      // Type arguments of a call and the following cases are cleared, then the children are walked
      // below.
      case NodeKind::CallExpression: as<CallExpression>(n)->type_arguments = nullptr; break;
      case NodeKind::NewExpression: as<NewExpression>(n)->type_arguments = nullptr; break;
      case NodeKind::TaggedTemplateExpression:
        as<TaggedTemplateExpression>(n)->type_arguments = nullptr;
        break;
      case NodeKind::JSXOpeningElement: as<JSXOpeningElement>(n)->type_arguments = nullptr; break;
      case NodeKind::ArrayPattern:
        as<ArrayPattern>(n)->type_annotation = nullptr;
        as<ArrayPattern>(n)->optional = false;
        break;
      case NodeKind::ObjectPattern:
        as<ObjectPattern>(n)->type_annotation = nullptr;
        as<ObjectPattern>(n)->optional = false;
        break;
      case NodeKind::RestElement: as<RestElement>(n)->type_annotation = nullptr; break;
      // Only the object is walked; the property is a name, never a reference.
      case NodeKind::StaticMemberExpression: expr(as<StaticMemberExpression>(n)->object); return;
      case NodeKind::ExportSpecifier:
      case NodeKind::ImportDeclaration:
        // Export specifiers and import declarations are not walked, so the references they name
        // are never rewritten.
        return;
      default:
        break;
    }
    for_each_child(n, [this](Node*& c) {
      if (!is_childless(c->kind)) expr(c);
    });
  }

  NodeBuilder b_;
  Program& program_;
  Semantic& sem_;
  std::vector<Diagnostic>& errors_;
  bool elide_ = true;
  // The namespace whose body is being emitted, or null; it points to a NamespaceContext on
  // namespace_iife's stack and is valid only during that call.
  NamespaceContext* ns_ = nullptr;
  // Namespace nesting depth, part of every enum key.
  int ns_depth_ = 0;
  // Symbol of an exported namespace let/var, mapped to its namespace's parameter name.
  std::unordered_map<SymbolId, std::string_view> exported_vars_;
  // Namespaces known to have a runtime object, consulted by value_symbol.
  std::unordered_set<SymbolId> ns_has_value_;
  // Unused `import x = A.B` declarations that import_equals must skip.
  std::unordered_set<const Node*> dropped_aliases_;
  // Folded constants and member names per enum, keyed by enum_key.
  std::unordered_map<std::string, EnumInfo> enums_;
  // Parameter names handed out by fresh_name, which the semantic tables do not hold.
  std::unordered_set<std::string> fresh_;
};

}  // namespace

// The Semantic must come from analysing this same tree, since reference_id and symbol_id index its
// tables; value_references counts there may be decremented.
void strip_typescript(Arena& arena, Program& program, Semantic& semantic,
                      std::vector<Diagnostic>& errors) {
  Stripper(arena, program, semantic, errors).run();
}

}  // namespace zoruze::js
