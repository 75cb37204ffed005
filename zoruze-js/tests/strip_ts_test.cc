// TypeScript removal: each case compiles a TypeScript text and compares it with hand-written
// JavaScript printed by the same printer (so layout does not matter, only the tree).
#include <gtest/gtest.h>

#include "compile_for_test.h"

namespace zoruze::js {
namespace {

using testing::compile;

// One compile comparison: name labels a failure through SCOPED_TRACE, ts is the input and js is
// the expected result, which is compiled as well and so must parse as plain JavaScript.
struct Case {
  std::string_view name;
  std::string_view ts;
  std::string_view js;
};

// Checks each case in turn through the same printer; path sets the source kind of the input, so
// the default compiles TypeScript, while the expected side always goes in as a .js file.
void run(std::initializer_list<Case> cases, std::string_view path = "a.ts") {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compiling the expected text turns its layout, quote style and spacing into the printer's own
    // form, so only the trees have to match.
    std::string want = compile(c.js, "expected.js");
    // An expected output that holds "parse:" is treated as a broken expected text; ASSERT_EQ
    // returns from run at once, so the later cases of that call go unchecked.
    ASSERT_EQ(want.find("parse:"), std::string::npos) << want;
    // The TypeScript source is streamed on failure because the trace shows only the case name.
    EXPECT_EQ(compile(c.ts, path), want) << c.ts;
  }
}

// Types go but runtime parts stay: among the class members, x?: number = 1 keeps its initializer
// and w! keeps a bare field, while the declare, abstract and index-signature members vanish, and
// static survives when override goes. Outputs here without imports or exports gain no export {},
// unlike the elision cases.
TEST(StripTs, TypeSyntaxIsRemoved) {
  run({
      {"annotations", "let x: number = 1; function f<T>(a: T, b?: string): T { return a; }",
       "let x = 1; function f(a, b) { return a; }"},
      {"expression wrappers", "g(a as any, <T>b, c!, d satisfies D, h<number>);",
       "g(a, b, c, d, h);"},
      {"non-null in a chain", "a!.b!?.c;", "a.b?.c;"},
      {"interfaces and aliases", "interface I { a: string } type T = I | null; const y = 2;",
       "const y = 2;"},
      {"declare forms",
       "declare const a: number; declare function f(): void; declare class C {} "
       "declare enum E { A } declare module 'm' { } declare global { interface W {} } let z;",
       "let z;"},
      {"overloads", "function f(a: string): void; function f(a: any) { return a; }",
       "function f(a) { return a; }"},
      {"this parameter", "function f(this: Window, a: number) {}", "function f(a) {}"},
      {"class members",
       "abstract class A<T> extends B<T> implements I, J { private x?: number = 1; "
       "declare y: string; abstract z(): void; readonly w!: number; [k: string]: any; "
       "static override m(): void {} }",
       "class A extends B { x = 1; w; static m() {} }"},
      {"exports of types",
       "export type { T } from './t'; export type U = 1; export interface V {} "
       "export * as ns from './n'; export type * from './x'; export const k = 1;",
       "export * as ns from './n'; export const k = 1;"},
      {"export as namespace", "export as namespace Lib; export {};", "export {};"},
      {"generic call and new", "new Map<string, number>(); f<T>(x); tag<T>`a`;",
       "new Map(); f(x); tag`a`;"},
      {"arrow with types", "const f = async <T,>(a: T): Promise<T> => a;",
       "const f = async (a) => a;"},
      {"decorators stay", "@dec() class C { @prop() x: number; @m() m(a: A) {} }",
       "@dec() class C { @prop() x; @m() m(a) {} }"},
  });
}

// An import binding survives only if a value position uses it: a call, an export, a shorthand
// property or a decorator counts, while annotations, typeof in a type and uses of a shadowing
// parameter do not. When elision leaves a module with no import or export, export {} is added so
// it stays a module, and a script of only types prints as the empty text. Unused import-equals
// aliases go; used ones become const for require and var for a dotted name.
TEST(StripTs, ImportElision) {
  run({
      {"type-only use", "import { A, B } from './m'; let x: A = B;",
       "import { B } from './m'; let x = B;"},
      {"all unused", "import D, { A } from './m'; import * as N from './n';", "export {};"},
      {"side effect import stays", "import './polyfill';", "import './polyfill';"},
      {"empty braces go", "import {} from './m';", "export {};"},
      {"import type", "import type { A } from './m'; import { type B, C } from './m'; C();",
       "import { C } from './m'; C();"},
      {"typeof in a type does not count", "import { v } from './m'; let t: typeof v;",
       "let t; export {};"},
      {"shadowed name does not count",
       "import { a } from './m'; function f(a: number) { return a; }",
       "function f(a) { return a; } export {};"},
      {"export counts", "import { a, b } from './m'; export { a }; export default b;",
       "import { a, b } from './m'; export { a }; export default b;"},
      {"shorthand property counts", "import { a } from './m'; const o = { a };",
       "import { a } from './m'; const o = { a };"},
      {"decorator counts", "import { dec } from './m'; @dec class C {}",
       "import { dec } from './m'; @dec class C {}"},
      {"default export of a type goes", "interface I {} export default I;", "export {};"},
      {"declared class with a function is a value",
       "declare class S {} function S() {} export { S };", "function S() {} export { S };"},
      {"export of a local type goes",
       "interface T {} type U = 1; const v = 1; export { T, U, v };", "const v = 1; export { v };"},
      {"import equals", "import fs = require('fs'); import Alias = NS.Inner; fs.read();",
       "const fs = require('fs'); fs.read();"},
      {"used import alias", "import A = N.M; A.run();", "var A = N.M; A.run();"},
      {"export assignment", "export = foo;", "module.exports = foo;"},
      {"a module of types stays a module", "import type { A } from './a'; export type B = A;",
       "export {};"},
      {"a script of types stays a script", "type A = 1; interface B {}", ""},
  });
}

TEST(StripTs, JavaScriptFilesKeepTheirImports) {
  // elision is TypeScript's rule; a .js import may be there for its side effects
  EXPECT_EQ(compile("import { a } from './m';", "a.js"), compile("import { a } from './m';", "b.js"));
  // Comparing against an empty file ensures the first check cannot pass merely because both
  // compiles dropped the import.
  EXPECT_NE(compile("import { a } from './m';", "a.js"), compile("", "b.js"));
}

// Each enum becomes a function applied to E || {}, so later declarations extend the same object.
// Numeric members also get the reverse mapping, while string members get only the forward one. An
// unset member follows the previous numeric value, so B = 5 makes C 6. Constants fold through
// earlier members: A = 1 << 2 is 4, B = A | 1 is 5, C = F.B * 2 is 10. A non-constant member such
// as f() stops folding, so B = A + 1 stays as G.A + 1. Exported and nested enums are let with
// ({}).
TEST(StripTs, Enums) {
  run({
      {"auto increment and strings", "enum E { A, B = 5, C, D = 'd' }",
       "var E = /* @__PURE__ */ function (E) { E[E['A'] = 0] = 'A'; E[E['B'] = 5] = 'B'; "
       "E[E['C'] = 6] = 'C'; E['D'] = 'd'; return E; }(E || {});"},
      {"constant folding and earlier members",
       "enum F { A = 1 << 2, B = A | 1, C = F.B * 2, D = -A, E = ~0, G = 'x' + 'y', H = `t${A}` }",
       "var F = /* @__PURE__ */ function (F) { F[F['A'] = 4] = 'A'; F[F['B'] = 5] = 'B'; "
       "F[F['C'] = 10] = 'C'; F[F['D'] = -4] = 'D'; F[F['E'] = -1] = 'E'; F['G'] = 'xy'; "
       "F['H'] = 't4'; return F; }(F || {});"},
      {"computed member", "enum G { A = f(), B = A + 1 }",
       "var G = /* @__PURE__ */ function (G) { G[G['A'] = f()] = 'A'; G[G['B'] = G.A + 1] = 'B'; "
       "return G; }(G || {});"},
      {"const enum is an object too", "const enum H { A }",
       "var H = /* @__PURE__ */ function (H) { H[H['A'] = 0] = 'A'; return H; }(H || {});"},
      {"merged declarations", "enum M { A } enum M { B = A + 1 }",
       "var M = /* @__PURE__ */ function (M) { M[M['A'] = 0] = 'A'; return M; }(M || {}); "
       "M = /* @__PURE__ */ function (M) { M[M['B'] = 1] = 'B'; return M; }(M || {});"},
      {"exported", "export enum X { A = 'a' }",
       "export let X = /* @__PURE__ */ function (X) { X['A'] = 'a'; return X; }({});"},
      {"nested in a function", "function f() { enum L { A } return L; }",
       "function f() { let L = /* @__PURE__ */ function (L) { L[L['A'] = 0] = 'A'; return L; }({}); "
       "return L; }"},
      {"string member names", "enum S { 'a-b' = 1, c }",
       "var S = /* @__PURE__ */ function (S) { S[S['a-b'] = 1] = 'a-b'; S[S['c'] = 2] = 'c'; "
       "return S; }(S || {});"},
      {"declare enum goes", "declare enum D { A } const enum_ = 1;", "const enum_ = 1;"},
  });
}

// Each namespace becomes let N plus a function given N || (N = {}), with no let when a class or
// function of that name already exists. Exported consts stay local and also set _N.a, while an
// exported let is rewritten to the property itself, so n++ becomes _W.n++. Parameter names skip
// names already taken in the file and by earlier merges, giving _G2 and _F2. An empty namespace
// body emits nothing.
TEST(StripTs, Namespaces) {
  run({
      {"values and exports",
       "namespace N { export const a = 1; const b = 2; export function f() { return a + b; } }",
       "let N; (function (_N) { const a = _N.a = 1; const b = 2; function f() { return a + b; } "
       "_N.f = f; })(N || (N = {}));"},
      {"dotted and nested",
       "namespace A.B { export let x = 1; } namespace C { export namespace D { export class K {} } }",
       "let A; (function (_A) { let B; (function (_B) { _B.x = 1; })(B || (B = _A.B || (_A.B = {}))); })"
       "(A || (A = {})); let C; (function (_C) { let D; (function (_D) { class K {} _D.K = K; })"
       "(D || (D = _C.D || (_C.D = {}))); })(C || (C = {}));"},
      {"types only", "namespace T { export interface I {} export type U = 1; } let q;", "let q;"},
      {"merged with a class", "class Z {} namespace Z { export const v = 1; }",
       "class Z {} (function (_Z) { const v = _Z.v = 1; })(Z || (Z = {}));"},
      {"merged twice", "function F() {} namespace F { export const v = 1; } namespace F { }"
       " namespace F { export const w = 2; }",
       "function F() {} (function (_F) { const v = _F.v = 1; })(F || (F = {})); "
       "(function (_F2) { const w = _F2.w = 2; })(F || (F = {}));"},
      {"parameter name avoids the file's names", "const _G = 0; namespace G { export const v = 1; }",
       "const _G = 0; let G; (function (_G2) { const v = _G2.v = 1; })(G || (G = {}));"},
      {"exported namespace with an enum",
       "export namespace P { export enum E { A } }",
       "export let P; (function (_P) { let E = /* @__PURE__ */ function (E) { E[E['A'] = 0] = 'A'; "
       "return E; }({}); _P.E = E; })(P || (P = {}));"},
      {"export import inside", "namespace Q { export import R = S.T; }",
       "let Q; (function (_Q) { var R = S.T; _Q.R = R; })(Q || (Q = {}));"},
      {"exported variable written", "namespace W { export let n = 0; n++; }",
       "let W; (function (_W) { _W.n = 0; _W.n++; })(W || (W = {}));"},
      {"exported alias used inside", "namespace V { export import U = L.M; export const n = U.x; }",
       "let V; (function (_V) { var U = L.M; _V.U = U; const n = _V.n = U.x; })(V || (V = {}));"},
      {"exported destructuring", "namespace D { export const { a, b: [c] } = o; }",
       "let D; (function (_D) { const { a, b: [c] } = o; _D.a = a, _D.c = c; })(D || (D = {}));"},
  });
}

// Each parameter with an access or readonly modifier becomes a field listed before the written
// fields, plus a this assignment at the start of the body, or right after super() in a derived
// class. A plain parameter such as z gets neither.
TEST(StripTs, ParameterProperties) {
  run({
      {"plain", "class A { constructor(private x: number, public readonly y = 2, z) {} }",
       "class A { x; y; constructor(x, y = 2, z) { this.x = x; this.y = y; } }"},
      {"after super",
       "class B extends C { constructor(protected p: P) { log(); super(p); more(); } }",
       "class B extends C { p; constructor(p) { log(); super(p); this.p = p; more(); } }"},
      {"fields stay as written", "class D { a = 1; constructor(public b) { } }",
       "class D { b; a = 1; constructor(b) { this.b = b; } }"},
  });
}

}  // namespace
}  // namespace zoruze::js
