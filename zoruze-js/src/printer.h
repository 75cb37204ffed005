// The printer: a syntax tree back to JavaScript text, readable (one tab per level, one
// statement per line) or minified (no whitespace that is not needed), with comments kept.
//
// Invariant: parentheses and separators come from precedence and from the tree, never from
// the source, so every JavaScript tree prints to text that parses back to the same tree.
// Strings are re-escaped from their value into double quotes; numbers, regular expressions,
// template chunks and directives are printed as written.
#pragma once

#include <string>
#include <string_view>

#include "ast.h"

namespace zoruze::js {

struct PrintOptions {
  bool minify = false;
};

// Prints `program`; `source` is the text its spans, raw fields and comments point into.
// TypeScript-only or JSX syntax cannot be printed as JavaScript: print() then returns an
// empty text; print_checked() says which node refused.
std::string print(const Program& program, std::string_view source, const PrintOptions& options);

// Like print(); returns false and sets `error` (e.g. "cannot print TSAsExpression at byte
// 12: TypeScript syntax must be removed first") when the tree holds such syntax.
bool print_checked(const Program& program, std::string_view source, const PrintOptions& options,
                   std::string& out, std::string& error);

// `value` (WTF-8) as a double-quoted JavaScript string literal with the shortest escapes.
void append_string_literal(std::string& out, std::string_view value);

}  // namespace zoruze::js
