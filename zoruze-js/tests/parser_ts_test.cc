// TypeScript syntax: types, declarations, generics and the expression forms TypeScript adds.
#include <gtest/gtest.h>

#include <string>

#include "arena.h"
#include "ast_dump.h"
#include "parser.h"

namespace zoruze::js {
namespace {

// Plain TypeScript parsed as a module with JSX off. It is the default kind for first() and the
// only kind type_of() uses, so every case in TypeForms, Declarations, Classes and Expressions is
// read under these rules.
constexpr SourceKind ts{Language::TypeScript, false, ModuleKind::Module};
// Same as ts but with JSX on, so a `<` at the start of an expression may open an element.
// TsxAmbiguities relies on this to see how type parameter lists are told apart from tags.
constexpr SourceKind tsx{Language::TypeScript, true, ModuleKind::Module};
// Declaration-file kind with the module kind left Unambiguous. DeclarationFiles parses such a file
// containing top-level `export` statements and checks that is_module comes out set.
constexpr SourceKind dts{Language::TypeScriptDefinition, false, ModuleKind::Unambiguous};
// JavaScript as a module, used only to confirm that TypeScript-only syntax is refused with an
// error.
constexpr SourceKind js{Language::JavaScript, false, ModuleKind::Module};

// Parses source and reduces the outcome to one string, so each case needs a single EXPECT_EQ. The
// result is the first error's message prefixed by "error: ", "(empty)" for a program with no
// statements, or else the dump of the first statement only. Later statements are ignored, so
// "declare\nconst x = 1;" shows just the `declare` expression statement.
std::string first(std::string_view source, SourceKind kind = ts) {
  // The arena owns every node of the tree and is destroyed on return, so the dump string must be
  // built before leaving; no pointer into the tree may escape this function.
  Arena arena;
  ParseResult r = parse(arena, source, kind);
  // Only the first error is reported; any further errors from the same parse are dropped from the
  // result.
  if (!r.errors.empty()) return "error: " + r.errors[0].message;
  if (r.program->body.empty()) return "(empty)";
  return dump(r.program->body[0]);
}

// The type of `type T = <source>;`.
std::string type_of(std::string_view source) {
  // Wrapping the fragment in an alias lets a bare type go through the normal statement parser; for
  // example "unique symbol" becomes "type T = unique symbol;".
  std::string full = "type T = " + std::string(source) + ";";
  Arena arena;
  ParseResult r = parse(arena, full, ts);
  if (!r.errors.empty()) return "error: " + r.errors[0].message;
  // This is only reached when the parse gave no error, so the first statement is taken as the
  // alias just built, and only its type is dumped, leaving the `type T =` wrapper out of every
  // expected tree.
  auto* alias = as<TSTypeAliasDeclaration>(r.program->body[0]);
  return dump(alias->type);
}

// A source paired with the dump expected for it. Both fields view string literals, so the views
// stay valid for as long as the loops below run.
struct Case {
  std::string_view source;
  std::string_view tree;
};

// Each case feeds a bare type through type_of(). The cases cover a union with a leading bar, &
// binding tighter than |, conditional and infer types with constraints, a mapped type with
// modifiers and key remapping, and named and optional tuple members. Function, constructor and
// predicate types, type queries, import types, literal types and object type members are covered
// as well.
TEST(ParserTs, TypeForms) {
  // The loop walks a std::initializer_list<Case>, whose backing array lives until the loop ends.
  for (const Case& c : {
           Case{"string | number[]", "(TSUnionType (TSKeywordType string) (TSArrayType (TSKeywordType number)))"},
           Case{"| A | B", "(TSUnionType (TSTypeReference (IdentifierReference A)) (TSTypeReference (IdentifierReference B)))"},
           Case{"A & B | C", "(TSUnionType (TSIntersectionType (TSTypeReference (IdentifierReference A)) "
                             "(TSTypeReference (IdentifierReference B))) (TSTypeReference (IdentifierReference C)))"},
           Case{"T extends U ? X : Y", "(TSConditionalType (TSTypeReference (IdentifierReference T)) "
                                       "(TSTypeReference (IdentifierReference U)) (TSTypeReference (IdentifierReference X)) "
                                       "(TSTypeReference (IdentifierReference Y)))"},
           Case{"T extends [infer H extends string, ...infer R] ? H : never",
                "(TSConditionalType (TSTypeReference (IdentifierReference T)) (TSTupleType (TSInferType "
                "(TSTypeParameter H extends (TSKeywordType string))) (TSRestType (TSInferType (TSTypeParameter R)))) "
                "(TSTypeReference (IdentifierReference H)) (TSKeywordType never))"},
           Case{"T extends infer U extends string ? U : never",
                "(TSConditionalType (TSTypeReference (IdentifierReference T)) (TSInferType (TSTypeParameter U "
                "extends (TSKeywordType string))) (TSTypeReference (IdentifierReference U)) (TSKeywordType never))"},
           Case{"{ readonly [K in keyof T as `get${K}`]-?: T[K] }",
                "(TSMappedType readonly -? (TSTypeParameter K extends (TSTypeOperator keyof (TSTypeReference "
                "(IdentifierReference T)))) as (TSTemplateLiteralType (TemplateElement \"get\") (TSTypeReference "
                "(IdentifierReference K)) (TemplateElement \"\")) (TSIndexedAccessType (TSTypeReference "
                "(IdentifierReference T)) (TSTypeReference (IdentifierReference K))))"},
           Case{"[a: string, b?: number, ...rest: boolean[]]",
                "(TSTupleType (TSNamedTupleMember (IdentifierName a) (TSKeywordType string)) (TSNamedTupleMember "
                "optional (IdentifierName b) (TSKeywordType number)) (TSRestType (TSNamedTupleMember (IdentifierName "
                "rest) (TSArrayType (TSKeywordType boolean)))))"},
           Case{"[string?]", "(TSTupleType (TSOptionalType (TSKeywordType string)))"},
           Case{"(a: string, ...b: any[]) => void",
                "(TSFunctionType [(FormalParameter (BindingIdentifier a : (TSKeywordType string))) (FormalParameter "
                "(RestElement (BindingIdentifier b) : (TSArrayType (TSKeywordType any))))] (TSKeywordType void))"},
           Case{"abstract new () => object", "(TSConstructorType abstract [] (TSKeywordType object))"},
           Case{"<T>(x: T) => x is string", "(TSFunctionType (TSTypeParameterDeclaration (TSTypeParameter T)) "
                                            "[(FormalParameter (BindingIdentifier x : (TSTypeReference (IdentifierReference "
                                            "T))))] (TSTypePredicate (IdentifierName x) (TSKeywordType string)))"},
           Case{"typeof a.b<number>", "(TSTypeQuery (TSQualifiedName (IdentifierReference a) (IdentifierName b)) "
                                      "(TSTypeParameterInstantiation (TSKeywordType number)))"},
           Case{"import('x').Y<Z>", "(TSImportType (TSLiteralType (StringLiteral \"x\")) (IdentifierReference Y) "
                                    "(TSTypeParameterInstantiation (TSTypeReference (IdentifierReference Z))))"},
           Case{"unique symbol", "(TSTypeOperator unique (TSKeywordType symbol))"},
           Case{"-1 | 'a' | `b` | true | 1n", "(TSUnionType (TSLiteralType (UnaryExpression - (NumericLiteral 1))) "
                                              "(TSLiteralType (StringLiteral \"a\")) (TSLiteralType (TemplateLiteral "
                                              "(TemplateElement \"b\"))) (TSLiteralType (BooleanLiteral true)) "
                                              "(TSLiteralType (BigIntLiteral 1n)))"},
           Case{"A<B<C>>", "(TSTypeReference (IdentifierReference A) (TSTypeParameterInstantiation (TSTypeReference "
                           "(IdentifierReference B) (TSTypeParameterInstantiation (TSTypeReference (IdentifierReference C))))))"},
           Case{"{ (x: number): string; new (): T; m?<U>(): void; readonly [k: string]: any; get p(): number }",
                "(TSTypeLiteral (TSCallSignatureDeclaration [(FormalParameter (BindingIdentifier x : (TSKeywordType "
                "number)))] : (TSKeywordType string)) (TSConstructSignatureDeclaration [] : (TSTypeReference "
                "(IdentifierReference T))) (TSMethodSignature optional (IdentifierName m) (TSTypeParameterDeclaration "
                "(TSTypeParameter U)) [] : (TSKeywordType void)) (TSIndexSignature readonly (BindingIdentifier k : "
                "(TSKeywordType string)) : (TSKeywordType any)) (TSMethodSignature get (IdentifierName p) [] : "
                "(TSKeywordType number)))"},
       }) {
    // SCOPED_TRACE attaches the source text to any failure in this iteration, so a mismatch names
    // its case without an index.
    SCOPED_TRACE(c.source);
    // The whole dump string is compared, so renaming a node kind or changing the order dump()
    // writes fields in breaks these cases.
    EXPECT_EQ(type_of(c.source), c.tree);
  }
}

// Whole statements through first(): interfaces, enums, dotted namespaces, ambient modules and
// globals, declare functions, `this` parameters, assertion predicates, import-equals, export
// assignments, type-only imports and exports, and definite assignment. The last cases pin that
// `type` and `declare` are read as plain identifiers in `import type from`, `type = 1;` and
// `declare` followed by a line break.
TEST(ParserTs, Declarations) {
  for (const Case& c : {
           Case{"interface A<T = any> extends B.C<T>, D { x?: T }",
                "(TSInterfaceDeclaration (BindingIdentifier A) (TSTypeParameterDeclaration (TSTypeParameter T = "
                "(TSKeywordType any))) extends (TSInterfaceHeritage (StaticMemberExpression (IdentifierReference B) "
                "(IdentifierName C)) (TSTypeParameterInstantiation (TSTypeReference (IdentifierReference T)))) "
                "(TSInterfaceHeritage (IdentifierReference D)) [(TSPropertySignature optional (IdentifierName x) : "
                "(TSTypeReference (IdentifierReference T)))])"},
           Case{"const enum E { A = 1, 'b' }", "(TSEnumDeclaration const (BindingIdentifier E) (TSEnumMember "
                                                "(IdentifierName A) (NumericLiteral 1)) (TSEnumMember (StringLiteral \"b\")))"},
           Case{"namespace A.B { export const x = 1; }",
                "(TSModuleDeclaration namespace (BindingIdentifier A) (TSModuleDeclaration namespace (BindingIdentifier "
                "B) (TSModuleBlock (ExportNamedDeclaration (VariableDeclaration const (VariableDeclarator "
                "(BindingIdentifier x) (NumericLiteral 1)))))))"},
           Case{"declare module 'x' { export default a; }",
                "(TSModuleDeclaration declare module (StringLiteral \"x\") (TSModuleBlock (ExportDefaultDeclaration "
                "(IdentifierReference a))))"},
           Case{"declare global { var x: number; }",
                "(TSModuleDeclaration declare global (BindingIdentifier global) (TSModuleBlock (VariableDeclaration "
                "var (VariableDeclarator (BindingIdentifier x : (TSKeywordType number))))))"},
           Case{"declare function f(x: number): void;",
                "(Function declare-fn declare (BindingIdentifier f) [(FormalParameter (BindingIdentifier x : "
                "(TSKeywordType number)))] : (TSKeywordType void))"},
           Case{"function f(this: Window, a?: string): asserts a {}",
                "(Function (BindingIdentifier f) this: (TSTypeReference (IdentifierReference Window)) [(FormalParameter "
                "(BindingIdentifier a optional : (TSKeywordType string)))] : (TSTypePredicate asserts (IdentifierName a)) "
                "(BlockStatement))"},
           Case{"import x = require('y');", "(TSImportEqualsDeclaration (BindingIdentifier x) "
                                            "(TSExternalModuleReference (StringLiteral \"y\")))"},
           Case{"export import x = A.B;", "(TSImportEqualsDeclaration export (BindingIdentifier x) (TSQualifiedName "
                                          "(IdentifierReference A) (IdentifierName B)))"},
           Case{"export = a;", "(TSExportAssignment (IdentifierReference a))"},
           Case{"export as namespace Lib;", "(TSNamespaceExportDeclaration (IdentifierName Lib))"},
           Case{"import type { A } from 'a';", "(ImportDeclaration type (ImportSpecifier (IdentifierName A) "
                                               "(BindingIdentifier A)) (StringLiteral \"a\"))"},
           Case{"import { type A, B } from 'a';", "(ImportDeclaration (ImportSpecifier type (IdentifierName A) "
                                                  "(BindingIdentifier A)) (ImportSpecifier (IdentifierName B) "
                                                  "(BindingIdentifier B)) (StringLiteral \"a\"))"},
           Case{"import type from 'a';", "(ImportDeclaration (ImportDefaultSpecifier (BindingIdentifier type)) "
                                         "(StringLiteral \"a\"))"},
           Case{"export type { A };", "(ExportNamedDeclaration type [(ExportSpecifier (IdentifierReference A) "
                                      "(IdentifierName A))])"},
           Case{"let x!: number;", "(VariableDeclaration let (VariableDeclarator definite (BindingIdentifier x : "
                                   "(TSKeywordType number))))"},
           Case{"type = 1;", "(ExpressionStatement (AssignmentExpression = (IdentifierReference type) (NumericLiteral 1)))"},
           Case{"declare\nconst x = 1;", "(ExpressionStatement (IdentifierReference declare))"},
       }) {
    SCOPED_TRACE(c.source);
    // A parse error comes back as an "error: ..." string, so it fails this comparison and the
    // message shows in the failure output.
    EXPECT_EQ(first(c.source), c.tree);
  }
}

// Class forms: an abstract generic class with extends and a qualified generic implements,
// constructor parameter properties beside a decorated parameter, declare and optional fields, an
// index signature, and an overload signature without a body. The last case expects `public`
// followed by a line break to become two separate fields named `public` and `x`.
TEST(ParserTs, Classes) {
  for (const Case& c : {
           Case{"abstract class A<T> extends B<T> implements C, D.E<T> { abstract m(): void; }",
                "(Class abstract (BindingIdentifier A) (TSTypeParameterDeclaration (TSTypeParameter T)) extends "
                "(IdentifierReference B) (TSTypeParameterInstantiation (TSTypeReference (IdentifierReference T))) "
                "implements (TSClassImplements (IdentifierReference C)) (TSClassImplements (TSQualifiedName "
                "(IdentifierReference D) (IdentifierName E)) (TSTypeParameterInstantiation (TSTypeReference "
                "(IdentifierReference T)))) [(MethodDefinition method abstract (IdentifierName m) (Function _ [] : "
                "(TSKeywordType void)))])"},
           Case{"class A { constructor(private readonly x: number, @Inject() y) {} }",
                "(Class (BindingIdentifier A) [(MethodDefinition constructor (IdentifierName constructor) (Function _ "
                "[(FormalParameter private readonly (BindingIdentifier x : (TSKeywordType number))) (FormalParameter "
                "(Decorator (CallExpression (IdentifierReference Inject) [])) (BindingIdentifier y))] (BlockStatement)))])"},
           Case{"class A { declare x?: string; static readonly y = 1; [k: string]: any; f(): void; f() {} }",
                "(Class (BindingIdentifier A) [(PropertyDefinition declare optional (IdentifierName x) : (TSKeywordType "
                "string)) (PropertyDefinition static readonly (IdentifierName y) (NumericLiteral 1)) (TSIndexSignature "
                "(BindingIdentifier k : (TSKeywordType string)) : (TSKeywordType any)) (MethodDefinition method "
                "(IdentifierName f) (Function _ [] : (TSKeywordType void))) (MethodDefinition method (IdentifierName f) "
                "(Function _ [] (BlockStatement)))])"},
           Case{"class A { public\nx; }", "(Class (BindingIdentifier A) [(PropertyDefinition (IdentifierName public)) "
                                          "(PropertyDefinition (IdentifierName x))])"},
       }) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(first(c.source), c.tree);
  }
}

// TypeScript expression forms: `as` and `satisfies` chained, `as const` (dumped as a type
// reference named const), non-null assertions, and type arguments on calls, `new` and optional
// calls. It also covers instantiation expressions, angle-bracket assertions and generic arrows,
// and checks that `a < b > c` stays two comparisons.
TEST(ParserTs, Expressions) {
  for (const Case& c : {
           // The two conditional cases below differ only by a final `: e`; with it, `(b): c => d`
           // is expected as an arrow whose return type is c, and without it `(b)` is the middle
           // branch and `c => d` an untyped arrow.
           Case{"a as B satisfies C;", "(ExpressionStatement (TSSatisfiesExpression (TSAsExpression "
                                       "(IdentifierReference a) (TSTypeReference (IdentifierReference B))) "
                                       "(TSTypeReference (IdentifierReference C))))"},
           Case{"x = [] as const;", "(ExpressionStatement (AssignmentExpression = (IdentifierReference x) "
                                    "(TSAsExpression (ArrayExpression) (TSTypeReference (IdentifierReference const)))))"},
           Case{"a!.b!;", "(ExpressionStatement (TSNonNullExpression (StaticMemberExpression (TSNonNullExpression "
                          "(IdentifierReference a)) (IdentifierName b))))"},
           Case{"f<T>(x);", "(ExpressionStatement (CallExpression (IdentifierReference f) "
                            "(TSTypeParameterInstantiation (TSTypeReference (IdentifierReference T))) "
                            "[(IdentifierReference x)]))"},
           Case{"a < b > c;", "(ExpressionStatement (BinaryExpression > (BinaryExpression < (IdentifierReference a) "
                              "(IdentifierReference b)) (IdentifierReference c)))"},
           Case{"const g = f<string>;", "(VariableDeclaration const (VariableDeclarator (BindingIdentifier g) "
                                        "(TSInstantiationExpression (IdentifierReference f) (TSTypeParameterInstantiation "
                                        "(TSKeywordType string)))))"},
           Case{"new Map<string, number>();", "(ExpressionStatement (NewExpression (IdentifierReference Map) "
                                              "(TSTypeParameterInstantiation (TSKeywordType string) (TSKeywordType "
                                              "number)) []))"},
           Case{"<T>x;", "(ExpressionStatement (TSTypeAssertion (TSTypeReference (IdentifierReference T)) "
                         "(IdentifierReference x)))"},
           Case{"<T>(x: T): T => x;", "(ExpressionStatement (ArrowFunctionExpression expr (TSTypeParameterDeclaration "
                                      "(TSTypeParameter T)) [(FormalParameter (BindingIdentifier x : (TSTypeReference "
                                      "(IdentifierReference T))))] : (TSTypeReference (IdentifierReference T)) "
                                      "(IdentifierReference x)))"},
           Case{"a ? (b) : c => d;", "(ExpressionStatement (ConditionalExpression (IdentifierReference a) "
                                     "(IdentifierReference b) (ArrowFunctionExpression expr [(FormalParameter "
                                     "(BindingIdentifier c))] (IdentifierReference d))))"},
           Case{"a ? (b): c => d : e;", "(ExpressionStatement (ConditionalExpression (IdentifierReference a) "
                                        "(ArrowFunctionExpression expr [(FormalParameter (BindingIdentifier b))] : "
                                        "(TSTypeReference (IdentifierReference c)) (IdentifierReference d)) "
                                        "(IdentifierReference e)))"},
           Case{"(a as any) = 1;", "(ExpressionStatement (AssignmentExpression = (TSAsExpression (IdentifierReference "
                                   "a) (TSKeywordType any)) (NumericLiteral 1)))"},
           Case{"f?.<T>();", "(ExpressionStatement (ChainExpression (CallExpression optional (IdentifierReference f) "
                             "(TSTypeParameterInstantiation (TSTypeReference (IdentifierReference T))) [])))"},
       }) {
    SCOPED_TRACE(c.source);
    // Same whole-dump comparison as above; a dump mismatch or a parse error string both fail here
    // with the source in the trace.
    EXPECT_EQ(first(c.source), c.tree);
  }
}

TEST(ParserTs, ComparisonChainsStayLinear) {
  // Each '<' is first tried as the start of type arguments; the attempt gives up at a bounded
  // depth, so a long chain of comparisons parses (as comparisons) in linear time.
  std::string chain = "x = a";
  // "x = a" plus 20000 copies of " < a" gives an 80,005-character statement. The test sets no time
  // limit itself and only checks that the chain parses without errors.
  for (int i = 0; i < 20000; ++i) chain += " < a";
  // A separate arena is used because first() returns only a dump, and this check needs the error
  // list of the full parse.
  Arena arena;
  ParseResult r = parse(arena, chain + ";", ts);
  EXPECT_TRUE(r.errors.empty());
  // Four levels of nested type arguments, closed by `>>>>`, must still parse as the type arguments
  // of a call, so the depth bound must not cut off ordinary generics. The first 60 characters are
  // exactly the statement, the CallExpression and `(IdentifierReference f)`.
  EXPECT_EQ(first("f<Array<Map<string, Set<number>>>>();").substr(0, 60),
            "(ExpressionStatement (CallExpression (IdentifierReference f)");
}

// In TSX a leading `<T>` could open a JSX tag. A trailing comma makes it a type parameter list for
// an arrow, as the first case expects.
TEST(ParserTs, TsxAmbiguities) {
  EXPECT_EQ(first("<T,>(x: T) => x;", tsx),
            "(ExpressionStatement (ArrowFunctionExpression expr (TSTypeParameterDeclaration (TSTypeParameter T)) "
            "[(FormalParameter (BindingIdentifier x : (TSTypeReference (IdentifierReference T))))] "
            "(IdentifierReference x)))");
  // An extends clause also selects an arrow; the 60-character prefix stops inside "(TSTypePa",
  // enough to show the arrow and its type parameter declaration.
  EXPECT_EQ(first("<T extends unknown>(x: T) => x;", tsx).substr(0, 60),
            "(ExpressionStatement (ArrowFunctionExpression expr (TSTypePa");
  // With a matching closing tag `</T>` the same opening is expected as an element; the
  // 33-character prefix covers just the statement and the JSXElement node.
  EXPECT_EQ(first("<T>(x) = x</T>;", tsx).substr(0, 33), "(ExpressionStatement (JSXElement ");
}

// The first two checks pin the exact message for annotations on a variable and on a parameter. The
// loop then requires only that each TypeScript-only form gives some error.
TEST(ParserTs, TypeSyntaxIsRejectedInJavaScript) {
  EXPECT_EQ(first("let x: number;", js), "error: Type annotations can only be used in TypeScript files");
  EXPECT_EQ(first("function f(a: string) {}", js),
            "error: Type annotations can only be used in TypeScript files");
  for (std::string_view source :
       {"let x: number;", "interface A {}", "a as B;", "function f<T>() {}", "enum E {}"}) {
    SCOPED_TRACE(source);
    // first() prefixes every error with "error: ", so its first six characters "error:" mark a
    // failed parse whatever the message.
    EXPECT_EQ(first(source, js).substr(0, 6), "error:");
  }
}

// A declaration file holding an ambient namespace with an interface, a declared generic function,
// a class with a body-less private constructor, and a wildcard module must all parse without
// errors.
TEST(ParserTs, DeclarationFiles) {
  Arena arena;
  std::string_view src =
      "declare namespace NodeJS { interface Process { env: Record<string, string | undefined> } }\n"
      "export declare function f<T>(x: T): T;\n"
      "export declare class C { private constructor(); m(): void; }\n"
      "declare module '*.css' { const classes: { readonly [key: string]: string }; export default classes; }\n";
  ParseResult r = parse(arena, src, dts);
  // The conditional keeps the failure message from indexing errors[0] when the error list is
  // empty.
  EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0].message);
  // The kind leaves the module question Unambiguous; this source has top-level exports, and the
  // test expects is_module to be set.
  EXPECT_TRUE(r.program->is_module);
  // body.size is read as a member, not called; the four top-level statements are the four source
  // lines, and nested declarations do not add to the count.
  EXPECT_EQ(r.program->body.size, 4u);
}

}  // namespace
}  // namespace zoruze::js
