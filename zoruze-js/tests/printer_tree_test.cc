// The printer on trees built by hand, the shapes a transform can make that no parse gives:
// parentheses from precedence only, literals printed from their values, pure flags set on
// new calls, TypeScript and JSX nodes refused.
#include <gtest/gtest.h>

#include <pthread.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "arena.h"
#include "ast.h"
#include "printer.h"

namespace zoruze::js {
namespace {

// A tiny tree builder: every node has an empty span, every literal an empty raw unless given.
struct B {
  // Every node and list the builder makes comes from this arena through make_node and make_list,
  // so a test builds all its cases on one B and prints them while that B is still alive.
  Arena arena;

  template <typename T>
  T* mk() {
    return make_node<T>(arena, Span{});
  }
  template <typename T>
  NodeList<T> list(std::initializer_list<T> items) {
    // The span points into the initializer list's own storage, which lives only until the full
    // expression that called list ends.
    return make_list(arena, std::span<const T>(items.begin(), items.size()));
  }
  IdentifierReference* id(std::string_view name) {
    auto* n = mk<IdentifierReference>();
    n->name = name;
    return n;
  }
  BindingIdentifier* bind(std::string_view name) {
    auto* n = mk<BindingIdentifier>();
    n->name = name;
    return n;
  }
  // An empty raw makes the printer write the number from value instead. The cases with "" below
  // show this: "0 .x" comes from the default value 0, and "2.5.x" from 2.5.
  NumericLiteral* num(std::string_view raw, double value = 0) {
    auto* n = mk<NumericLiteral>();
    n->raw = raw;
    n->value = value;
    return n;
  }
  StringLiteral* str(std::string_view value) {
    auto* n = mk<StringLiteral>();
    n->value = value;
    return n;
  }
  BinaryExpression* bin(BinaryOp op, Node* l, Node* r) {
    auto* n = mk<BinaryExpression>();
    n->op = op;
    n->left = l;
    n->right = r;
    return n;
  }
  LogicalExpression* logic(LogicalOp op, Node* l, Node* r) {
    auto* n = mk<LogicalExpression>();
    n->op = op;
    n->left = l;
    n->right = r;
    return n;
  }
  UnaryExpression* unary(UnaryOp op, Node* arg) {
    auto* n = mk<UnaryExpression>();
    n->op = op;
    n->argument = arg;
    return n;
  }
  UpdateExpression* update(UpdateOp op, bool prefix, Node* arg) {
    auto* n = mk<UpdateExpression>();
    n->op = op;
    n->prefix = prefix;
    n->argument = arg;
    return n;
  }
  AssignmentExpression* assign(Node* l, Node* r) {
    auto* n = mk<AssignmentExpression>();
    n->op = AssignOp::Assign;
    n->left = l;
    n->right = r;
    return n;
  }
  SequenceExpression* seq(std::initializer_list<Node*> items) {
    auto* n = mk<SequenceExpression>();
    n->expressions = list(items);
    return n;
  }
  // With pure set, the printer writes the annotation comment before the call, as
  // PureAnnotationsFromTheFlag checks.
  CallExpression* call(Node* callee, std::initializer_list<Node*> args = {}, bool pure = false) {
    auto* n = mk<CallExpression>();
    n->callee = callee;
    n->arguments = list(args);
    n->pure = pure;
    return n;
  }
  // has_args false prints a bare `new A` with no argument list. The precedence cases show that
  // this form needs parentheses once it is followed by `.b` or `()`.
  NewExpression* nw(Node* callee, std::initializer_list<Node*> args = {}, bool has_args = true,
                    bool pure = false) {
    auto* n = mk<NewExpression>();
    n->callee = callee;
    n->arguments = list(args);
    n->has_arguments = has_args;
    n->pure = pure;
    return n;
  }
  // optional true prints `?.` in place of `.`. The chain node from chain() marks where the
  // optional part ends.
  StaticMemberExpression* dot(Node* object, std::string_view name, bool optional = false) {
    auto* n = mk<StaticMemberExpression>();
    n->object = object;
    n->property = mk<IdentifierName>();
    n->property->name = name;
    n->optional = optional;
    return n;
  }
  ComputedMemberExpression* index(Node* object, Node* key) {
    auto* n = mk<ComputedMemberExpression>();
    n->object = object;
    n->expression = key;
    return n;
  }
  ChainExpression* chain(Node* e) {
    auto* n = mk<ChainExpression>();
    n->expression = e;
    return n;
  }
  Node* await(Node* arg) {
    auto* n = mk<AwaitExpression>();
    n->argument = arg;
    return n;
  }
  Node* yield(Node* arg) {
    auto* n = mk<YieldExpression>();
    n->argument = arg;
    return n;
  }
  Node* regex(std::string_view pattern) {
    auto* n = mk<RegExpLiteral>();
    n->pattern = pattern;
    return n;
  }
  BlockStatement* block(std::initializer_list<Node*> body = {}) {
    auto* n = mk<BlockStatement>();
    n->body = list(body);
    return n;
  }
  // The function has no id and no parameters and an empty block, so it prints as `function() {}`.
  Function* fn() {
    auto* n = mk<Function>();
    n->type = FunctionType::Expression;
    n->body = block();
    return n;
  }
  ObjectExpression* object() { return mk<ObjectExpression>(); }
  // With expression set and no parameters, the arrow prints as `() => body` with no braces around
  // the body.
  ArrowFunctionExpression* arrow(Node* body) {
    auto* n = mk<ArrowFunctionExpression>();
    n->expression = true;
    n->body = body;
    return n;
  }
  ExpressionStatement* stmt(Node* e) {
    auto* n = mk<ExpressionStatement>();
    n->expression = e;
    return n;
  }
  IfStatement* if_(Node* test, Node* cons, Node* alt = nullptr) {
    auto* n = mk<IfStatement>();
    n->test = test;
    n->consequent = cons;
    n->alternate = alt;
    return n;
  }
  Program* program(std::initializer_list<Node*> body) {
    auto* p = mk<Program>();
    p->body = list(body);
    return p;
  }
};

struct Printed {
  std::string readable, minified;
};

// The first string uses readable options and the second minified ones. The tests expect the
// readable text to end in a line feed and the minified text to have none.
Printed print_both(const Program& p) {
  return {print(p, "", PrintOptions{false}), print(p, "", PrintOptions{true})};
}

TEST(PrinterTree, ParenthesesFromPrecedence) {
  B b;
  struct Case {
    Node* expr;
    std::string_view readable, minified;
  };
  using BO = BinaryOp;
  Case cases[] = {
      {b.bin(BO::Mul, b.bin(BO::Add, b.id("a"), b.id("b")), b.id("c")), "(a + b) * c;", "(a+b)*c;"},
      {b.bin(BO::Sub, b.id("a"), b.bin(BO::Sub, b.id("b"), b.id("c"))), "a - (b - c);", "a-(b-c);"},
      {b.bin(BO::Sub, b.bin(BO::Sub, b.id("a"), b.id("b")), b.id("c")), "a - b - c;", "a-b-c;"},
      {b.bin(BO::Exp, b.unary(UnaryOp::Minus, b.id("x")), b.id("y")), "(-x) ** y;", "(-x)**y;"},
      {b.bin(BO::Exp, b.bin(BO::Exp, b.id("a"), b.id("b")), b.id("c")), "(a ** b) ** c;", "(a**b)**c;"},
      {b.bin(BO::Exp, b.id("a"), b.bin(BO::Exp, b.id("b"), b.id("c"))), "a ** b ** c;", "a**b**c;"},
      {b.bin(BO::Exp, b.await(b.id("x")), b.id("y")), "(await x) ** y;", "(await x)**y;"},
      {b.logic(LogicalOp::Coalesce, b.logic(LogicalOp::Or, b.id("a"), b.id("b")), b.id("c")),
       "(a || b) ?? c;", "(a||b)??c;"},
      {b.logic(LogicalOp::And, b.logic(LogicalOp::Coalesce, b.id("a"), b.id("b")), b.id("c")),
       "(a ?? b) && c;", "(a??b)&&c;"},
      {b.logic(LogicalOp::Coalesce, b.id("a"), b.logic(LogicalOp::And, b.id("b"), b.id("c"))),
       "a ?? (b && c);", "a?\?(b&&c);"},
      {b.assign(b.id("a"), b.seq({b.id("b"), b.id("c")})), "a = (b, c);", "a=(b,c);"},
      {b.call(b.id("f"), {b.seq({b.id("a"), b.id("b")}), b.id("c")}), "f((a, b), c);", "f((a,b),c);"},
      {b.nw(b.call(b.id("a"))), "new (a())();", "new(a())();"},
      {b.nw(b.dot(b.call(b.id("a")), "b"), {}, false), "new (a()).b;", "new(a()).b;"},
      {b.dot(b.nw(b.id("A"), {}, false), "b"), "(new A).b;", "(new A).b;"},
      {b.call(b.nw(b.id("A"), {}, false)), "(new A)();", "(new A)();"},
      {b.dot(b.await(b.id("x")), "y"), "(await x).y;", "(await x).y;"},
      {b.bin(BO::Add, b.yield(b.id("x")), b.num("1")), "(yield x) + 1;", "(yield x)+1;"},
      {b.dot(b.arrow(b.id("x")), "call"), "(() => x).call;", "(()=>x).call;"},
  };
  // Each case gets its own one-statement Program on the shared builder, and its printed form is
  // compared in both modes.
  for (const Case& c : cases) {
    Program* p = b.program({b.stmt(c.expr)});
    Printed out = print_both(*p);
    SCOPED_TRACE(c.readable);
    EXPECT_EQ(out.readable, std::string(c.readable) + "\n");
    EXPECT_EQ(out.minified, c.minified);
  }
}

TEST(PrinterTree, TokensThatMustNotGlue) {
  B b;
  struct Case {
    Node* expr;
    std::string_view minified;
  };
  using BO = BinaryOp;
  // In minified output the printer keeps one space wherever two tokens would otherwise fuse. `-
  // -x` would become a decrement, `a/ /x/` would open a `//` comment, and `1.toString` would read
  // the dot as a decimal point. A raw such as "1." already has its point, so a second dot is
  // enough. Negative values come from value alone, so they are wrapped as a `**` base or as a
  // member object. 1.0 / 0.0 is positive infinity.
  Case cases[] = {
      {b.unary(UnaryOp::Minus, b.unary(UnaryOp::Minus, b.id("x"))), "- -x;"},
      {b.unary(UnaryOp::Plus, b.unary(UnaryOp::Plus, b.id("x"))), "+ +x;"},
      {b.unary(UnaryOp::Plus, b.update(UpdateOp::Increment, true, b.id("x"))), "+ ++x;"},
      {b.bin(BO::Sub, b.id("a"), b.update(UpdateOp::Decrement, true, b.id("b"))), "a- --b;"},
      {b.bin(BO::Add, b.update(UpdateOp::Increment, false, b.id("a")), b.id("b")), "a++ +b;"},
      {b.bin(BO::Greater, b.update(UpdateOp::Decrement, false, b.id("a")), b.id("b")), "a-- >b;"},
      {b.bin(BO::Less, b.id("a"),
             b.unary(UnaryOp::Not, b.update(UpdateOp::Decrement, true, b.id("b")))),
       "a<! --b;"},
      {b.bin(BO::Div, b.id("a"), b.regex("x")), "a/ /x/;"},
      {b.bin(BO::Div, b.regex("x"), b.id("a")), "/x/ /a;"},
      {b.bin(BO::In, b.regex("x"), b.id("a")), "/x/ in a;"},
      {b.unary(UnaryOp::Typeof, b.id("x")), "typeof x;"},
      {b.unary(UnaryOp::Void, b.num("0")), "void 0;"},
      {b.bin(BO::In, b.num("1"), b.id("o")), "1 in o;"},
      {b.dot(b.num("1"), "toString"), "1 .toString;"},
      {b.dot(b.num("1."), "toString"), "1..toString;"},
      {b.dot(b.num("1.0"), "x"), "1.0.x;"},
      {b.dot(b.num("0x1"), "x"), "0x1.x;"},
      {b.dot(b.num(""), "x"), "0 .x;"},
      {b.dot(b.num("", 2.5), "x"), "2.5.x;"},
      {b.bin(BO::Sub, b.id("a"), b.num("", -1)), "a- -1;"},
      {b.bin(BO::Exp, b.num("", -2), b.num("", 2)), "(-2)**2;"},
      {b.dot(b.num("", -1), "x"), "(-1).x;"},
      {b.num("", 1.0 / 0.0), "Infinity;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minified);
    Program* p = b.program({b.stmt(c.expr)});
    // Only the minified form is checked, since that is the only mode where a missing space changes
    // the tokens.
    EXPECT_EQ(print(*p, "", PrintOptions{true}), c.minified);
  }
}

TEST(PrinterTree, StatementStarts) {
  B b;
  // These lines hand-build the shorthand pattern `{ a }` as an assignment target. At the start of
  // a statement, an unwrapped brace would open a block.
  auto* obj_pattern = b.mk<ObjectPattern>();
  auto* prop = b.mk<Property>();
  prop->key = b.mk<IdentifierName>();
  as<IdentifierName>(prop->key)->name = "a";
  prop->value = b.id("a");
  prop->shorthand = true;
  obj_pattern->properties = b.list<Node*>({prop});
  // `let[0]` at the start of a statement would begin a `let` declaration with an array pattern, so
  // the printer must write `(let)[0]`.
  auto* let_index = b.index(b.id("let"), b.num("0"));
  // A bare string statement at the top of a program would read as a directive, so it is printed in
  // parentheses.
  auto* directive_like = b.str("use strict");
  auto* pure_fn_call = b.call(b.fn(), {}, true);
  struct Case {
    Node* stmt;
    std::string_view readable;
  };
  // A statement that starts with `{` or `function` would parse as a block or a declaration. The
  // printer wraps only the leading part, as `({}).x` and `(function() {}), a` show, and the pure
  // comment goes outside the parentheses. An arrow body that is an object literal is wrapped for
  // the same reason.
  Case cases[] = {
      {b.stmt(b.object()), "({});"},
      {b.stmt(b.dot(b.object(), "x")), "({}).x;"},
      {b.stmt(b.call(b.fn())), "(function() {})();"},
      {b.stmt(pure_fn_call), "/* @__PURE__ */ (function() {})();"},
      {b.stmt(b.seq({b.fn(), b.id("a")})), "(function() {}), a;"},
      {b.stmt(let_index), "(let)[0];"},
      {b.stmt(directive_like), "(\"use strict\");"},
      {b.stmt(b.assign(obj_pattern, b.id("x"))), "({ a } = x);"},
      {b.stmt(b.arrow(b.object())), "() => ({});"},
      {b.stmt(b.arrow(b.dot(b.object(), "x"))), "() => ({}).x;"},
      {b.stmt(b.arrow(b.fn())), "() => function() {};"},
      // An `if` without `else` inside one with `else`: braces keep the `else` in place.
      {b.if_(b.id("a"), b.if_(b.id("b"), b.stmt(b.id("c"))), b.stmt(b.id("d"))),
       "if (a) {\n\tif (b) c;\n} else d;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readable);
    Program* p = b.program({c.stmt});
    EXPECT_EQ(print(*p, "", PrintOptions{false}), std::string(c.readable) + "\n");
  }
}

TEST(PrinterTree, OptionalChainBoundaries) {
  B b;
  // The lambda builds a fresh chain on each call, so no two cases share nodes.
  auto chain_ab = [&] { return b.chain(b.dot(b.id("a"), "b", true)); };
  struct Case {
    Node* expr;
    std::string_view minified;
  };
  // The ChainExpression ends the optional short-circuit. A member access, call or `new` applied to
  // it from outside needs parentheses, or it would join the chain. Parts inside the chain node
  // print without them.
  Case cases[] = {
      {chain_ab(), "a?.b;"},
      {b.dot(chain_ab(), "c"), "(a?.b).c;"},
      {b.call(chain_ab()), "(a?.b)();"},
      {b.nw(chain_ab()), "new(a?.b)();"},
      {b.chain(b.call(b.dot(b.id("a"), "b", true))), "a?.b();"},
      {b.chain(b.dot(b.call(b.dot(b.id("a"), "b", true)), "c")), "a?.b().c;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minified);
    Program* p = b.program({b.stmt(c.expr)});
    EXPECT_EQ(print(*p, "", PrintOptions{true}), c.minified);
  }
}

TEST(PrinterTree, PureAnnotationsFromTheFlag) {
  B b;
  struct Case {
    Node* expr;
    std::string_view readable, minified;
  };
  Case cases[] = {
      {b.call(b.id("f"), {}, true), "/* @__PURE__ */ f();", "/* @__PURE__ */f();"},
      {b.nw(b.id("A"), {}, true, true), "/* @__PURE__ */ new A();", "/* @__PURE__ */new A();"},
      {b.assign(b.id("x"), b.call(b.dot(b.id("a"), "b"), {b.id("c")}, true)),
       "x = /* @__PURE__ */ a.b(c);", "x=/* @__PURE__ */a.b(c);"},
      // A pure inner call at the start of an outer call keeps its own annotation.
      {b.call(b.dot(b.call(b.id("f"), {}, true), "g")), "(/* @__PURE__ */ f()).g();",
       "(/* @__PURE__ */f()).g();"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readable);
    Program* p = b.program({b.stmt(c.expr)});
    Printed out = print_both(*p);
    EXPECT_EQ(out.readable, std::string(c.readable) + "\n");
    EXPECT_EQ(out.minified, c.minified);
  }
}

// No tree is built here. append_string_literal is called directly on each value, and only the
// quoted text it appends is compared.
TEST(PrinterTree, StringsFromTheirValue) {
  struct Case {
    std::string value;
    std::string_view printed;
  };
  Case cases[] = {
      {"plain", R"("plain")"},
      {"it's", R"("it's")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {"\b\f\v", R"("\b\f\v")"},
      {std::string("\0", 1), R"("\0")"},
      {std::string("\0" "1", 2), R"("\x001")"},
      {"\x01\x1f\x7f", R"("\x01\x1F\x7F")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"\xED\xA0\xBD", R"("\uD83D")"},                  // a lone high surrogate
      {"\xED\xB8\x80x", R"("\uDE00x")"},                // a lone low surrogate
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},     // a pair stays as it is
      {"日本語", "\"日本語\""},
      {"\xC2\x85", R"("\x85")"},
      {"</script>", R"("<\/script>")"},
      {"</SCRIPT", R"("<\/SCRIPT")"},
      {"</scrip", R"("</scrip")"},
      {"<div>", R"("<div>")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    std::string out;
    append_string_literal(out, c.value);
    EXPECT_EQ(out, c.printed);
  }
}

TEST(PrinterTree, RefusesTypeScriptAndJsx) {
  B b;
  // The TypeScript `as` node is built empty apart from its operand. Being of a refused kind is
  // enough for the printer to stop.
  auto* as_expr = b.mk<TSAsExpression>();
  as_expr->expression = b.id("x");
  auto* jsx = b.mk<JSXFragment>();
  auto* typed = b.mk<VariableDeclaration>();
  auto* decl = b.mk<VariableDeclarator>();
  decl->id = b.bind("v");
  // A type annotation on the binding is what makes the printer refuse the declaration, and the
  // error names BindingIdentifier rather than the annotation's own kind.
  as<BindingIdentifier>(decl->id)->type_annotation = b.mk<TSKeywordType>();
  typed->declarations = b.list({decl});
  auto* iface = b.mk<TSInterfaceDeclaration>();
  struct Case {
    Node* stmt;
    std::string_view error_start;
  };
  Case cases[] = {
      {b.stmt(b.assign(b.id("y"), as_expr)), "cannot print TSAsExpression"},
      {b.stmt(jsx), "cannot print JSXFragment"},
      {typed, "cannot print BindingIdentifier"},
      {iface, "cannot print TSInterfaceDeclaration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error_start);
    // A valid statement comes first, so the test also checks that print leaves nothing behind on
    // failure: it returns an empty string, not the output written up to the error.
    Program* p = b.program({b.stmt(b.id("ok")), c.stmt});
    std::string out, error;
    EXPECT_FALSE(print_checked(*p, "", PrintOptions{}, out, error));
    // rfind with position 0 tests for a prefix, since the error text may go on after the node's
    // kind.
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
    EXPECT_EQ(print(*p, "", PrintOptions{}), "");
  }
}

// Generated code holds very long operator chains; they must neither crash nor be refused.
TEST(PrinterTree, LongOperatorChainsInALoop) {
  B b;
  Node* e = b.str("s");
  // The chains nest to the left, 100000 levels deep, first of `+` and then of `||` on top.
  for (int i = 0; i < 100000; ++i) e = b.bin(BinaryOp::Add, e, b.id("x"));
  for (int i = 0; i < 100000; ++i) e = b.logic(LogicalOp::Or, e, b.id("y"));
  Program* p = b.program({b.stmt(e)});
  std::string out, error;
  ASSERT_TRUE(print_checked(*p, "", PrintOptions{true}, out, error)) << error;
  // Left-nested chains of operators that group left need no parentheses. That is why the whole
  // output must hold no `(`.
  EXPECT_EQ(out.substr(0, 9), R"("s"+x+x+x)");
  // The quoted "s" takes 3 characters and each `+x` takes 2, so offset 3 + 2 * 99999 is the start
  // of the last `+x`. The `||y` parts follow it.
  EXPECT_EQ(out.substr(3 + 2 * 99999, 9), "+x||y||y|");
  // The expected length is 3 for the string, 2 per `+x`, 3 per `||y`, and 1 for the `;`, which
  // makes 500004.
  EXPECT_EQ(out.size(), 3 + 100000 * 2 + 100000 * 3 + 1);
  EXPECT_EQ(out.find('('), std::string::npos);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZORUZE_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZORUZE_TEST_SANITIZED 1
#endif
#endif
#ifdef ZORUZE_TEST_SANITIZED
// Under a sanitizer the worker gets 64 MiB, because sanitizers enlarge every stack frame and the 1
// MiB check applies only to uninstrumented builds.
constexpr std::size_t worker_stack = std::size_t{64} << 20;  // sanitizers enlarge every frame
#else
constexpr std::size_t worker_stack = std::size_t{1} << 20;
#endif

// The job is shared between the test thread and the worker. The worker writes ok and error, and
// the test reads them only after pthread_join.
struct DeepPrint {
  const Program* program = nullptr;
  bool ok = false;
  std::string error;
};

// This is the thread entry point. It prints in readable mode, throws the output away, and returns
// nothing through the thread result.
void* print_on_small_stack(void* arg) {
  auto* job = static_cast<DeepPrint*>(arg);
  std::string out;
  job->ok = print_checked(*job->program, "", PrintOptions{false}, out, job->error);
  return nullptr;
}

// Member chains recurse; past the depth limit the tree is refused, and up to it the printer
// fits in a 1 MiB thread stack (Release build).
TEST(PrinterTree, DeepMemberChains) {
  // 2990 lies just under the depth at which the test expects refusal, and 100000 lies far past it.
  // The expectation below splits the two cases at 3000.
  for (int depth : {2990, 100000}) {
    SCOPED_TRACE(depth);
    B b;
    Node* e = b.id("a");
    for (int i = 0; i < depth; ++i) e = b.dot(e, "b");
    Program* p = b.program({b.stmt(e)});
    DeepPrint job;
    job.program = p;
    // The stack size is set on the attributes before pthread_create, so the print runs on a stack
    // of exactly worker_stack bytes.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, worker_stack);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, print_on_small_stack, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // A crash from stack overflow would end the whole test binary. A refusal shows up as ok false
    // with a "nested too deeply" error.
    EXPECT_EQ(job.ok, depth < 3000) << job.error;
    if (!job.ok) {
      EXPECT_NE(job.error.find("nested too deeply"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace zoruze::js
