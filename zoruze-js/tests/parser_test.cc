// The JavaScript grammar: statements, expressions, patterns, classes, modules, comments.
#include <gtest/gtest.h>

#include <string>

#include "arena.h"
#include "ast_dump.h"
#include "parser.h"

namespace zoruze::js {
namespace {

// Module is the default kind for check and first, so cases without an explicit kind are parsed as
// strict module code; Unambiguous lets the parser choose the goal from the source, as
// GoalOfUnambiguousFiles shows.
constexpr SourceKind js_module{Language::JavaScript, false, ModuleKind::Module};
constexpr SourceKind js_script{Language::JavaScript, false, ModuleKind::Script};
constexpr SourceKind js_any{Language::JavaScript, false, ModuleKind::Unambiguous};

// The dump of the first statement (or directive) of the program, or the first error message.
std::string first(std::string_view source, SourceKind kind = js_module) {
  Arena arena;
  ParseResult r = parse(arena, source, kind);
  // Errors take priority over the tree, so a case expecting a tree also asserts that nothing was
  // reported.
  if (!r.errors.empty()) return "error: " + r.errors[0].message;
  // An error-free program with no statements yields "(empty)"; a leading directive counts as
  // body[0], so "'use strict'; 1;" dumps as a Directive.
  if (r.program->body.empty()) return "(empty)";
  return dump(r.program->body[0]);
}

struct Case {
  std::string_view source;
  std::string_view tree;
};

// All cases in one call share a kind; StrictMode and AwaitAndYield call it twice to compare module
// and script readings of similar sources.
void check(std::initializer_list<Case> cases, SourceKind kind = js_module) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(first(c.source, kind), c.tree);
  }
}

TEST(Parser, OperatorPrecedenceAndAssociativity) {
  check({
      {"a + b * c;", "(ExpressionStatement (BinaryExpression + (IdentifierReference a) "
                     "(BinaryExpression * (IdentifierReference b) (IdentifierReference c))))"},
      {"a - b - c;", "(ExpressionStatement (BinaryExpression - (BinaryExpression - "
                     "(IdentifierReference a) (IdentifierReference b)) (IdentifierReference c)))"},
      {"a ** b ** c;", "(ExpressionStatement (BinaryExpression ** (IdentifierReference a) "
                       "(BinaryExpression ** (IdentifierReference b) (IdentifierReference c))))"},
      {"a = b = c;", "(ExpressionStatement (AssignmentExpression = (IdentifierReference a) "
                     "(AssignmentExpression = (IdentifierReference b) (IdentifierReference c))))"},
      {"a || b && c ?? d;", "error: Logical expressions and coalesce expressions cannot be mixed"},
      {"(a || b) ?? c;", "(ExpressionStatement (LogicalExpression ?? (LogicalExpression || "
                         "(IdentifierReference a) (IdentifierReference b)) (IdentifierReference c)))"},
      {"a ? b : c ? d : e;", "(ExpressionStatement (ConditionalExpression (IdentifierReference a) "
                             "(IdentifierReference b) (ConditionalExpression (IdentifierReference c) "
                             "(IdentifierReference d) (IdentifierReference e))))"},
      {"a >>>= b >> c;", "(ExpressionStatement (AssignmentExpression >>>= (IdentifierReference a) "
                         "(BinaryExpression >> (IdentifierReference b) (IdentifierReference c))))"},
      {"a >= b;", "(ExpressionStatement (BinaryExpression >= (IdentifierReference a) "
                  "(IdentifierReference b)))"},
      {"-a ** 2;", "error: Unary operator used immediately before exponentiation expression"},
      {"(-a) ** 2;", "(ExpressionStatement (BinaryExpression ** (UnaryExpression - "
                     "(IdentifierReference a)) (NumericLiteral 2)))"},
      {"typeof a.b;", "(ExpressionStatement (UnaryExpression typeof (StaticMemberExpression "
                      "(IdentifierReference a) (IdentifierName b))))"},
      {"a++ + ++b;", "(ExpressionStatement (BinaryExpression + (UpdateExpression postfix ++ "
                     "(IdentifierReference a)) (UpdateExpression prefix ++ (IdentifierReference b))))"},
  });
}

TEST(Parser, CallsMembersAndChains) {
  // An optional chain is wrapped in one ChainExpression covering the whole chain, and parentheses
  // end it, so in `(a?.b).c` the `.c` sits outside. "new a;" dumps without an argument list while
  // "new a()" shows an empty [], so absent and empty arguments stay distinct; `new a().b()` shows
  // `new` with arguments binding before the member access. A trailing comma in a call is accepted.
  check({
      {"a?.b.c();", "(ExpressionStatement (ChainExpression (CallExpression (StaticMemberExpression "
                    "(StaticMemberExpression optional (IdentifierReference a) (IdentifierName b)) "
                    "(IdentifierName c)) [])))"},
      {"(a?.b).c;", "(ExpressionStatement (StaticMemberExpression (ChainExpression "
                    "(StaticMemberExpression optional (IdentifierReference a) (IdentifierName b))) "
                    "(IdentifierName c)))"},
      {"new a.b(c);", "(ExpressionStatement (NewExpression (StaticMemberExpression "
                      "(IdentifierReference a) (IdentifierName b)) [(IdentifierReference c)]))"},
      {"new a;", "(ExpressionStatement (NewExpression (IdentifierReference a)))"},
      {"new new a()();", "(ExpressionStatement (NewExpression (NewExpression "
                         "(IdentifierReference a) []) []))"},
      {"new a().b();", "(ExpressionStatement (CallExpression (StaticMemberExpression "
                       "(NewExpression (IdentifierReference a) []) (IdentifierName b)) []))"},
      {"a?.b`c`;", "error: Tagged template cannot be used in optional chain"},
      {"new a?.b();", "error: Optional chaining cannot appear in the callee of new expressions"},
      {"f(...a, b,);", "(ExpressionStatement (CallExpression (IdentifierReference f) "
                       "[(SpreadElement (IdentifierReference a)) (IdentifierReference b)]))"},
      {"import.meta.url;", "(ExpressionStatement (StaticMemberExpression (MetaProperty import.meta) "
                           "(IdentifierName url)))"},
      {"import('x', { with: {} });", "(ExpressionStatement (ImportExpression (StringLiteral \"x\") "
                                     "(ObjectExpression (Property (IdentifierName with) (ObjectExpression)))))"},
  });
}

TEST(Parser, PureAnnotations) {
  // Only comments whose text is @__PURE__ or #__PURE__ mark the following call or new expression,
  // shown by "pure" in the dump; a member callee keeps the mark, plain "PURE" does not set it, and
  // a second comment between the annotation and the call drops it.
  check({
      {"/* @__PURE__ */ f();", "(ExpressionStatement (CallExpression pure (IdentifierReference f) []))"},
      {"/*#__PURE__*/ new F();", "(ExpressionStatement (NewExpression pure (IdentifierReference F) []))"},
      {"/* @__PURE__ */ a.b(c);", "(ExpressionStatement (CallExpression pure (StaticMemberExpression "
                                  "(IdentifierReference a) (IdentifierName b)) [(IdentifierReference c)]))"},
      {"/* PURE */ f();", "(ExpressionStatement (CallExpression (IdentifierReference f) []))"},
      {"/* @__PURE__ */ /* other */ f();", "(ExpressionStatement (CallExpression (IdentifierReference f) []))"},
  });
}

TEST(Parser, ArrowFunctions) {
  // "expr" in the dump marks a concise body. Without `=>`, `async (x)` is a call to a function
  // named async and `(a, b)` a sequence. A newline before `=>` is an error, while a block-bodied
  // arrow followed by `(1)` on the next line is not called: the first statement is the arrow alone
  // and the rest parses without error.
  check({
      {"x => x;", "(ExpressionStatement (ArrowFunctionExpression expr [(FormalParameter "
                  "(BindingIdentifier x))] (IdentifierReference x)))"},
      {"(a, {b}, [c] = d, ...e) => {};",
       "(ExpressionStatement (ArrowFunctionExpression [(FormalParameter (BindingIdentifier a)) "
       "(FormalParameter (ObjectPattern (Property shorthand (IdentifierName b) (BindingIdentifier b)))) "
       "(FormalParameter (AssignmentPattern (ArrayPattern (BindingIdentifier c)) (IdentifierReference d))) "
       "(FormalParameter (RestElement (BindingIdentifier e)))] (BlockStatement)))"},
      {"async x => await x;", "(ExpressionStatement (ArrowFunctionExpression async expr "
                              "[(FormalParameter (BindingIdentifier x))] (AwaitExpression (IdentifierReference x))))"},
      {"async (x);", "(ExpressionStatement (CallExpression (IdentifierReference async) "
                     "[(IdentifierReference x)]))"},
      {"(a, b);", "(ExpressionStatement (SequenceExpression (IdentifierReference a) "
                  "(IdentifierReference b)))"},
      {"(a, a) => 1;", "error: Duplicate parameter name `a` not allowed in this context"},
      {"(a)\n=> 1;", "error: Line terminator not permitted before arrow"},
      {"() => {}\n(1);", "(ExpressionStatement (ArrowFunctionExpression [] (BlockStatement)))"},
  });
}

TEST(Parser, DestructuringAssignment) {
  // Object and array literals on the left of `=` or in a for-of head become patterns: shorthand
  // names become references and `...d` a RestElement. The shorthand initializer `{a = 1}` is legal
  // only there, so as a plain value or call argument it is an error. Parentheses may wrap a plain
  // identifier target but not a pattern, and a rest element followed by a comma is rejected.
  // Duplicate __proto__ is an error in a literal but allowed once the literal becomes a pattern.
  check({
      {"({a, b: [c], ...d} = e);",
       "(ExpressionStatement (AssignmentExpression = (ObjectPattern (Property shorthand "
       "(IdentifierName a) (IdentifierReference a)) (Property (IdentifierName b) (ArrayPattern "
       "(IdentifierReference c))) (RestElement (IdentifierReference d))) (IdentifierReference e)))"},
      {"({a = 1} = b);", "(ExpressionStatement (AssignmentExpression = (ObjectPattern (Property "
                         "shorthand (IdentifierName a) (AssignmentPattern (IdentifierReference a) "
                         "(NumericLiteral 1)))) (IdentifierReference b)))"},
      {"({a = 1});", "error: Invalid shorthand property initializer"},
      {"f({a = 1});", "error: Invalid shorthand property initializer"},
      {"[a, ...b,] = c;", "error: Rest element must be last element"},
      {"([a]) = 1;", "error: Invalid assignment target"},
      {"(a) = 1;", "(ExpressionStatement (AssignmentExpression = (IdentifierReference a) "
                   "(NumericLiteral 1)))"},
      {"a + b = c;", "error: Invalid assignment target"},
      {"for ([a, b] of c);", "(ForOfStatement (ArrayPattern (IdentifierReference a) "
                             "(IdentifierReference b)) (IdentifierReference c) (EmptyStatement))"},
      {"({__proto__: a, __proto__: b});",
       "error: Duplicate __proto__ fields are not allowed in object literals"},
      {"({__proto__: a, __proto__: b} = c);",
       "(ExpressionStatement (AssignmentExpression = (ObjectPattern (Property (IdentifierName "
       "__proto__) (IdentifierReference a)) (Property (IdentifierName __proto__) "
       "(IdentifierReference b))) (IdentifierReference c)))"},
  });
}

TEST(Parser, Statements) {
  // "_" in the dump marks an absent child, such as the three empty clauses of `for (;;)`, the test
  // of `default:` and a catch without a binding. A parenthesized `in` keeps `for ((a in b);;)` an
  // ordinary for loop. The do-while case checks that the statement ends after `while (y)` without
  // a semicolon, since first dumps only that statement. A label is not visible inside an arrow
  // body, so `break x` there is an undefined label.
  check({
      {"if (a) b; else c;", "(IfStatement (IdentifierReference a) (ExpressionStatement "
                            "(IdentifierReference b)) (ExpressionStatement (IdentifierReference c)))"},
      {"for (let i = 0; i < n; i++) {}",
       "(ForStatement (VariableDeclaration let (VariableDeclarator (BindingIdentifier i) "
       "(NumericLiteral 0))) (BinaryExpression < (IdentifierReference i) (IdentifierReference n)) "
       "(UpdateExpression postfix ++ (IdentifierReference i)) (BlockStatement))"},
      {"for (;;) break;", "(ForStatement _ _ _ (BreakStatement))"},
      {"for (var a in b) ;", "(ForInStatement (VariableDeclaration var (VariableDeclarator "
                             "(BindingIdentifier a))) (IdentifierReference b) (EmptyStatement))"},
      {"for ((a in b);;);", "(ForStatement (BinaryExpression in (IdentifierReference a) "
                            "(IdentifierReference b)) _ _ (EmptyStatement))"},
      {"for await (const x of y);", "(ForOfStatement await (VariableDeclaration const "
                                    "(VariableDeclarator (BindingIdentifier x))) (IdentifierReference y) "
                                    "(EmptyStatement))"},
      {"a: while (1) continue a;", "(LabeledStatement a (WhileStatement (NumericLiteral 1) "
                                   "(ContinueStatement a)))"},
      {"switch (a) { case 1: b; default: }",
       "(SwitchStatement (IdentifierReference a) (SwitchCase (NumericLiteral 1) (ExpressionStatement "
       "(IdentifierReference b))) (SwitchCase _))"},
      {"try {} catch {} finally {}", "(TryStatement (BlockStatement) (CatchClause _ (BlockStatement)) "
                                     "(BlockStatement))"},
      {"do x; while (y) z;", "(DoWhileStatement (ExpressionStatement (IdentifierReference x)) "
                             "(IdentifierReference y))"},
      {"using x = f();", "(VariableDeclaration using (VariableDeclarator (BindingIdentifier x) "
                         "(CallExpression (IdentifierReference f) [])))"},
      {"await using x = f();", "(VariableDeclaration await-using (VariableDeclarator "
                               "(BindingIdentifier x) (CallExpression (IdentifierReference f) [])))"},
      {"const a;", "error: Missing initializer in const declaration"},
      {"break;", "error: Illegal break statement"},
      {"a: a: ;", "error: Label `a` has already been declared"},
      {"x: while (1) { (() => { break x; }); }", "error: Use of undefined label `x`"},
      {"return 1;", "error: A 'return' statement can only be used within a function body"},
      {"if (a) let x = 1;", "error: Lexical declaration cannot appear in a single-statement context"},
      {"throw\na;", "error: Illegal newline after throw"},
  });
}

TEST(Parser, AutomaticSemicolons) {
  // A newline before `++` ends the statement, so `a\n++b` yields only `a`, but a newline before
  // `(` does not, so `a\n(b)` is a call. `let` followed by a newline still begins a declaration
  // here.
  check({
      {"a\n++b", "(ExpressionStatement (IdentifierReference a))"},
      {"a\n(b)", "(ExpressionStatement (CallExpression (IdentifierReference a) [(IdentifierReference b)]))"},
      {"a b", "error: Expected `;` but found `b`"},
      {"let \n x = 1", "(VariableDeclaration let (VariableDeclarator (BindingIdentifier x) "
                       "(NumericLiteral 1)))"},
  });
  // CommonJS allows a top-level return, and the newline after `return` ends it, so 1 is not its
  // argument.
  EXPECT_EQ(first("return\n1", SourceKind{Language::JavaScript, false, ModuleKind::CommonJS}),
            "(ReturnStatement)");
  // A .cts file writes imports in module syntax.
  EXPECT_EQ(first("import a = require('a'); export = a;",
                  SourceKind{Language::TypeScript, false, ModuleKind::CommonJS}),
            "(TSImportEqualsDeclaration (BindingIdentifier a) (TSExternalModuleReference (StringLiteral \"a\")))");
  // A definition file under CommonJS still accepts `export declare`, with the type annotation
  // shown after a colon inside the binding.
  EXPECT_EQ(first("export declare const a: number;",
                  SourceKind{Language::TypeScriptDefinition, false, ModuleKind::CommonJS}),
            "(ExportNamedDeclaration (VariableDeclaration declare const (VariableDeclarator "
            "(BindingIdentifier a : (TSKeywordType number)))))");
}

TEST(Parser, Classes) {
  // A static and an instance member may not share a private name, but a get/set pair may. A
  // private name declared in an outer class is visible from a nested class, while one never
  // declared is an error. A newline after `get` still makes a getter here. Decorators appear first
  // in the dump of the class or member they precede.
  check({
      {"class A { static #x; static get #x() {} }", "error: Identifier `#x` has already been declared"},
      {"class A { get #x() {} set #x(v) {} }",
       "(Class (BindingIdentifier A) [(MethodDefinition get (PrivateIdentifier #x) (Function _ [] "
       "(BlockStatement))) (MethodDefinition set (PrivateIdentifier #x) (Function _ [(FormalParameter "
       "(BindingIdentifier v))] (BlockStatement)))])"},
      {"class A { m() { this.#y; } }", "error: Private field `#y` must be declared in an enclosing class"},
      {"class A { #y; m() { class B { f() { #y in this; } } } }",
       "(Class (BindingIdentifier A) [(PropertyDefinition (PrivateIdentifier #y)) (MethodDefinition "
       "method (IdentifierName m) (Function _ [] (BlockStatement (Class (BindingIdentifier B) "
       "[(MethodDefinition method (IdentifierName f) (Function _ [] (BlockStatement "
       "(ExpressionStatement (PrivateInExpression (PrivateIdentifier #y) (ThisExpression))))))]))))])"},
      {"class A { constructor() {} constructor() {} }", "error: Multiple constructor implementations are not allowed"},
      {"class A { constructor() { super(); } }", "error: 'super()' is only allowed in the constructor of a derived class"},
      {"class A { static prototype() {} }", "error: Classes may not have a static property named 'prototype'"},
      {"class A { accessor x = 1; static async *m() {} }",
       "(Class (BindingIdentifier A) [(PropertyDefinition accessor (IdentifierName x) (NumericLiteral 1)) "
       "(MethodDefinition method static (IdentifierName m) (Function async generator _ [] (BlockStatement)))])"},
      {"class A { x = arguments; }", "error: 'arguments' is not allowed in class field initializer or static initialization block"},
      {"@dec class A { @dec() m() {} }",
       "(Class (Decorator (IdentifierReference dec)) (BindingIdentifier A) [(MethodDefinition "
       "(Decorator (CallExpression (IdentifierReference dec) [])) method (IdentifierName m) "
       "(Function _ [] (BlockStatement)))])"},
      {"class A { get\nx() {} }", "(Class (BindingIdentifier A) [(MethodDefinition get (IdentifierName x) "
                                 "(Function _ [] (BlockStatement)))])"},
  });
}

TEST(Parser, Modules) {
  // Import and export names may be string literals, and import attributes follow `with`. Exporting
  // a string name requires `from`, reserved words cannot be exported as local bindings, a name
  // exported twice is rejected, and import inside a block is an error.
  check({
      {"import a, {b as c, 'd' as e} from 'x' with {type: 'json'};",
       "(ImportDeclaration (ImportDefaultSpecifier (BindingIdentifier a)) (ImportSpecifier "
       "(IdentifierName b) (BindingIdentifier c)) (ImportSpecifier (StringLiteral \"d\") "
       "(BindingIdentifier e)) (StringLiteral \"x\") [(ImportAttribute (IdentifierName type) "
       "(StringLiteral \"json\"))])"},
      {"import * as ns from 'x';", "(ImportDeclaration (ImportNamespaceSpecifier (BindingIdentifier ns)) "
                                  "(StringLiteral \"x\"))"},
      {"export {a as default, b};", "(ExportNamedDeclaration [(ExportSpecifier (IdentifierReference a) "
                                    "(IdentifierName default)) (ExportSpecifier (IdentifierReference b) "
                                    "(IdentifierName b))])"},
      {"export * as 'x y' from 'z';", "(ExportAllDeclaration (StringLiteral \"x y\") (StringLiteral \"z\"))"},
      {"export default class {}", "(ExportDefaultDeclaration (Class _ []))"},
      {"export default async function () {}", "(ExportDefaultDeclaration (Function async _ [] (BlockStatement)))"},
      {"export const a = 1; export { a };", "error: Duplicated export `a`"},
      {"export { 'a' };", "error: A string literal cannot be used as an exported binding without `from`"},
      {"export { if };", "error: Unexpected reserved word `if`"},
      {"{ import a from 'x'; }", "error: 'import' and 'export' may only appear at the top level of a module"},
  });
  // In a script even a top-level import gets the same message as a nested one.
  EXPECT_EQ(first("import a from 'x';", js_script),
            "error: 'import' and 'export' may only appear at the top level of a module");
}

TEST(Parser, GoalOfUnambiguousFiles) {
  // ok says whether the parse should finish without errors, and module whether is_module should
  // come out true.
  struct GoalCase {
    std::string_view source;
    bool ok;
    bool module;
  };
  // Module syntax, import.meta and top-level await make the file a module; `with`, await as a
  // name, a legacy octal and an HTML comment make it a script, as does source with neither kind of
  // marker. Mixing import with `with` still reads as a module and reports an error.
  for (const GoalCase& c : {GoalCase{"import a from 'a';", true, true},
                            GoalCase{"var x = import.meta;", true, true},
                            GoalCase{"await x;", true, true},
                            GoalCase{"with (a) b;", true, false},
                            GoalCase{"var await = 1;", true, false},
                            GoalCase{"x = 010;", true, false},
                            GoalCase{"x = 1; <!-- comment\n", true, false},
                            GoalCase{"import a from 'a'; with (a) b;", false, true},
                            GoalCase{"var a = 1;", true, false}}) {
    SCOPED_TRACE(c.source);
    Arena arena;
    ParseResult r = parse(arena, c.source, js_any);
    EXPECT_EQ(r.errors.empty(), c.ok);
    // program is read even when errors were reported, so parse is expected to return a program in
    // every case here.
    EXPECT_EQ(r.program->is_module, c.module);
  }
}

TEST(Parser, StrictMode) {
  // These run under the default module kind, which is strict without any directive.
  check({
      {"x = 010;", "error: Legacy octal literals are not allowed in strict mode"},
      {"x = '\\07';", "error: Octal escape sequences are not allowed in strict mode"},
      {"var let = 1;", "error: `let` is a reserved word in strict mode"},
      {"delete x;", "error: Deleting an identifier is not allowed in strict mode"},
      {"eval = 1;", "error: Cannot assign to `eval` in strict mode"},
  });
  // In a script, duplicate parameters are allowed until the function body says 'use strict'; the
  // directive then applies back to the parameters, the function's own name and an octal escape in
  // an earlier directive. A function with default parameter values cannot contain the directive at
  // all. Words reserved only in strict code are plain names in a sloppy script.
  check({
      {"function f(a, a) {}", "(Function (BindingIdentifier f) [(FormalParameter (BindingIdentifier a)) "
                              "(FormalParameter (BindingIdentifier a))] (BlockStatement))"},
      {"function f(a, a) { 'use strict'; }", "error: Duplicate parameter name `a` not allowed in this context"},
      {"function f(a = 1) { 'use strict'; }",
       "error: Illegal 'use strict' directive in function with non-simple parameter list"},
      {"function f() { '\\07'; 'use strict'; }", "error: Octal escape sequences are not allowed in strict mode"},
      {"function eval() { 'use strict'; }", "error: Cannot assign to `eval` in strict mode"},
      {"'use strict'; with (a) b;", "error: 'with' statements are not allowed in strict mode"},
      {"var yield, let, static;", "(VariableDeclaration var (VariableDeclarator (BindingIdentifier "
                                  "yield)) (VariableDeclarator (BindingIdentifier let)) "
                                  "(VariableDeclarator (BindingIdentifier static)))"},
      {"'use strict'; 1;", "(Directive \"use strict\")"},
  },
        js_script);
}

TEST(Parser, AwaitAndYield) {
  // A newline after yield ends the yield with no argument, leaving `a` as its own statement. yield
  // and await may not appear in the default values of generator and async function parameters, and
  // outside such functions both serve as names in a script.
  check({
      {"function* g() { yield\na; }", "(Function generator (BindingIdentifier g) [] (BlockStatement "
                                     "(ExpressionStatement (YieldExpression)) (ExpressionStatement "
                                     "(IdentifierReference a))))"},
      {"function* g() { yield* a; }", "(Function generator (BindingIdentifier g) [] (BlockStatement "
                                     "(ExpressionStatement (YieldExpression delegate (IdentifierReference a)))))"},
      {"function* g(a = yield) {}", "error: 'yield' is not allowed in generator parameters"},
      {"async function f(a = await 1) {}", "error: 'await' is not allowed in async function parameters"},
      {"var await;", "(VariableDeclaration var (VariableDeclarator (BindingIdentifier await)))"},
      {"function f() { var yield; }", "(Function (BindingIdentifier f) [] (BlockStatement "
                                      "(VariableDeclaration var (VariableDeclarator (BindingIdentifier yield)))))"},
  },
        js_script);
  // In a module await is reserved as a name but allowed as a top-level expression.
  check({{"var await;", "error: 'await' cannot be used as an identifier here"},
         {"await 1;", "(ExpressionStatement (AwaitExpression (NumericLiteral 1)))"}});
}

TEST(Parser, CommentsAreCollected) {
  Arena arena;
  // Three comments: a line comment after `a;`, a block comment spanning a newline, and a block
  // comment between `b` and `;`.
  ParseResult r = parse(arena, "a; // one\n/* two\n */ b /* three */;", js_module);
  ASSERT_TRUE(r.errors.empty());
  ASSERT_EQ(r.program->comments.size, 3u);
  const Comment& one = r.program->comments[0];
  EXPECT_EQ(one.kind, CommentKind::Line);
  // The two flags record whether a line break separates the comment from what comes before or
  // after it; "// one" follows `a;` on the same line, and its line ends right after it.
  EXPECT_FALSE(one.preceded_by_newline);
  EXPECT_TRUE(one.followed_by_newline);
  const Comment& two = r.program->comments[1];
  EXPECT_EQ(two.kind, CommentKind::Block);
  EXPECT_TRUE(two.preceded_by_newline);
  EXPECT_FALSE(two.followed_by_newline);
  // The span is half-open: substr from start with length end - start yields the whole comment,
  // delimiters included.
  EXPECT_EQ(std::string_view("a; // one\n/* two\n */ b /* three */;").substr(two.span.start, two.span.end - two.span.start),
            "/* two\n */");
  EXPECT_FALSE(r.program->comments[2].preceded_by_newline);
}

TEST(Parser, HashbangAndHtmlComments) {
  Arena arena;
  ParseResult r = parse(arena, "#!/usr/bin/env node\nx;", js_module);
  ASSERT_TRUE(r.errors.empty());
  // The hashbang is stored without its "#!" and without the line break.
  EXPECT_EQ(r.program->hashbang, "/usr/bin/env node");
  // In a script "<!--" starts a comment running to the end of the line, and "-->" at the start of
  // a line does the same.
  check({{"x = 1 <!-- y\n;", "(ExpressionStatement (AssignmentExpression = (IdentifierReference x) "
                             "(NumericLiteral 1)))"},
         {"x\n--> comment\n;", "(ExpressionStatement (IdentifierReference x))"}},
        js_script);
}

// A file without module syntax is read as a script; "<!--" and "-->" are comments there only
// where the lexer meets them in code ("-->" first on a line), not inside comments, strings,
// templates or regexps.
TEST(Parser, HtmlCommentsInFilesOfEitherGoal) {
  // Under Unambiguous these HTML comments push the file to the script goal. The expected trees for
  // the last three cases come from first() on script sources, so both sides go through the same
  // parser; `a --> b` must match `a-- > b`.
  check({{"x\n--> comment\n;", "(ExpressionStatement (IdentifierReference x))"},
         {"x\n/* a\n */ --> comment\n;", "(ExpressionStatement (IdentifierReference x))"},
         {"x = 1 <!-- y\n;", "(ExpressionStatement (AssignmentExpression = (IdentifierReference x) "
                             "(NumericLiteral 1)))"},
         {"a --> b;", first("a-- > b;", js_script)},
         {"s = '<!-- -->'; // -->\n", first("s = '<!-- -->';", js_script)},
         {"r = /<!--/; t = `\n-->`;", first("r = /<!--/; t = `\n-->`;", js_script)}},
        js_any);

  // Text that only looks like such a comment does not make the file parse a second time; a
  // file parsed again gives the first tree's memory back.
  std::string body;
  // 20000 lines give a tree large enough that a second parse clearly exceeds the 1.5 factor used
  // below.
  for (int i = 0; i < 20000; ++i) body += "var a = [1, 2, 3], b = 'x';\n";
  struct Memory {
    // taken holds the arena's bytes_taken and kept its bytes_reserved after one parse.
    std::size_t taken, kept;
  };
  auto memory = [](const std::string& source, SourceKind kind) {
    Arena arena;
    ParseResult r = parse(arena, source, kind);
    EXPECT_TRUE(r.errors.empty());
    // Every source measured here must end up as a script, whichever kind it is parsed as.
    EXPECT_FALSE(r.program->is_module);
    return Memory{arena.bytes_taken(), arena.bytes_reserved()};
  };
  // once is the reserved size after a single plain script parse, the yardstick for both checks.
  std::size_t once = memory(body, js_script).kept;
  // Markers hidden in a block comment, a string and a trailing line comment must not push bytes
  // taken past 1.5 times once.
  EXPECT_LT(memory("/* --> */ s = '<!--';\n" + body + "// -->\n", js_any).taken, once * 3 / 2);
  Memory twice = memory("x = 1 <!-- y\n" + body, js_any);
  // A real HTML comment on the first line costs more than 1.5 times once in bytes taken, since the
  // body is parsed twice, but reserved memory must stay under that bound.
  EXPECT_GT(twice.taken, once * 3 / 2);
  EXPECT_LT(twice.kept, once * 3 / 2);
}

TEST(Parser, DeepNestingGivesADiagnostic) {
  // Each bracket string is split into an opener, everything but its last character, and a closer,
  // its last character: "{a:}" gives "{a:" and "}", with a 1 as the innermost value. "{}" gets no
  // "x = " prefix, so it nests blocks rather than object literals.
  for (std::string_view open_close : {"()", "[]", "{a:}", "{}"}) {
    std::string src = open_close == "{}" ? "" : "x = ";
    std::string_view open = open_close.substr(0, open_close.size() - 1);
    for (int i = 0; i < 100000; ++i) src += open;
    if (open_close == "{a:}") src += "1";
    for (int i = 0; i < 100000; ++i) src += open_close.back();
    SCOPED_TRACE(open_close);
    EXPECT_EQ(first(src), "error: Too much nesting");
  }
  std::string arrows;
  // Each "a => " is a concise arrow whose body is the next arrow, 100000 deep before the final 1.
  for (int i = 0; i < 100000; ++i) arrows += "a => ";
  EXPECT_EQ(first(arrows + "1"), "error: Too much nesting");
  std::string templates;
  // Unclosed template substitutions; the nesting limit must be reported before the missing
  // closings are.
  for (int i = 0; i < 100000; ++i) templates += "`${";
  EXPECT_EQ(first(templates), "error: Too much nesting");
  std::string functions;
  for (int i = 0; i < 100000; ++i) functions += "function f() {";
  EXPECT_EQ(first(functions), "error: Too much nesting");
  std::string classes = "x = ";
  // 30000 repetitions still reach the limit, since each opens a class body, a method body and a
  // return expression.
  for (int i = 0; i < 30000; ++i) classes += "class { m() { return ";
  EXPECT_EQ(first(classes), "error: Too much nesting");
  // 100000 prefix `!` operators nest unary expressions.
  std::string unary(100000, '!');
  EXPECT_EQ(first(unary + "a"), "error: Too much nesting");
  // Moderate nesting is fine.
  std::string ok = "x = " + std::string(500, '(') + "1" + std::string(500, ')');
  EXPECT_EQ(first(ok).substr(0, 20), "(ExpressionStatement");
}

}  // namespace
}  // namespace zoruze::js
