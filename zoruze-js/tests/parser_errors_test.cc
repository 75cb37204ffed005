// Error messages of the parser and their labelled spans.
#include <gtest/gtest.h>

#include <string>

#include "arena.h"
#include "parser.h"

namespace zoruze::js {
namespace {

constexpr SourceKind module{Language::JavaScript, false, ModuleKind::Module};
constexpr SourceKind script{Language::JavaScript, false, ModuleKind::Script};
constexpr SourceKind ts{Language::TypeScript, false, ModuleKind::Module};

// Only the first error of each case is compared.
struct Case {
  std::string_view source;
  std::string_view message;
  std::string_view labelled;  // source text under the primary label; empty: not checked
};

// Each case must produce at least one error, and that error must have a label. When `labelled` is
// set, the text under the first label's span is compared. The span end is checked against the
// source size before `substr`.
void check(std::initializer_list<Case> cases, SourceKind kind) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Arena arena;
    ParseResult r = parse(arena, c.source, kind);
    ASSERT_FALSE(r.errors.empty());
    const Diagnostic& d = r.errors[0];
    EXPECT_EQ(d.message, c.message);
    ASSERT_FALSE(d.labels.empty());
    if (!c.labelled.empty()) {
      Span s = d.labels[0].span;
      ASSERT_LE(s.end, c.source.size());
      EXPECT_EQ(c.source.substr(s.start, s.end - s.start), c.labelled);
    }
  }
}

TEST(ParserErrors, SyntaxErrors) {
  check({
            {"f(a;", "Expected `)` but found `;`", ";"},
            {"let x = ;", "Unexpected token", ";"},
            {"if (a {", "Expected `)` but found `{`", "{"},
            {"var 1 = 2;", "Unexpected token", "1"},
            {"var if = 2;", "Unexpected reserved word `if`", "if"},
            {"a +", "Unexpected end of file", ""},
            {"x = 'abc", "Unterminated string literal", "'abc"},
            {"x = `abc", "Unterminated template literal", "`abc"},
            {"x = /abc", "Unterminated regular expression", "/abc"},
            {"x = /a/gg;", "Invalid regular expression flag", "g"},
            {"x = /a**/;", "Invalid regular expression: Nothing to repeat", "/a**/"},
            {"x = 1 /* c", "Unterminated multi-line comment", "/*"},
            {"x = `\\unicode`;", "Invalid escape sequence in template", "\\u"},
            {"x = @;", "Unexpected token", ""},
            {"x = \x01;", "Invalid character", "\x01"},
            {"class A { m() {} m2 m3 }", "Expected `;` but found `m3`", "m3"},
            {"try {}", "Expected `catch` but found `end of file`", ""},
        },
        module);
}

// The first group parses as a module. A plain function nested inside an async one does not inherit
// `await`.
TEST(ParserErrors, EarlyErrors) {
  check({
            {"async function f() { function g() { await x; } }",
             "'await' is only allowed within async functions and at the top levels of modules", "await"},
            {"function f() { await x; }",
             "'await' is only allowed within async functions and at the top levels of modules", "await"},
            {"x = { get a(b) {} };", "A 'get' accessor must not have parameters", ""},
            {"x = { set a() {} };", "A 'set' accessor must have exactly one parameter", ""},
            {"1 = 2;", "Invalid assignment target", "1"},
            {"a++ = 1;", "Invalid assignment target", "a++"},
            {"++a.b();", "Invalid left-hand side expression in update operation", "a.b()"},
            {"for (let x = 1 of y);", "for-of loop variable declaration may not have an initializer", ""},
            {"for (let x, y of z);", "Only a single declaration is allowed in a for-of statement", ""},
            {"for (async of x);", "The left-hand side of a for-of loop may not be 'async'", "async"},
            {"let let = 1;", "`let` cannot be declared as a variable name inside of a `let` or `const` declaration", "let"},
            {"x = { __proto__: 1, '__proto__': 2 };", "Duplicate __proto__ fields are not allowed in object literals",
             "'__proto__'"},
            {"new.target;", "'new.target' can only be used in functions and class bodies", "new.target"},
            {"x = super.y;", "'super' can only be used in methods and class bodies", "super"},
            {"export { a as b, c as b }; var a, c;", "Duplicated export `b`", "b"},
            {"a: { continue a; }", "Illegal continue statement: `a` does not denote an iteration statement", "a"},
            {"class A { constructor() {} get constructor() {} }",
             "Constructor can't be a generator, async, getter or setter", "constructor"},
            {"class A { #constructor; }", "Classes may not have a private field named '#constructor'", ""},
        },
        module);
  // Parsed as a script, strictness comes only from 'use strict' directives, and `import.meta`
  // falls outside a module.
  check({
            {"function f() { for await (x of y); }",
             "'for await' is only allowed within async functions and at the top levels of modules", "await"},
            {"function* g() { var yield; }", "'yield' cannot be used as an identifier here", "yield"},
            {"'use strict'; var public;", "`public` is a reserved word in strict mode", "public"},
            {"(function () { 'use strict'; arguments = 1; })", "Cannot assign to `arguments` in strict mode", "arguments"},
            {"import.meta;", "'import.meta' is only allowed in modules", "import.meta"},
            {"if (1) class A {}", "Lexical declaration cannot appear in a single-statement context", ""},
            {"while (1) function f() {}", "Function declarations are not allowed in this position", ""},
            {"'use strict'; l: function f() {}",
             "In strict mode code, functions can only be declared at top level or inside a block", ""},
        },
        script);
}

// In "a: { a: ; }" the first label is at offset 5, the inner duplicate. The second is at offset 0,
// the outer label it repeats.
TEST(ParserErrors, DuplicateLabelPointsAtBoth) {
  Arena arena;
  std::string_view src = "a: { a: ; }";
  ParseResult r = parse(arena, src, module);
  ASSERT_EQ(r.errors.size(), 1u);
  ASSERT_EQ(r.errors[0].labels.size(), 2u);
  EXPECT_EQ(r.errors[0].labels[0].span.start, 5u);
  EXPECT_EQ(r.errors[0].labels[1].span.start, 0u);
}

// 'use strict' makes `010` and `011` legacy-octal errors and `delete z` an error on a plain name.
// That gives 3 errors, and parsing still yields all 4 statements, directive included.
TEST(ParserErrors, ErrorsAreCollectedAndTheTreeIsKept) {
  Arena arena;
  ParseResult r = parse(arena, "'use strict'; x = 010; y = 011; delete z;", script);
  EXPECT_EQ(r.errors.size(), 3u);
  ASSERT_NE(r.program, nullptr);
  EXPECT_EQ(r.program->body.size, 4u);
  // A fatal error still gives a program.
  ParseResult bad = parse(arena, "x = (;", module);
  EXPECT_FALSE(bad.errors.empty());
  ASSERT_NE(bad.program, nullptr);
}

// These cases use TypeScript syntax, so they parse with the TypeScript kind.
TEST(ParserErrors, TypeScript) {
  check({
            {"let x: = 1;", "Unexpected token", "="},
            {"type T<> = 1;", "Type parameter list cannot be empty", ""},
            {"enum E { 1 }", "An enum member cannot have a numeric name", ""},
            {"interface A { x: number", "Expected `}` but found `end of file`", ""},
            {"export if (x) {}", "Unexpected token", ""},
        },
        ts);
}

}  // namespace
}  // namespace zoruze::js
