// Scope analysis: scopes, symbols and references of one tree, in flat tables.
//
// Every binding (var/let/const/using, function, class, import, catch, parameter, and the
// TypeScript declarations: interface, type alias, type parameter, enum, namespace) becomes a
// Symbol. Names live in two spaces per scope: values and types. A class, an enum, a namespace
// and an import have both meanings; an interface, a type alias and a type parameter only the
// type meaning. Every IdentifierReference (and every JSX tag name that names a component) is
// a Reference, resolved after the whole tree is seen (so hoisting needs no second walk) to
// its symbol or to no_symbol for a global. A reference in a type position is a type
// reference: it never counts as a use of a value, which is what import elision asks.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "ast.h"
#include "diagnostic.h"

namespace zoruze::js {

using SymbolId = std::uint32_t;
using ScopeId = std::uint32_t;
using ReferenceId = std::uint32_t;
inline constexpr std::uint32_t no_symbol = UINT32_MAX;
inline constexpr ScopeId no_scope = UINT32_MAX;

enum class ScopeKind : std::uint8_t {
  Program, Function, Arrow, Class, Block, Catch, For, Switch, Namespace, Enum, TypeSignature,
};

// Symbol flags: what declared the symbol (several when declarations merge).
namespace symbol_flags {
inline constexpr std::uint32_t Var = 1u << 0;
inline constexpr std::uint32_t Let = 1u << 1;
inline constexpr std::uint32_t Const = 1u << 2;  // also `using`
inline constexpr std::uint32_t Function = 1u << 3;
inline constexpr std::uint32_t Class = 1u << 4;
inline constexpr std::uint32_t Import = 1u << 5;      // an import binding, value or type
inline constexpr std::uint32_t TypeImport = 1u << 6;  // `import type` or `import { type X }`
inline constexpr std::uint32_t Catch = 1u << 7;
inline constexpr std::uint32_t Parameter = 1u << 8;
inline constexpr std::uint32_t Interface = 1u << 9;
inline constexpr std::uint32_t TypeAlias = 1u << 10;
inline constexpr std::uint32_t TypeParameter = 1u << 11;
inline constexpr std::uint32_t Enum = 1u << 12;
inline constexpr std::uint32_t ConstEnum = 1u << 13;
inline constexpr std::uint32_t Namespace = 1u << 14;
inline constexpr std::uint32_t EnumMember = 1u << 15;
inline constexpr std::uint32_t ImportEquals = 1u << 16;  // import x = ...
inline constexpr std::uint32_t Ambient = 1u << 17;       // from a `declare` declaration
inline constexpr std::uint32_t Runtime = 1u << 18;  // some non-ambient declaration makes a value

inline constexpr std::uint32_t value_meaning = Var | Let | Const | Function | Class | Import |
                                               Catch | Parameter | Enum | ConstEnum | Namespace |
                                               EnumMember | ImportEquals;
inline constexpr std::uint32_t type_meaning =
    Class | Import | Interface | TypeAlias | TypeParameter | Enum | ConstEnum | Namespace |
    ImportEquals;
}  // namespace symbol_flags

struct Scope {
  ScopeId parent = no_scope;
  ScopeKind kind = ScopeKind::Program;
  Node* node = nullptr;  // the node that opened the scope
  // One bit per name hash of the bindings of this scope (both spaces): a lookup probes the
  // binding table only in the scopes whose bit of the name is set.
  std::uint64_t names = 0;
};

struct Symbol {
  std::string_view name;
  std::uint32_t flags = 0;
  ScopeId scope = no_scope;
  BindingIdentifier* declaration = nullptr;  // the first one
  std::uint32_t value_references = 0;        // resolved references from value positions
};

struct Reference {
  Node* node = nullptr;  // IdentifierReference, or JSXIdentifier of a component tag
  ScopeId scope = no_scope;
  SymbolId symbol = no_symbol;  // no_symbol: a global (or removed by a later pass)
  std::uint32_t hash = 0;       // Semantic::hash_name of the name
  bool type_position = false;   // inside a type annotation, `typeof x` type query included
  bool write = false;           // an assignment target
  bool type_query = false;      // inside `typeof x` of a type: resolves among values only
};

struct Semantic {
  std::vector<Scope> scopes;
  std::vector<Symbol> symbols;
  std::vector<Reference> references;
  std::vector<Diagnostic> errors;  // redeclarations; the pipeline discards them

  // The symbol of `name` declared in exactly `scope` (the value or the type space).
  SymbolId binding(ScopeId scope, std::string_view name, bool type_space) const;
  // `name` as seen from `scope`, walking outwards; no_symbol when global.
  SymbolId lookup(ScopeId scope, std::string_view name, bool type_space) const;
  // True when some binding or reference anywhere in the tree spells `name` (a scan: meant for
  // the few names a transform wants to introduce).
  bool name_used(std::string_view name) const;
  // The symbol of a reference node, or no_symbol.
  SymbolId symbol_of(const IdentifierReference* ref) const {
    return ref->reference_id < references.size() ? references[ref->reference_id].symbol
                                                 : no_symbol;
  }

  // A multiply-mix hash read eight bytes at a time (identifiers are short: most take one or
  // two overlapping loads), folded to 32 bits. Every table below works from these 32 bits, so
  // a table grows without reading a name again.
  static std::uint32_t hash_name(std::string_view name) {
    const char* p = name.data();
    std::size_t n = name.size();
    auto load8 = [](const char* q) {
      std::uint64_t v;
      std::memcpy(&v, q, 8);
      return v;
    };
    auto load4 = [](const char* q) {
      std::uint32_t v;
      std::memcpy(&v, q, 4);
      return static_cast<std::uint64_t>(v);
    };
    constexpr std::uint64_t k = 0x9e3779b97f4a7c15ull;
    std::uint64_t h = n * k;
    std::uint64_t last;
    if (n >= 8) {
      for (; n > 8; p += 8, n -= 8) h = (h ^ load8(p)) * k;
      last = load8(p + n - 8);  // the last eight bytes, overlapping the previous load
    } else if (n >= 4) {
      last = load4(p) | load4(p + n - 4) << 32;
    } else if (n > 0) {
      last = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
             static_cast<unsigned char>(p[n - 1]) << 16;
    } else {
      last = 0;
    }
    h = (h ^ last) * k;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  static std::uint64_t scope_bit(std::uint32_t hash) { return std::uint64_t{1} << ((hash >> 12) & 63); }
  // The name's hash is computed once per lookup and carried along the scope chain.
  SymbolId binding(ScopeId scope, std::string_view name, std::uint32_t hash, bool type_space) const;
  SymbolId lookup(ScopeId scope, std::string_view name, std::uint32_t hash, bool type_space) const;
  // Adds (scope, space, name) -> symbol; an existing entry is kept.
  void bind(ScopeId scope, std::string_view name, std::uint32_t hash, bool type_space, SymbolId symbol);

  // Bindings: one open-addressing table for all scopes and both spaces (linear probing).
  struct Slot {  // 12 bytes: the name is the symbol's
    std::uint32_t hash = 0;                  // the name hash
    std::uint32_t scope_space = UINT32_MAX;  // scope * 2 + type_space; UINT32_MAX: empty
    SymbolId symbol = no_symbol;
  };
  std::vector<Slot> slots;
  std::size_t slot_count = 0;
  // One bit per name hash of every binding: a name whose bit is clear is bound nowhere, so
  // most globals (console, Object) resolve without walking the scope chain.
  std::uint64_t declared_bits[64] = {};
  bool maybe_declared(std::uint32_t hash) const {
    return declared_bits[(hash >> 6) & 63] & (std::uint64_t{1} << (hash & 63));
  }

  bool import_meta = false;  // the tree reads import.meta somewhere

  // Empties every table, keeping its capacity.
  void clear();
};

// Scopes, symbols and resolved references of `program`. Fills reference_id of every
// IdentifierReference and symbol_id of every declaring BindingIdentifier.
Semantic analyze(Program& program);
// The same into `sem`, cleared first: its tables keep their capacity, so a caller that
// analyses file after file can hand the same tables back each time.
void analyze(Program& program, Semantic& sem);

}  // namespace zoruze::js
