// The passes between the parser and the printer: global defines, TypeScript removal and the
// JSX automatic runtime. Each edits the tree in place in the compile's arena; new nodes get an
// empty span. Errors become Diagnostics appended to `errors`.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arena.h"
#include "ast.h"
#include "diagnostic.h"
#include "semantic.h"

namespace zoruze::js {

// ---- Global defines

struct DefineEntry {
  bool import_meta = false;             // the key begins import.meta
  std::vector<std::string_view> parts;  // the names after import.meta, or the whole dotted name
  Node* value = nullptr;                // parsed expression (in the compile's arena)
};

struct DefineConfig {
  std::vector<DefineEntry> entries;
};

// True when `key` is identifiers joined by "." (possibly beginning import.meta); fills `entry`.
bool parse_define_key(std::string_view key, DefineEntry& entry);

// Parses each value as a JavaScript expression. Fails (returns false) when any key is not a
// dotted name or any value does not parse; the caller then applies no define at all.
bool build_define_config(Arena& arena, const std::vector<std::pair<std::string, std::string>>& defines,
                         DefineConfig& config);

// False when no key can match in the tree: no `import.meta` is read for the keys that begin
// with it, and no global reference is named like the first name of the others. Needs no
// parsed configuration, so a compile where nothing can match builds none.
bool defines_may_match(const Semantic& semantic,
                       const std::vector<std::pair<std::string, std::string>>& defines);

// Replaces every expression that spells a key: member chains from import.meta, and dotted
// names whose root is a global (unshadowed) identifier. Assignment targets, type positions and
// property keys are left alone. Replaced references are detached from their symbols.
void apply_defines(Program& program, Semantic& semantic, const DefineConfig& config);

// ---- TypeScript

// Removes all type syntax with TypeScript's single-file semantics: import elision (TypeScript
// sources only), enums and namespaces to objects built by functions, parameter properties to
// assignments, `import x = require()` / `export =` to CommonJS forms. Nothing else is lowered.
void strip_typescript(Arena& arena, Program& program, Semantic& semantic,
                      std::vector<Diagnostic>& errors);

// ---- JSX

// Automatic runtime with import source "preact": elements become pure calls of jsx/jsxs with
// Fragment, imported from "preact/jsx-runtime" by one declaration after the directives
// (createElement from "preact" for a key after a spread). Namespaced tag names and spread
// children are errors.
void transform_jsx(Arena& arena, Program& program, const Semantic& semantic,
                   std::vector<Diagnostic>& errors);

}  // namespace zoruze::js
