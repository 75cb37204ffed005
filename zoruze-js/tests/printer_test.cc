// The printer on parsed sources: readable and minified text for each classic trap, string
// escaping, comments. Every case is also checked to parse back to the same tree (see
// ast_dump.h) in both modes, and printing its output again gives the same text.
#include "printer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "arena.h"
#include "parser.h"
#include "ast_dump.h"

namespace zoruze::js {
namespace {

SourceKind js_kind(ModuleKind module_kind) {
  SourceKind k;
  k.language = Language::JavaScript;
  k.jsx = false;
  k.module_kind = module_kind;
  return k;
}

struct Round {
  std::string error;  // parse or print error, empty when fine
  std::string text;   // printed text (readable: without its final line feed)
};

Round reprint(std::string_view source, bool minify, ModuleKind mk) {
  Arena arena;
  ParseResult r = parse(arena, source, js_kind(mk));
  if (!r.errors.empty()) return {"parse error: " + r.errors[0].message, {}};
  Round out;
  std::string error;
  if (!print_checked(*r.program, source, PrintOptions{minify}, out.text, error))
    return {"print error: " + error, {}};
  if (!minify && !out.text.empty() && out.text.back() == '\n') out.text.pop_back();
  return out;
}

std::string tree_of(std::string_view source, ModuleKind mk) {
  Arena arena;
  ParseResult r = parse(arena, source, js_kind(mk));
  if (!r.errors.empty()) return "parse error: " + r.errors[0].message;
  return dump(r.program);
}

// The printed text parses back to the same tree, and printing it again changes nothing.
void expect_round_trip(std::string_view source, ModuleKind mk) {
  std::string original = tree_of(source, mk);
  for (bool minify : {false, true}) {
    SCOPED_TRACE(minify ? "minified" : "readable");
    Arena arena;
    ParseResult r = parse(arena, source, js_kind(mk));
    ASSERT_TRUE(r.errors.empty());
    std::string first = print(*r.program, source, PrintOptions{minify});
    EXPECT_EQ(tree_of(first, mk), original) << first;
    Arena arena2;
    ParseResult r2 = parse(arena2, first, js_kind(mk));
    ASSERT_TRUE(r2.errors.empty()) << first;
    EXPECT_EQ(print(*r2.program, first, PrintOptions{minify}), first);
  }
}

struct Case {
  std::string_view in, readable, minified;
};

void run_cases(std::initializer_list<Case> cases, ModuleKind mk = ModuleKind::Module) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Round readable = reprint(c.in, false, mk);
    ASSERT_EQ(readable.error, "");
    EXPECT_EQ(readable.text, c.readable);
    Round minified = reprint(c.in, true, mk);
    EXPECT_EQ(minified.text, c.minified);
    expect_round_trip(c.in, mk);
  }
}

TEST(Printer, StatementStarts) {
  run_cases({
      {"({}).x;", "({}).x;", "({}).x;"},
      {"({ a } = b);", "({ a } = b);", "({a}=b);"},
      {"(function () {})();", "(function() {})();", "(function(){})();"},
      {"(async function () {});", "(async function() {});", "(async function(){});"},
      {"(class {}).name;", "(class {}).name;", "(class{}).name;"},
      {"() => ({});", "() => ({});", "()=>({});"},
      {"() => ({}).x;", "() => ({}).x;", "()=>({}).x;"},
      {"x => ({ a } = x);", "(x) => ({ a } = x);", "(x)=>({a}=x);"},
      {"export default (function () {});", "export default (function() {});",
       "export default(function(){});"},
      {"export default (class {});", "export default (class {});", "export default(class{});"},
      {"export default function () {}", "export default function() {}",
       "export default function(){}"},
      {"for ((async) of x);", "for ((async) of x) ;", "for((async)of x);"},
  });
  run_cases(
      {
          {"(let)[0] = 1;", "(let)[0] = 1;", "(let)[0]=1;"},
          {"(\"use strict\");", "(\"use strict\");", "(\"use strict\");"},
      },
      ModuleKind::Script);
}

TEST(Printer, Parentheses) {
  run_cases({
      {"new (a())();", "new (a())();", "new(a())();"},
      {"new (a.b())();", "new (a.b())();", "new(a.b())();"},
      {"new (a().b)();", "new (a()).b();", "new(a()).b();"},
      {"new a.b.c();", "new a.b.c();", "new a.b.c();"},
      {"(new a)();", "(new a)();", "(new a)();"},
      {"new new a()();", "new new a()();", "new new a()();"},
      {"f((a, b), c);", "f((a, b), c);", "f((a,b),c);"},
      {"x = [(a, b)];", "x = [(a, b)];", "x=[(a,b)];"},
      {"var x = (a, b);", "var x = (a, b);", "var x=(a,b);"},
      {"a = (b, c);", "a = (b, c);", "a=(b,c);"},
      {"for (var x = (a in b);;);", "for (var x = (a in b);;) ;", "for(var x=(a in b);;);"},
      {"for ((a in b);;);", "for ((a in b);;) ;", "for((a in b);;);"},
      {"for (var f = () => (a in b);;);", "for (var f = () => (a in b);;) ;",
       "for(var f=()=>(a in b);;);"},
      {"for (x = [a in b];;);", "for (x = [a in b];;) ;", "for(x=[a in b];;);"},
      {"a ?? (b || c);", "a ?? (b || c);", "a?\?(b||c);"},
      {"(a ?? b) || c;", "(a ?? b) || c;", "(a??b)||c;"},
      {"(a && b) ?? c;", "(a && b) ?? c;", "(a&&b)??c;"},
      {"a ?? b ?? c;", "a ?? b ?? c;", "a??b??c;"},
      {"(-x) ** y;", "(-x) ** y;", "(-x)**y;"},
      {"(a ** b) ** c;", "(a ** b) ** c;", "(a**b)**c;"},
      {"a ** -b;", "a ** -b;", "a**-b;"},
      {"(a + b) * c - (d - e);", "(a + b) * c - (d - e);", "(a+b)*c-(d-e);"},
      {"a ? b : c ? d : e;", "a ? b : c ? d : e;", "a?b:c?d:e;"},
      {"(a ? b : c) ? d : e;", "(a ? b : c) ? d : e;", "(a?b:c)?d:e;"},
      {"a ? (b, c) : d;", "a ? (b, c) : d;", "a?(b,c):d;"},
      {"(a = b) ? c : d;", "(a = b) ? c : d;", "(a=b)?c:d;"},
      {"(() => {}).x;", "(() => {}).x;", "(()=>{}).x;"},
      {"a || (() => b);", "a || (() => b);", "a||(()=>b);"},
      {"typeof (a + b);", "typeof (a + b);", "typeof(a+b);"},
      {"(a, b).c;", "(a, b).c;", "(a,b).c;"},
      {"async function f() { (await x).y; await (a, b); (await a) ** 2; }",
       "async function f() {\n\t(await x).y;\n\tawait (a, b);\n\t(await a) ** 2;\n}",
       "async function f(){(await x).y;await(a,b);(await a)**2;}"},
      {"function* g() { yield (a, b); (yield a) + 1; yield* c; yield; }",
       "function* g() {\n\tyield (a, b);\n\t(yield a) + 1;\n\tyield* c;\n\tyield;\n}",
       "function*g(){yield(a,b);(yield a)+1;yield*c;yield;}"},
      {"a?.b.c();", "a?.b.c();", "a?.b.c();"},
      {"(a?.b).c;", "(a?.b).c;", "(a?.b).c;"},
      {"(a?.b)();", "(a?.b)();", "(a?.b)();"},
      {"new (a?.b)();", "new (a?.b)();", "new(a?.b)();"},
      {"a?.[0]?.(1);", "a?.[0]?.(1);", "a?.[0]?.(1);"},
      {"(a?.b)`x`;", "(a?.b)`x`;", "(a?.b)`x`;"},
      {"class A extends (B, C) {}", "class A extends (B, C) {}", "class A extends(B,C){}"},
  });
}

TEST(Printer, TokenJoins) {
  run_cases({
      {"- -x;", "- -x;", "- -x;"},
      {"+ +x;", "+ +x;", "+ +x;"},
      {"- --x;", "- --x;", "- --x;"},
      {"a + ++b;", "a + ++b;", "a+ ++b;"},
      {"a++ + b;", "a++ + b;", "a++ +b;"},
      {"a-- > b;", "a-- > b;", "a-- >b;"},
      {"a < !--b;", "a < !--b;", "a<! --b;"},
      {"x = a / /re/g;", "x = a / /re/g;", "x=a/ /re/g;"},
      {"x = /re/ / a;", "x = /re/ / a;", "x=/re/ /a;"},
      {"x = /re/ in a;", "x = /re/ in a;", "x=/re/ in a;"},
      {"1..toString();", "1..toString();", "1..toString();"},
      {"1.0.x;", "1.0.x;", "1.0.x;"},
      {"(1).x;", "1 .x;", "1 .x;"},
      {"1e3.x; 0x10.x; .5.x;", "1e3.x;\n0x10.x;\n.5.x;", "1e3.x;0x10.x;.5.x;"},
      {"x = typeof y; void 0; delete a[b];", "x = typeof y;\nvoid 0;\ndelete a[b];",
       "x=typeof y;void 0;delete a[b];"},
      {"if (a) b(); else c();", "if (a) b();\nelse c();", "if(a)b();else c();"},
      {"do x(); while (a);", "do x();\nwhile (a);", "do x();while(a);"},
      {"a in b; a instanceof b;", "a in b;\na instanceof b;", "a in b;a instanceof b;"},
      {"x = 0x1F + 1e3 + 1_000 + .5 + 5n;", "x = 0x1F + 1e3 + 1_000 + .5 + 5n;",
       "x=0x1F+1e3+1_000+.5+5n;"},
      {"x = `a${b}\\n${`c${d}`}`;", "x = `a${b}\\n${`c${d}`}`;", "x=`a${b}\\n${`c${d}`}`;"},
      {"tag`\\unicode`;", "tag`\\unicode`;", "tag`\\unicode`;"},
  });
}

TEST(Printer, StringsAndNames) {
  run_cases({
      {R"(x = 'it\'s "q"';)", R"(x = "it's \"q\"";)", R"(x="it's \"q\"";)"},
      {R"(x = '\x41\u{42}\u0043';)", R"(x = "ABC";)", R"(x="ABC";)"},
      {R"(x = "a\
b";)", R"(x = "ab";)", R"(x="ab";)"},
      {R"(x = "\u2028\uDFFF\uD800\uD83D\uDE00";)", "x = \"\\u2028\\uDFFF\\uD800\xF0\x9F\x98\x80\";",
       "x=\"\\u2028\\uDFFF\\uD800\xF0\x9F\x98\x80\";"},
      {R"(x = "</script>";)", R"(x = "<\/script>";)", R"(x="<\/script>";)"},
      {R"(x = "\0\x001";)", R"(x = "\0\x001";)", R"(x="\0\x001";)"},
      {R"(var \u0061b = 1; \u{62}c();)", "var ab = 1;\nbc();", "var ab=1;bc();"},
      {"x = { 'a-b': 1, \"c\": 2, 3: 4, [k]: 5 };",
       "x = {\n\t\"a-b\": 1,\n\t\"c\": 2,\n\t3: 4,\n\t[k]: 5\n};",
       "x={\"a-b\":1,\"c\":2,3:4,[k]:5};"},
      {"import { 'a b' as c } from 'm'; export { c as 'd e' };",
       "import { \"a b\" as c } from \"m\";\nexport { c as \"d e\" };",
       "import{\"a b\" as c}from\"m\";export{c as \"d e\"};"},
  });
  // Directives keep their own text; a parenthesised string is no directive.
  run_cases({{"'use strict'; 'use\\x20asm'; x;", "'use strict';\n'use\\x20asm';\nx;",
              "'use strict';'use\\x20asm';x;"}},
            ModuleKind::Script);
}

TEST(Printer, Declarations) {
  run_cases({
      {"import a, * as b from 'x'; import { c, d as e } from 'y'; import 'z';",
       "import a, * as b from \"x\";\nimport { c, d as e } from \"y\";\nimport \"z\";",
       "import a,*as b from\"x\";import{c,d as e}from\"y\";import\"z\";"},
      {"import j from './a.json' with { type: 'json' };",
       "import j from \"./a.json\" with { type: \"json\" };",
       "import j from\"./a.json\"with{type:\"json\"};"},
      {"export * from 'a'; export * as n from 'b'; export { x as default, y } from 'c';",
       "export * from \"a\";\nexport * as n from \"b\";\nexport { x as default, y } from \"c\";",
       "export*from\"a\";export*as n from\"b\";export{x as default,y}from\"c\";"},
      {"export const a = 1, b = 2; export default a + b;",
       "export const a = 1, b = 2;\nexport default a + b;",
       "export const a=1,b=2;export default a+b;"},
      {"class A extends B { static #x = 1; get y() { return this.#x; } static { init(); } "
       "async *gen() {} [k]() {} accessor z; }",
       "class A extends B {\n\tstatic #x = 1;\n\tget y() {\n\t\treturn this.#x;\n\t}\n"
       "\tstatic {\n\t\tinit();\n\t}\n\tasync *gen() {}\n\t[k]() {}\n\taccessor z;\n}",
       "class A extends B{static#x=1;get y(){return this.#x;}static{init();}async*gen(){}"
       "[k](){}accessor z;}"},
      {"x = { a, b: c, ...d, get e() {}, set e(v) {}, f() {}, async g() {}, *h() {} };",
       "x = {\n\ta,\n\tb: c,\n\t...d,\n\tget e() {},\n\tset e(v) {},\n\tf() {},\n\tasync g() {},\n"
       "\t*h() {}\n};",
       "x={a,b:c,...d,get e(){},set e(v){},f(){},async g(){},*h(){}};"},
      {"const { a, b: [c, , d] = [], ...e } = f;", "const { a, b: [c, , d] = [], ...e } = f;",
       "const{a,b:[c,,d]=[],...e}=f;"},
      {"function f(a, b = 1, { c } = {}, ...d) {}", "function f(a, b = 1, { c } = {}, ...d) {}",
       "function f(a,b=1,{c}={},...d){}"},
      {"x = [, a, , ...b, ,];", "x = [, a, , ...b, ,];", "x=[,a,,...b,,];"},
      {"label: for (const x of y) { if (x) continue label; else break; }",
       "label: for (const x of y) {\n\tif (x) continue label;\n\telse break;\n}",
       "label:for(const x of y){if(x)continue label;else break;}"},
      {"switch (a) { case 1: b(); break; default: }",
       "switch (a) {\n\tcase 1:\n\t\tb();\n\t\tbreak;\n\tdefault:\n}",
       "switch(a){case 1:b();break;default:}"},
      {"try { a(); } catch { b(); } finally { c(); }",
       "try {\n\ta();\n} catch {\n\tb();\n} finally {\n\tc();\n}",
       "try{a();}catch{b();}finally{c();}"},
      {"@dec class A { @a.b() m() {} @(x[0]) p = 1; } export @d class B {}",
       "@dec\nclass A {\n\t@a.b()\n\tm() {}\n\t@(x[0])\n\tp = 1;\n}\nexport @d class B {}",
       "@dec class A{@a.b() m(){}@(x[0]) p=1;}export @d class B{}"},
      {"class C { #y; has(o) { return #y in o; } constructor() { new.target; super.x; } }",
       "class C {\n\t#y;\n\thas(o) {\n\t\treturn #y in o;\n\t}\n\tconstructor() {\n"
       "\t\tnew.target;\n\t\tsuper.x;\n\t}\n}",
       "class C{#y;has(o){return#y in o;}constructor(){new.target;super.x;}}"},
      {"{ using a = b; } async function f() { await using c = d; for await (x of y); }",
       "{\n\tusing a = b;\n}\nasync function f() {\n\tawait using c = d;\n\tfor await (x of y) ;\n}",
       "{using a=b;}async function f(){await using c=d;for await(x of y);}"},
      {"x = a ? b => c : d => e; y = async x => await x;",
       "x = a ? (b) => c : (d) => e;\ny = async (x) => await x;",
       "x=a?(b)=>c:(d)=>e;y=async(x)=>await x;"},
      {"x = import.meta.url; y = import('m', { with: {} });",
       "x = import.meta.url;\ny = import(\"m\", {\n\twith: {}\n});",
       "x=import.meta.url;y=import(\"m\",{with:{}});"},
  });
}

TEST(Printer, Comments) {
  run_cases({
      {"// lead\na(); // trail\n/* block */ b();", "// lead\na(); // trail\n/* block */\nb();",
       "// lead\na();// trail\n/* block */b();"},
      {"/**\n * Doc.\n */\nfunction f() {}", "/**\n * Doc.\n */\nfunction f() {}",
       "/**\n * Doc.\n */function f(){}"},
      {"/*! license */\nx;", "/*! license */\nx;", "/*! license */x;"},
      {"class A {\n  // m\n  m() {}\n}", "class A {\n\t// m\n\tm() {}\n}", "class A{// m\nm(){}}"},
      {"x = {\n  // p\n  a: 1,\n};", "x = {\n\t// p\n\ta: 1\n};", "x={// p\na:1};"},
      {"f(/* a */ 1, /* b */ 2);", "f(/* a */ 1, /* b */ 2);", "f(/* a */1,/* b */2);"},
      {"x = [/* e */ 1];", "x = [/* e */ 1];", "x=[/* e */1];"},
      {"function f() {\n  a();\n  // end\n}", "function f() {\n\ta();\n\t// end\n}",
       "function f(){a();// end\n}"},
      // Comments inside expressions stay where they were.
      {"m = import(/* @vite-ignore */ url);", "m = import(/* @vite-ignore */ url);",
       "m=import(/* @vite-ignore */url);"},
      {"x = a /* one */ + /* two */ b;", "x = a /* one */ + /* two */ b;", "x=a/* one */+/* two */b;"},
      {"x = a / /* c */ b;", "x = a / /* c */ b;", "x=a/ /* c */b;"},
      {"x = k & 16 /* Flag */ || y;", "x = k & 16 /* Flag */ || y;", "x=k&16/* Flag */||y;"},
      {"y = c++ /* after */;", "y = c++ /* after */;", "y=c++/* after */;"},
      {"(function () {} // c\n);", "(function() {} // c\n);", "(function(){}// c\n);"},
      {"(/* c */ {}).x;", "/* c */\n({}).x;", "/* c */({}).x;"},
      // Comments no place takes follow their statement; after one with a line break the
      // rest stand on lines of their own, as they are read back.
      {"let x; export {\n  /** a\n   */\n  x,\n  /** b */ x as y };",
       "let x;\nexport { x, x as y }; /** a\n   */\n/** b */", "let x;export{x,x as y};/** a\n   */ /** b */"},
      {"a(); /* x */\n/* y */", "a(); /* x */\n/* y */", "a();/* x */ /* y */"},
  });
  // A comment holding a line break between `return` and its argument stays out of the way.
  run_cases({{"function f() { return ( /* a\n b */ x); }", "function f() {\n\treturn x; /* a\n b */\n}",
              "function f(){return x;/* a\n b */}"},
             {"function* g() { yield ( /* a\n b */ x); }", "function* g() {\n\tyield x; /* a\n b */\n}",
              "function*g(){yield x;/* a\n b */}"},
             {"function f() { throw ( /* a\n b */ x); }", "function f() {\n\tthrow x; /* a\n b */\n}",
              "function f(){throw x;/* a\n b */}"},
             // A comment with a line break right after `return` ends the statement.
             {"function f() { return /* a\n b */ x; }", "function f() {\n\treturn; /* a\n b */\n\tx;\n}",
              "function f(){return;/* a\n b */x;}"},
             {"function f() { return ( // c\n x ); }", "function f() {\n\treturn x; // c\n}",
              "function f(){return x;// c\n}"}});
}

TEST(Printer, PureAnnotations) {
  run_cases({
      {"/* @__PURE__ */ f();", "/* @__PURE__ */ f();", "/* @__PURE__ */f();"},
      {"x = /*#__PURE__*/ a.b(c);", "x = /* @__PURE__ */ a.b(c);", "x=/* @__PURE__ */a.b(c);"},
      {"x = /* @__PURE__ */ new A();", "x = /* @__PURE__ */ new A();",
       "x=/* @__PURE__ */new A();"},
      {"/* @__PURE__ */ (function () {})();", "/* @__PURE__ */ (function() {})();",
       "/* @__PURE__ */(function(){})();"},
  });
}

// A module mixing most constructs, with comments everywhere: the same tree comes back from
// both outputs and printing them again changes nothing.
TEST(Printer, RoundTripOfAMixedModule) {
  constexpr std::string_view source = R"js(#!/usr/bin/env node
/*! license */
import def, { a as b, "c d" as e } from "./m.js" with { type: "json" };
export * as ns from "./n.js";
/** Doc. */
export default class Widget extends (base ?? Object) {
  static #count = 0; // trailing
  @logged accessor size = 1;
  static { Widget.#count++; }
  get #secret() { return /* inner */ this.#count; }
  async *[Symbol.asyncIterator]() { yield* source(); }
  constructor(...args) { super(...args); new.target; }
}
label: for (let i = 0, j = (a in b); i < 10; i++) {
  if (i % 2) continue label; else if (!i) break label;
  for (const { x = 1, ...rest } of list) [x, rest] = [rest, x];
  for (k in o) ;
}
const re = /[/]\/(?<n>x)/dgv, t = tag`raw\u{1F600}${x}` + `a${`b${c}`}`;
x = a ? (b, c) : d => ({ e }), y = async function* () { (await (a ?? b)) ** 2; };
z = (a?.b)?.[c]?.(d) ?? new (e())().f + - -g + +(+h) - --i;
w = typeof void delete a[0] + (-1) ** 2 + 1..toString() + 1 .valueOf();
try { throw new Error("\u2028 \0 </script>"); } catch ({ message }) {} finally {}
switch (v) { case 1: case 2: { break; } default: debugger; }
do { f(/* arg */ 1, [/* el */ 2], { /* prop */ p: 3 }); } while (0);
queueMicrotask(/* @__PURE__ */ make());
)js";
  expect_round_trip(source, ModuleKind::Module);
  Round readable = reprint(source, false, ModuleKind::Module);
  EXPECT_EQ(readable.error, "");
  EXPECT_NE(readable.text.find("/* @__PURE__ */ make()"), std::string::npos);
  EXPECT_NE(readable.text.find("// trailing"), std::string::npos);
}

TEST(Printer, HtmlLikeCommentsInScripts) {
  run_cases({{"x;\n<!-- one\n--> two\ny;", "x;\n// one\n// two\ny;", "x;// one\n// two\ny;"}},
            ModuleKind::Script);
}

}  // namespace
}  // namespace zoruze::js
