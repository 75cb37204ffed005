// Small constructors for the nodes that transforms create (empty spans, values printed from
// their fields since raw texts are empty).
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "arena.h"
#include "ast.h"

namespace zoruze::js {

// Builds syntax-tree nodes with empty spans in the arena it is given, so every node and list it
// returns lives exactly as long as that arena.
class NodeBuilder {
 public:
  explicit NodeBuilder(Arena& arena) : a(arena) {}

  // Every helper below allocates through this, so each node it makes has Span{} and a position of
  // zero to zero.
  template <typename T>
  T* make() { return make_node<T>(a, Span{}); }

  IdentifierReference* ref(std::string_view name) {
    auto* n = make<IdentifierReference>();
    n->name = name;
    return n;
  }
  BindingIdentifier* binding(std::string_view name) {
    auto* n = make<BindingIdentifier>();
    n->name = name;
    n->type_annotation = nullptr;
    return n;
  }
  IdentifierName* name(std::string_view text) {
    auto* n = make<IdentifierName>();
    n->name = text;
    return n;
  }
  StringLiteral* str(std::string_view value) {
    auto* n = make<StringLiteral>();
    n->value = value;
    return n;
  }
  NumericLiteral* num(double value) {
    auto* n = make<NumericLiteral>();
    n->value = value;
    return n;
  }
  // The property becomes a new IdentifierName node made from the text, not an IdentifierReference,
  // so it is not treated as a variable use.
  StaticMemberExpression* member(Node* object, std::string_view property) {
    auto* n = make<StaticMemberExpression>();
    n->object = object;
    n->property = name(property);
    return n;
  }
  ComputedMemberExpression* index(Node* object, Node* key) {
    auto* n = make<ComputedMemberExpression>();
    n->object = object;
    n->expression = key;
    return n;
  }
  AssignmentExpression* assign(Node* left, Node* right) {
    auto* n = make<AssignmentExpression>();
    n->op = AssignOp::Assign;
    n->left = left;
    n->right = right;
    return n;
  }
  LogicalExpression* logical(LogicalOp op, Node* left, Node* right) {
    auto* n = make<LogicalExpression>();
    n->op = op;
    n->left = left;
    n->right = right;
    return n;
  }
  ExpressionStatement* stmt(Node* expression) {
    auto* n = make<ExpressionStatement>();
    n->expression = expression;
    return n;
  }
  // Builds one declarator whose id is a new BindingIdentifier and wraps it in a declaration of the
  // given kind; for example, var(kind, "x", init) gives a declaration with the single declarator x
  // = init.
  VariableDeclaration* var(VariableKind kind, std::string_view id, Node* init) {
    auto* d = make<VariableDeclarator>();
    d->id = binding(id);
    d->init = init;
    auto* n = make<VariableDeclaration>();
    n->kind_of = kind;
    n->declarations = list<VariableDeclarator*>({d});
    return n;
  }
  ObjectExpression* object() {
    auto* n = make<ObjectExpression>();
    return n;
  }
  // type_arguments is set to null, so the built call never carries TypeScript type arguments.
  CallExpression* call(Node* callee, std::vector<Node*> args) {
    auto* n = make<CallExpression>();
    n->callee = callee;
    n->type_arguments = nullptr;
    n->arguments = make_list(a, args);
    return n;
  }
  FormalParameter* param(std::string_view id) {
    auto* p = make<FormalParameter>();
    p->pattern = binding(id);
    return p;
  }

  // Turns a braced list into an arena NodeList through a span over the initializer list; var uses
  // it for its single declarator.
  template <typename T>
  NodeList<T> list(std::initializer_list<T> items) {
    return make_list(a, std::span<const T>(items.begin(), items.size()));
  }

  // Held by reference, so the arena must outlive the builder.
  Arena& a;
};

}  // namespace zoruze::js
