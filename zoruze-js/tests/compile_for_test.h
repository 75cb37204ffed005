// Test helper: source text through parse, scopes, (defines), TypeScript removal and JSX, and
// back to readable JavaScript, as one text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arena.h"
#include "parser.h"
#include "printer.h"
#include "semantic.h"
#include "source_kind.h"
#include "transforms.h"

namespace zoruze::js::testing {

// "parse: <messages>" / "transform: <messages>" on errors, else the printed module with its
// trailing line feed removed.
inline std::string compile(std::string_view source, std::string_view path = "a.ts",
                           const std::vector<std::pair<std::string, std::string>>& defines = {}) {
  Arena arena;
  ParseResult parsed = parse(arena, source, source_kind_from_path(path));
  auto joined = [](std::string_view what, const std::vector<Diagnostic>& errors) {
    std::string out(what);
    for (const Diagnostic& d : errors) out += " " + d.message + ";";
    return out;
  };
  if (!parsed.errors.empty()) return joined("parse:", parsed.errors);
  Semantic sem = analyze(*parsed.program);
  if (!defines.empty()) {
    DefineConfig config;
    if (build_define_config(arena, defines, config)) apply_defines(*parsed.program, sem, config);
  }
  std::vector<Diagnostic> errors;
  strip_typescript(arena, *parsed.program, sem, errors);
  if (parsed.program->source_kind.jsx) transform_jsx(arena, *parsed.program, sem, errors);
  if (!errors.empty()) return joined("transform:", errors);
  std::string out, error;
  if (!print_checked(*parsed.program, source, PrintOptions{}, out, error)) return "print: " + error;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace zoruze::js::testing
