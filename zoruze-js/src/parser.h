// The parser: source text to a syntax tree in the arena, with every syntax error as a
// Diagnostic. JavaScript (scripts and modules), TypeScript, TypeScript declarations and JSX,
// as the SourceKind says.
#pragma once

#include <string_view>
#include <vector>

#include "arena.h"
#include "ast.h"
#include "diagnostic.h"

namespace zoruze::js {

struct ParseResult {
  Program* program;  // never null, also when there are errors
  std::vector<Diagnostic> errors;
};

// Module kind Module forces the module goal, Script and CommonJS the script goal; Unambiguous
// parses as a module and falls back to a script when the file has no import/export/import.meta
// and only the script grammar accepts it. Program::is_module tells which goal was used.
ParseResult parse(Arena& arena, std::string_view source, SourceKind kind);

// Parses one expression (module goal, JavaScript), e.g. a define value.
struct ParseExpressionResult {
  Node* expression;  // null on errors
  std::vector<Diagnostic> errors;
};
ParseExpressionResult parse_expression(Arena& arena, std::string_view source);

}  // namespace zoruze::js
