// Scope analysis: what each reference resolves to, and which symbols count as used values.
#include <gtest/gtest.h>

#include <string>

#include "parser.h"
#include "semantic.h"
#include "source_kind.h"
#include "visit.h"

namespace zoruze::js {
namespace {

struct Analyzed {
  Arena arena;
  Program* program = nullptr;
  Semantic sem;
};

std::unique_ptr<Analyzed> analyze_text(std::string_view source, std::string_view path = "a.tsx") {
  auto a = std::make_unique<Analyzed>();
  ParseResult r = parse(a->arena, source, source_kind_from_path(path));
  EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0].message);
  a->program = r.program;
  a->sem = analyze(*r.program);
  return a;
}

// For each reference in source order: "name->declaring scope kind" or "name->global", with a
// "(type)" mark for type positions.
std::string resolutions(const Semantic& sem) {
  std::string out;
  for (const Reference& r : sem.references) {
    std::string_view name = r.node->kind == NodeKind::IdentifierReference
                                ? as<IdentifierReference>(r.node)->name
                                : as<JSXIdentifier>(r.node)->name;
    if (!out.empty()) out += " ";
    out += std::string(name) + "->";
    if (r.symbol == no_symbol) {
      out += "global";
    } else {
      const Symbol& s = sem.symbols[r.symbol];
      out += std::to_string(s.scope);
    }
    if (r.type_position) out += "(type)";
  }
  return out;
}

TEST(Semantic, Resolution) {
  struct Case {
    std::string_view source, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           // hoisting: a use before the declaration resolves; scope 0 is the module
           {"f(); function f() {} x; var x;", "f->0 x->0"},
           // var hoists out of blocks, let does not
           {"{ var a; let b; } a; b;", "a->0 b->global"},
           {"function g(p) { return p + q; }", "p->1 q->global"},
           {"try {} catch (e) { e; } e;", "e->2 e->global"},
           {"for (let i of l) i; i;", "l->global i->1 i->global"},
           {"const C = class K { m() { return K; } }; K;", "K->1 K->global"},
           // types and values live apart: T is a type, so the value T is global
           {"type T = 1; let v: T = T;", "T->0(type) T->global"},
           {"import { A } from 'm'; let v: A; A;", "A->0(type) A->0"},
           {"let v = 1; let t: typeof v;", "v->0(type)"},
           {"<Comp a={x}><div /></Comp>;", "Comp->global x->global"},
           {"function h<T>(a: T): T { return a; }", "T->1(type) T->1(type) a->1"},
           // a type position takes the nearest type of the whole chain before any value
           {"type N = 1; function f() { const N = 2; let v: N; }", "N->0(type)"},
           {"function g() { const Q = 1; { let v: Q; } }", "Q->1(type)"},
           // long names that differ only in the middle, and one bound nowhere
           {"const name_of_some_length_X_tail = 1, name_of_some_length_Y_tail = 2;"
            "name_of_some_length_Y_tail; name_of_some_length_Z_tail;",
            "name_of_some_length_Y_tail->0 name_of_some_length_Z_tail->global"},
       }) {
    SCOPED_TRACE(c.source);
    auto a = analyze_text(c.source);
    EXPECT_EQ(resolutions(a->sem), c.want);
  }
}

TEST(Semantic, ValueReferenceCounts) {
  auto a = analyze_text(
      "import { used, typeOnly, shadowed, JsxTag } from 'm';"
      "used(); let x: typeOnly; function f(shadowed) { return shadowed; } <JsxTag />;");
  auto count = [&](std::string_view name) {
    SymbolId s = a->sem.binding(0, name, false);
    EXPECT_NE(s, no_symbol) << name;
    return s == no_symbol ? -1 : static_cast<int>(a->sem.symbols[s].value_references);
  };
  EXPECT_EQ(count("used"), 1);
  EXPECT_EQ(count("typeOnly"), 0);
  EXPECT_EQ(count("shadowed"), 0);
  EXPECT_EQ(count("JsxTag"), 1);
}

TEST(Semantic, RedeclarationsAreReportedNotFatal) {
  struct Case {
    std::string_view source;
    std::size_t errors;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"let a; let a;", 1},
           {"var a; var a; function a() {}", 0},
           {"interface I {} interface I {} class C {} interface C {}", 0},
           {"enum E { A } enum E { B } namespace E {}", 0},
           {"const b = 1; type b = number;", 0},
           {"class D {} let D;", 1},
       }) {
    SCOPED_TRACE(c.source);
    auto a = analyze_text(c.source, "a.ts");
    EXPECT_EQ(a->sem.errors.size(), c.errors);
  }
}

// Tables handed from one file to the next keep nothing of the first: many bindings there
// (every scope bit set, the table grown) change no resolution here.
TEST(Semantic, TablesReusedForAnotherFile) {
  std::string first;
  for (int i = 0; i < 300; ++i) first += "let v" + std::to_string(i) + "; type T" + std::to_string(i) + " = 1;";
  first += "function k(a, b) { { let c; } }";
  const std::string_view second =
      "import { A } from 'm'; let v: A; v3; T3; function f(p) { return p + v0; } k;";
  auto fresh = analyze_text(second);
  Arena arena;
  ParseResult one = parse(arena, first, source_kind_from_path("a.ts"));
  ParseResult two = parse(arena, second, source_kind_from_path("a.tsx"));
  ASSERT_TRUE(one.errors.empty() && two.errors.empty());
  Semantic reused;
  analyze(*one.program, reused);
  analyze(*two.program, reused);
  EXPECT_EQ(resolutions(reused), resolutions(fresh->sem));
  EXPECT_EQ(resolutions(reused), "A->0(type) v3->global T3->global p->1 v0->global k->global");
  EXPECT_EQ(reused.symbols.size(), fresh->sem.symbols.size());
  EXPECT_EQ(reused.scopes.size(), fresh->sem.scopes.size());
}

TEST(Semantic, EveryNameIsKnown) {
  auto a = analyze_text("const _jsx = 1; use(_jsxs);");
  EXPECT_TRUE(a->sem.name_used("_jsx"));
  EXPECT_TRUE(a->sem.name_used("_jsxs"));
  EXPECT_FALSE(a->sem.name_used("_Fragment"));
}

}  // namespace
}  // namespace zoruze::js
