// A generic traversal of the syntax tree: `for_each_child(node, f)` calls `f(Node*& slot)` for
// every non-null child of `node`, in source order. The slot is the child pointer itself, so a
// pass may replace a child by assigning to it (the replacement must be a node that may stand
// in that position; typed fields keep their static type).
//
// The switch has no default: a node kind added to ast.def without a case here is named by
// -Wswitch.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "ast.h"

namespace zoruze::js {

namespace visit_detail {

// Copies the typed field into a plain Node* so one callable taking Node*& serves every field type.
// It then writes the result back with static_cast, which checks nothing, so f must leave a node
// whose real type is T (or nullptr).
template <typename T, typename F>
inline void slot(T*& p, F& f) {
  // Absent optional children are stored as null and never reach f. If f sets the slot to nullptr,
  // the field becomes null and later walks skip it.
  if (!p) return;
  Node* n = p;
  // f is taken by reference, so a stateful callable keeps one state across every child of every
  // node instead of being copied per call.
  f(n);
  p = static_cast<T*>(n);
}

// Iterates by reference so each element can be replaced in place. The list's size is fixed here,
// so f can replace entries but cannot insert or remove any.
template <typename T, typename F>
inline void list(NodeList<T*>& items, F& f) {
  // A null entry in a list is skipped like a null field, so f never sees it and the entry stays
  // null.
  for (T*& p : items) slot(p, f);
}

}  // namespace visit_detail

namespace visit_detail {
// Both tables are defined and filled in visit.cc.
extern const std::array<bool, 256> type_node_kinds;
extern const std::array<bool, 256> childless_kinds;
}  // namespace visit_detail

// True for the kinds that never have a child: literals, names that are not references,
// `this`, `super`, keyword types, JSX text. A pass that does nothing with such a node itself
// may skip calling into it (IdentifierReference and JSXIdentifier are not among them).
inline bool is_childless(NodeKind kind) {
  // The uint8_t cast keeps the index within 0..255, so the read never leaves the table. This
  // covers every kind only while NodeKind has at most 256 values; a larger value would alias a
  // smaller one.
  return visit_detail::childless_kinds[static_cast<std::uint8_t>(kind)];
}

// True for the kinds that only occur in type positions (TS type nodes, signatures, heritage
// and type parameter lists). A table lookup: every pass asks it of every node.
inline bool is_type_node(NodeKind kind) {
  // Same lookup as is_childless, over the type-kind table.
  return visit_detail::type_node_kinds[static_cast<std::uint8_t>(kind)];
}

// Dispatches on node->kind, downcasts with as<T>, and hands each child field or list element to
// slot or list in the order listed per case. That order follows the source text, with the
// TemplateLiteral exception noted below.
template <typename F>
void for_each_child(Node* node, F&& f) {
  using visit_detail::list;
  using visit_detail::slot;
  // A null node visits nothing, so callers may pass an optional field straight in.
  if (!node) return;
  // A kind value that matches no case falls out of the switch and visits nothing.
  switch (node->kind) {
    case NodeKind::Program: list(as<Program>(node)->body, f); return;
    case NodeKind::Directive: slot(as<Directive>(node)->expression, f); return;
    // Specifiers, then the module source, then import attributes, in the order they are written in
    // the statement.
    case NodeKind::ImportDeclaration: {
      auto* n = as<ImportDeclaration>(node);
      list(n->specifiers, f);
      slot(n->source, f);
      list(n->attributes, f);
      return;
    }
    case NodeKind::ImportSpecifier: {
      auto* n = as<ImportSpecifier>(node);
      slot(n->imported, f);
      slot(n->local, f);
      return;
    }
    case NodeKind::ImportDefaultSpecifier: slot(as<ImportDefaultSpecifier>(node)->local, f); return;
    case NodeKind::ImportNamespaceSpecifier:
      slot(as<ImportNamespaceSpecifier>(node)->local, f);
      return;
    case NodeKind::ImportAttribute: {
      auto* n = as<ImportAttribute>(node);
      slot(n->key, f);
      slot(n->value, f);
      return;
    }
    // Both the declaration and the specifier list are visited. Whichever is null or empty
    // contributes nothing, since slot skips null.
    case NodeKind::ExportNamedDeclaration: {
      auto* n = as<ExportNamedDeclaration>(node);
      slot(n->declaration, f);
      list(n->specifiers, f);
      slot(n->source, f);
      list(n->attributes, f);
      return;
    }
    case NodeKind::ExportDefaultDeclaration:
      slot(as<ExportDefaultDeclaration>(node)->declaration, f);
      return;
    // `exported` comes before `source`, as in `export * as ns from "m"`. A null `exported` is
    // skipped.
    case NodeKind::ExportAllDeclaration: {
      auto* n = as<ExportAllDeclaration>(node);
      slot(n->exported, f);
      slot(n->source, f);
      list(n->attributes, f);
      return;
    }
    // local, then exported, as written in `export { local as exported }`.
    case NodeKind::ExportSpecifier: {
      auto* n = as<ExportSpecifier>(node);
      slot(n->local, f);
      slot(n->exported, f);
      return;
    }
    case NodeKind::ExpressionStatement: slot(as<ExpressionStatement>(node)->expression, f); return;
    case NodeKind::BlockStatement: list(as<BlockStatement>(node)->body, f); return;
    case NodeKind::EmptyStatement:
    case NodeKind::DebuggerStatement: return;
    case NodeKind::WithStatement: {
      auto* n = as<WithStatement>(node);
      slot(n->object, f);
      slot(n->body, f);
      return;
    }
    case NodeKind::ReturnStatement: slot(as<ReturnStatement>(node)->argument, f); return;
    // The label identifier is handed to f as a child like any other node.
    case NodeKind::LabeledStatement: {
      auto* n = as<LabeledStatement>(node);
      slot(n->label, f);
      slot(n->body, f);
      return;
    }
    // A break or continue without a label has a null label, which slot skips, so f is not called.
    case NodeKind::BreakStatement: slot(as<BreakStatement>(node)->label, f); return;
    case NodeKind::ContinueStatement: slot(as<ContinueStatement>(node)->label, f); return;
    // alternate is visited last and skipped when null.
    case NodeKind::IfStatement: {
      auto* n = as<IfStatement>(node);
      slot(n->test, f);
      slot(n->consequent, f);
      slot(n->alternate, f);
      return;
    }
    case NodeKind::SwitchStatement: {
      auto* n = as<SwitchStatement>(node);
      slot(n->discriminant, f);
      list(n->cases, f);
      return;
    }
    // A null test is skipped, so f then sees only the consequent statements.
    case NodeKind::SwitchCase: {
      auto* n = as<SwitchCase>(node);
      slot(n->test, f);
      list(n->consequent, f);
      return;
    }
    case NodeKind::ThrowStatement: slot(as<ThrowStatement>(node)->argument, f); return;
    // handler and finalizer are each skipped when null, so f is called for whichever of them are
    // present.
    case NodeKind::TryStatement: {
      auto* n = as<TryStatement>(node);
      slot(n->block, f);
      slot(n->handler, f);
      slot(n->finalizer, f);
      return;
    }
    // A null param is skipped, leaving only the body.
    case NodeKind::CatchClause: {
      auto* n = as<CatchClause>(node);
      slot(n->param, f);
      slot(n->body, f);
      return;
    }
    case NodeKind::WhileStatement: {
      auto* n = as<WhileStatement>(node);
      slot(n->test, f);
      slot(n->body, f);
      return;
    }
    // body before test, matching the source order of `do body while (test)`.
    case NodeKind::DoWhileStatement: {
      auto* n = as<DoWhileStatement>(node);
      slot(n->body, f);
      slot(n->test, f);
      return;
    }
    // Any of the four header parts may be null; slot skips each such part independently.
    case NodeKind::ForStatement: {
      auto* n = as<ForStatement>(node);
      slot(n->init, f);
      slot(n->test, f);
      slot(n->update, f);
      slot(n->body, f);
      return;
    }
    case NodeKind::ForInStatement: {
      auto* n = as<ForInStatement>(node);
      slot(n->left, f);
      slot(n->right, f);
      slot(n->body, f);
      return;
    }
    case NodeKind::ForOfStatement: {
      auto* n = as<ForOfStatement>(node);
      slot(n->left, f);
      slot(n->right, f);
      slot(n->body, f);
      return;
    }
    case NodeKind::VariableDeclaration: list(as<VariableDeclaration>(node)->declarations, f); return;
    case NodeKind::VariableDeclarator: {
      auto* n = as<VariableDeclarator>(node);
      slot(n->id, f);
      slot(n->init, f);
      return;
    }
    // this_type is visited before params, and type_parameters before both. The body comes last,
    // after the return type.
    case NodeKind::Function: {
      auto* n = as<Function>(node);
      slot(n->id, f);
      slot(n->type_parameters, f);
      slot(n->this_type, f);
      list(n->params, f);
      slot(n->return_type, f);
      slot(n->body, f);
      return;
    }
    case NodeKind::FormalParameter: {
      auto* n = as<FormalParameter>(node);
      list(n->decorators, f);
      slot(n->pattern, f);
      return;
    }
    // Same order as Function, minus id and this_type, which this node does not hold.
    case NodeKind::ArrowFunctionExpression: {
      auto* n = as<ArrowFunctionExpression>(node);
      slot(n->type_parameters, f);
      list(n->params, f);
      slot(n->return_type, f);
      slot(n->body, f);
      return;
    }
    // Decorators first, then name, type parameters, superclass and its type arguments, implements
    // list, and members, as in `@d class C<T> extends B<U> implements I { }`.
    case NodeKind::Class: {
      auto* n = as<Class>(node);
      list(n->decorators, f);
      slot(n->id, f);
      slot(n->type_parameters, f);
      slot(n->super_class, f);
      slot(n->super_type_arguments, f);
      list(n->implements, f);
      list(n->body, f);
      return;
    }
    case NodeKind::MethodDefinition: {
      auto* n = as<MethodDefinition>(node);
      list(n->decorators, f);
      slot(n->key, f);
      slot(n->value, f);
      return;
    }
    // The type annotation sits between key and value, matching `key: T = value`.
    case NodeKind::PropertyDefinition: {
      auto* n = as<PropertyDefinition>(node);
      list(n->decorators, f);
      slot(n->key, f);
      slot(n->type_annotation, f);
      slot(n->value, f);
      return;
    }
    case NodeKind::StaticBlock: list(as<StaticBlock>(node)->body, f); return;
    case NodeKind::Decorator: slot(as<Decorator>(node)->expression, f); return;
    // Returns with no children, yet the childless table leaves this kind out, so is_childless
    // gives false for it.
    case NodeKind::IdentifierReference: return;
    // The type annotation is the only child; a binding without one visits nothing.
    case NodeKind::BindingIdentifier: slot(as<BindingIdentifier>(node)->type_annotation, f); return;
    case NodeKind::IdentifierName:
    case NodeKind::PrivateIdentifier:
    case NodeKind::NullLiteral:
    case NodeKind::BooleanLiteral:
    case NodeKind::NumericLiteral:
    case NodeKind::BigIntLiteral:
    case NodeKind::StringLiteral:
    case NodeKind::RegExpLiteral:
    case NodeKind::TemplateElement:
    case NodeKind::ThisExpression:
    case NodeKind::Super: return;
    // A pass that needs source interleaving must pair the quasis and expressions lists itself,
    // since f sees every quasi before any expression.
    case NodeKind::TemplateLiteral: {
      // quasis and expressions interleave in the source; expressions are what passes need
      auto* n = as<TemplateLiteral>(node);
      list(n->quasis, f);
      list(n->expressions, f);
      return;
    }
    case NodeKind::ArrayExpression: list(as<ArrayExpression>(node)->elements, f); return;
    case NodeKind::ObjectExpression: list(as<ObjectExpression>(node)->properties, f); return;
    case NodeKind::Property: {
      auto* n = as<Property>(node);
      slot(n->key, f);
      // a shorthand property shares one identifier between key and value in some parsers
      if (!(n->shorthand && n->value == n->key)) slot(n->value, f);
      return;
    }
    case NodeKind::SpreadElement: slot(as<SpreadElement>(node)->argument, f); return;
    case NodeKind::UnaryExpression: slot(as<UnaryExpression>(node)->argument, f); return;
    case NodeKind::UpdateExpression: slot(as<UpdateExpression>(node)->argument, f); return;
    case NodeKind::BinaryExpression: {
      auto* n = as<BinaryExpression>(node);
      slot(n->left, f);
      slot(n->right, f);
      return;
    }
    case NodeKind::LogicalExpression: {
      auto* n = as<LogicalExpression>(node);
      slot(n->left, f);
      slot(n->right, f);
      return;
    }
    case NodeKind::AssignmentExpression: {
      auto* n = as<AssignmentExpression>(node);
      slot(n->left, f);
      slot(n->right, f);
      return;
    }
    case NodeKind::ConditionalExpression: {
      auto* n = as<ConditionalExpression>(node);
      slot(n->test, f);
      slot(n->consequent, f);
      slot(n->alternate, f);
      return;
    }
    // Type arguments sit between callee and arguments, matching `f<T>(x)`. NewExpression below
    // uses the same order.
    case NodeKind::CallExpression: {
      auto* n = as<CallExpression>(node);
      slot(n->callee, f);
      slot(n->type_arguments, f);
      list(n->arguments, f);
      return;
    }
    case NodeKind::NewExpression: {
      auto* n = as<NewExpression>(node);
      slot(n->callee, f);
      slot(n->type_arguments, f);
      list(n->arguments, f);
      return;
    }
    // The property name node is a child too, so a pass visiting all children also reaches the
    // member name.
    case NodeKind::StaticMemberExpression: {
      auto* n = as<StaticMemberExpression>(node);
      slot(n->object, f);
      slot(n->property, f);
      return;
    }
    case NodeKind::ComputedMemberExpression: {
      auto* n = as<ComputedMemberExpression>(node);
      slot(n->object, f);
      slot(n->expression, f);
      return;
    }
    case NodeKind::PrivateFieldExpression: {
      auto* n = as<PrivateFieldExpression>(node);
      slot(n->object, f);
      slot(n->field, f);
      return;
    }
    case NodeKind::PrivateInExpression: {
      auto* n = as<PrivateInExpression>(node);
      slot(n->left, f);
      slot(n->right, f);
      return;
    }
    case NodeKind::ChainExpression: slot(as<ChainExpression>(node)->expression, f); return;
    case NodeKind::SequenceExpression: list(as<SequenceExpression>(node)->expressions, f); return;
    // Tag, its type arguments, then the template literal, matching `tag<T>`...``.
    case NodeKind::TaggedTemplateExpression: {
      auto* n = as<TaggedTemplateExpression>(node);
      slot(n->tag, f);
      slot(n->type_arguments, f);
      slot(n->quasi, f);
      return;
    }
    case NodeKind::YieldExpression: slot(as<YieldExpression>(node)->argument, f); return;
    case NodeKind::AwaitExpression: slot(as<AwaitExpression>(node)->argument, f); return;
    // Both parts are children, so in `new.target` both `new` and `target` reach f.
    case NodeKind::MetaProperty: {
      auto* n = as<MetaProperty>(node);
      slot(n->meta, f);
      slot(n->property, f);
      return;
    }
    case NodeKind::ImportExpression: {
      auto* n = as<ImportExpression>(node);
      slot(n->source, f);
      slot(n->options, f);
      return;
    }
    // For ArrayPattern and ObjectPattern, the elements come first and the pattern's type
    // annotation last. Null list entries are skipped by slot.
    case NodeKind::ArrayPattern: {
      auto* n = as<ArrayPattern>(node);
      list(n->elements, f);
      slot(n->type_annotation, f);
      return;
    }
    case NodeKind::ObjectPattern: {
      auto* n = as<ObjectPattern>(node);
      list(n->properties, f);
      slot(n->type_annotation, f);
      return;
    }
    case NodeKind::AssignmentPattern: {
      auto* n = as<AssignmentPattern>(node);
      slot(n->left, f);
      slot(n->right, f);
      return;
    }
    case NodeKind::RestElement: {
      auto* n = as<RestElement>(node);
      slot(n->argument, f);
      slot(n->type_annotation, f);
      return;
    }
    // Opening tag, then children, then closing tag. A null closing is skipped.
    case NodeKind::JSXElement: {
      auto* n = as<JSXElement>(node);
      slot(n->opening, f);
      list(n->children, f);
      slot(n->closing, f);
      return;
    }
    case NodeKind::JSXOpeningElement: {
      auto* n = as<JSXOpeningElement>(node);
      slot(n->name, f);
      slot(n->type_arguments, f);
      list(n->attributes, f);
      return;
    }
    case NodeKind::JSXClosingElement: slot(as<JSXClosingElement>(node)->name, f); return;
    case NodeKind::JSXFragment: list(as<JSXFragment>(node)->children, f); return;
    // A null value is skipped, leaving only the name.
    case NodeKind::JSXAttribute: {
      auto* n = as<JSXAttribute>(node);
      slot(n->name, f);
      slot(n->value, f);
      return;
    }
    case NodeKind::JSXSpreadAttribute: slot(as<JSXSpreadAttribute>(node)->argument, f); return;
    // No children, and, like IdentifierReference, left out of the childless table.
    case NodeKind::JSXIdentifier: return;
    case NodeKind::JSXNamespacedName: {
      auto* n = as<JSXNamespacedName>(node);
      slot(n->ns, f);
      slot(n->name, f);
      return;
    }
    case NodeKind::JSXMemberExpression: {
      auto* n = as<JSXMemberExpression>(node);
      slot(n->object, f);
      slot(n->property, f);
      return;
    }
    case NodeKind::JSXExpressionContainer:
      slot(as<JSXExpressionContainer>(node)->expression, f);
      return;
    case NodeKind::JSXEmptyExpression:
    case NodeKind::JSXText: return;
    case NodeKind::JSXSpreadChild: slot(as<JSXSpreadChild>(node)->expression, f); return;
    // Expression, then type, matching `e as T`. TSSatisfiesExpression below uses the same order.
    case NodeKind::TSAsExpression: {
      auto* n = as<TSAsExpression>(node);
      slot(n->expression, f);
      slot(n->type, f);
      return;
    }
    case NodeKind::TSSatisfiesExpression: {
      auto* n = as<TSSatisfiesExpression>(node);
      slot(n->expression, f);
      slot(n->type, f);
      return;
    }
    // Type, then expression, the reverse of TSAsExpression, matching the prefix form `<T>e`.
    case NodeKind::TSTypeAssertion: {
      auto* n = as<TSTypeAssertion>(node);
      slot(n->type, f);
      slot(n->expression, f);
      return;
    }
    case NodeKind::TSNonNullExpression: slot(as<TSNonNullExpression>(node)->expression, f); return;
    case NodeKind::TSInstantiationExpression: {
      auto* n = as<TSInstantiationExpression>(node);
      slot(n->expression, f);
      slot(n->type_arguments, f);
      return;
    }
    // The extends list holds heritage nodes, which is_type_node reports as type kinds, while the
    // declaration itself does not.
    case NodeKind::TSInterfaceDeclaration: {
      auto* n = as<TSInterfaceDeclaration>(node);
      slot(n->id, f);
      slot(n->type_parameters, f);
      list(n->extends, f);
      list(n->body, f);
      return;
    }
    case NodeKind::TSInterfaceHeritage: {
      auto* n = as<TSInterfaceHeritage>(node);
      slot(n->expression, f);
      slot(n->type_arguments, f);
      return;
    }
    case NodeKind::TSClassImplements: {
      auto* n = as<TSClassImplements>(node);
      slot(n->expression, f);
      slot(n->type_arguments, f);
      return;
    }
    case NodeKind::TSTypeAliasDeclaration: {
      auto* n = as<TSTypeAliasDeclaration>(node);
      slot(n->id, f);
      slot(n->type_parameters, f);
      slot(n->type, f);
      return;
    }
    case NodeKind::TSEnumDeclaration: {
      auto* n = as<TSEnumDeclaration>(node);
      slot(n->id, f);
      list(n->members, f);
      return;
    }
    case NodeKind::TSEnumMember: {
      auto* n = as<TSEnumMember>(node);
      slot(n->id, f);
      slot(n->initializer, f);
      return;
    }
    case NodeKind::TSModuleDeclaration: {
      auto* n = as<TSModuleDeclaration>(node);
      slot(n->id, f);
      slot(n->body, f);
      return;
    }
    case NodeKind::TSModuleBlock: list(as<TSModuleBlock>(node)->body, f); return;
    case NodeKind::TSImportEqualsDeclaration: {
      auto* n = as<TSImportEqualsDeclaration>(node);
      slot(n->id, f);
      slot(n->module_reference, f);
      return;
    }
    case NodeKind::TSExternalModuleReference:
      slot(as<TSExternalModuleReference>(node)->expression, f);
      return;
    case NodeKind::TSExportAssignment: slot(as<TSExportAssignment>(node)->expression, f); return;
    case NodeKind::TSNamespaceExportDeclaration:
      slot(as<TSNamespaceExportDeclaration>(node)->id, f);
      return;
    // Parameters, then type annotation, matching `[k: K]: T`.
    case NodeKind::TSIndexSignature: {
      auto* n = as<TSIndexSignature>(node);
      list(n->parameters, f);
      slot(n->type_annotation, f);
      return;
    }
    case NodeKind::TSKeywordType:
    case NodeKind::TSThisType: return;
    case NodeKind::TSTypeReference: {
      auto* n = as<TSTypeReference>(node);
      slot(n->type_name, f);
      slot(n->type_arguments, f);
      return;
    }
    case NodeKind::TSQualifiedName: {
      auto* n = as<TSQualifiedName>(node);
      slot(n->left, f);
      slot(n->right, f);
      return;
    }
    case NodeKind::TSUnionType: list(as<TSUnionType>(node)->types, f); return;
    case NodeKind::TSIntersectionType: list(as<TSIntersectionType>(node)->types, f); return;
    case NodeKind::TSArrayType: slot(as<TSArrayType>(node)->element_type, f); return;
    case NodeKind::TSTupleType: list(as<TSTupleType>(node)->element_types, f); return;
    case NodeKind::TSNamedTupleMember: {
      auto* n = as<TSNamedTupleMember>(node);
      slot(n->label, f);
      slot(n->element_type, f);
      return;
    }
    case NodeKind::TSOptionalType: slot(as<TSOptionalType>(node)->type, f); return;
    case NodeKind::TSRestType: slot(as<TSRestType>(node)->type, f); return;
    // TSFunctionType, TSMethodSignature and TSCallSignatureDeclaration visit this_type.
    // TSConstructorType and TSConstructSignatureDeclaration have no such field and go from type
    // parameters straight to params.
    case NodeKind::TSFunctionType: {
      auto* n = as<TSFunctionType>(node);
      slot(n->type_parameters, f);
      slot(n->this_type, f);
      list(n->params, f);
      slot(n->return_type, f);
      return;
    }
    case NodeKind::TSConstructorType: {
      auto* n = as<TSConstructorType>(node);
      slot(n->type_parameters, f);
      list(n->params, f);
      slot(n->return_type, f);
      return;
    }
    case NodeKind::TSTypeLiteral: list(as<TSTypeLiteral>(node)->members, f); return;
    case NodeKind::TSPropertySignature: {
      auto* n = as<TSPropertySignature>(node);
      slot(n->key, f);
      slot(n->type_annotation, f);
      return;
    }
    case NodeKind::TSMethodSignature: {
      auto* n = as<TSMethodSignature>(node);
      slot(n->key, f);
      slot(n->type_parameters, f);
      slot(n->this_type, f);
      list(n->params, f);
      slot(n->return_type, f);
      return;
    }
    case NodeKind::TSCallSignatureDeclaration: {
      auto* n = as<TSCallSignatureDeclaration>(node);
      slot(n->type_parameters, f);
      slot(n->this_type, f);
      list(n->params, f);
      slot(n->return_type, f);
      return;
    }
    case NodeKind::TSConstructSignatureDeclaration: {
      auto* n = as<TSConstructSignatureDeclaration>(node);
      slot(n->type_parameters, f);
      list(n->params, f);
      slot(n->return_type, f);
      return;
    }
    case NodeKind::TSTypeOperator: slot(as<TSTypeOperator>(node)->type, f); return;
    case NodeKind::TSIndexedAccessType: {
      auto* n = as<TSIndexedAccessType>(node);
      slot(n->object_type, f);
      slot(n->index_type, f);
      return;
    }
    // check, extends, true, false, matching `C extends E ? T : F`.
    case NodeKind::TSConditionalType: {
      auto* n = as<TSConditionalType>(node);
      slot(n->check_type, f);
      slot(n->extends_type, f);
      slot(n->true_type, f);
      slot(n->false_type, f);
      return;
    }
    // The inferred type parameter is visited as a TSTypeParameter node, so its name, constraint
    // and default are reached through that case.
    case NodeKind::TSInferType: slot(as<TSInferType>(node)->type_parameter, f); return;
    case NodeKind::TSMappedType: {
      auto* n = as<TSMappedType>(node);
      slot(n->type_parameter, f);
      slot(n->name_type, f);
      slot(n->type_annotation, f);
      return;
    }
    case NodeKind::TSLiteralType: slot(as<TSLiteralType>(node)->literal, f); return;
    case NodeKind::TSTemplateLiteralType: {
      auto* n = as<TSTemplateLiteralType>(node);
      list(n->quasis, f);
      list(n->types, f);
      return;
    }
    case NodeKind::TSTypeQuery: {
      auto* n = as<TSTypeQuery>(node);
      slot(n->expr_name, f);
      slot(n->type_arguments, f);
      return;
    }
    // Argument, options, qualifier, type arguments, matching `import("m", opts).Q<T>`. Any null
    // part is skipped.
    case NodeKind::TSImportType: {
      auto* n = as<TSImportType>(node);
      slot(n->argument, f);
      slot(n->options, f);
      slot(n->qualifier, f);
      slot(n->type_arguments, f);
      return;
    }
    // Parameter name, then type, matching `x is T`. A null annotation is skipped.
    case NodeKind::TSTypePredicate: {
      auto* n = as<TSTypePredicate>(node);
      slot(n->parameter_name, f);
      slot(n->type_annotation, f);
      return;
    }
    case NodeKind::TSTypeParameterDeclaration:
      list(as<TSTypeParameterDeclaration>(node)->params, f);
      return;
    // Name, constraint, default, as in `T extends C = D`. Absent constraint or default are null
    // and skipped.
    case NodeKind::TSTypeParameter: {
      auto* n = as<TSTypeParameter>(node);
      slot(n->name, f);
      slot(n->constraint, f);
      slot(n->default_type, f);
      return;
    }
    case NodeKind::TSTypeParameterInstantiation:
      list(as<TSTypeParameterInstantiation>(node)->params, f);
      return;
  }
}

// Calls `f(node)` for `node` and every node below it, parents before children; `f` returns
// false to skip a node's children.
template <typename F>
void walk_tree(Node* node, F&& f) {
  // Pre-order: f runs on a node before any of its children. A false return prunes that whole
  // subtree, though the node's siblings are still visited. f takes the node by value, so unlike
  // for_each_child this walk cannot replace nodes. Recursion depth equals tree depth, and stack
  // use grows with it.
  if (!node || !f(node)) return;
  // f is passed on as an lvalue, so one callable instance sees every node in the tree rather than
  // a copy per level.
  for_each_child(node, [&](Node*& child) { walk_tree(child, f); });
}

}  // namespace zoruze::js
