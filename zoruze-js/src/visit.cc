/*
 * Builds the two 256-entry lookup tables behind is_childless and is_type_node in visit.h. Two
 * constexpr switch predicates name the kinds, and a loop evaluates each predicate for every byte
 * value, so a later query is one array index. The tables are defined here and declared extern in
 * visit.h. Every pass that calls is_type_node on each node reads these arrays rather than running
 * a switch.
 */
#include "visit.h"

#include <array>

namespace zoruze::js {

namespace {

// True only for kinds that appear in type positions. TS nodes that hold an expression or declare a
// name, such as TSAsExpression, TSInterfaceDeclaration, TSTypeAliasDeclaration or
// TSEnumDeclaration, fall to default and give false.
constexpr bool type_node_kind(NodeKind kind) {
  switch (kind) {
    case NodeKind::TSInterfaceHeritage:
    case NodeKind::TSClassImplements:
    case NodeKind::TSIndexSignature:
    case NodeKind::TSKeywordType:
    case NodeKind::TSThisType:
    case NodeKind::TSTypeReference:
    case NodeKind::TSQualifiedName:
    case NodeKind::TSUnionType:
    case NodeKind::TSIntersectionType:
    case NodeKind::TSArrayType:
    case NodeKind::TSTupleType:
    case NodeKind::TSNamedTupleMember:
    case NodeKind::TSOptionalType:
    case NodeKind::TSRestType:
    case NodeKind::TSFunctionType:
    case NodeKind::TSConstructorType:
    case NodeKind::TSTypeLiteral:
    case NodeKind::TSPropertySignature:
    case NodeKind::TSMethodSignature:
    case NodeKind::TSCallSignatureDeclaration:
    case NodeKind::TSConstructSignatureDeclaration:
    case NodeKind::TSTypeOperator:
    case NodeKind::TSIndexedAccessType:
    case NodeKind::TSConditionalType:
    case NodeKind::TSInferType:
    case NodeKind::TSMappedType:
    case NodeKind::TSLiteralType:
    case NodeKind::TSTemplateLiteralType:
    case NodeKind::TSTypeQuery:
    case NodeKind::TSImportType:
    case NodeKind::TSTypePredicate:
    case NodeKind::TSTypeParameterDeclaration:
    case NodeKind::TSTypeParameter:
    case NodeKind::TSTypeParameterInstantiation:
      return true;
    default:
      return false;
  }
}

// Each kind listed here is a case in for_each_child that returns without calling f. If such a kind
// gains a child field, it must leave this list, or callers of is_childless would skip that child.
constexpr bool childless_kind(NodeKind kind) {
  switch (kind) {
    case NodeKind::EmptyStatement:
    case NodeKind::DebuggerStatement:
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
    case NodeKind::Super:
    case NodeKind::JSXEmptyExpression:
    case NodeKind::JSXText:
    case NodeKind::TSKeywordType:
    case NodeKind::TSThisType:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace visit_detail {

// Runs every value 0..255 through the predicate. Values that name no NodeKind reach default and
// store false, so any byte index reads a defined entry.
constexpr std::array<bool, 256> make_type_node_kinds() {
  std::array<bool, 256> t{};
  for (int k = 0; k < 256; ++k) t[k] = type_node_kind(static_cast<NodeKind>(k));
  return t;
}

// The definition gets external linkage only because visit.h, included above, declares the name
// extern first. A namespace-scope const would otherwise be internal and the header's references
// would not link. The constexpr initializer makes this constant initialization, ready before any
// dynamic initializer runs.
const std::array<bool, 256> type_node_kinds = make_type_node_kinds();

constexpr std::array<bool, 256> make_childless_kinds() {
  std::array<bool, 256> t{};
  for (int k = 0; k < 256; ++k) t[k] = childless_kind(static_cast<NodeKind>(k));
  return t;
}

// Same linkage and initialization as type_node_kinds. The header's is_childless reads it.
const std::array<bool, 256> childless_kinds = make_childless_kinds();

}  // namespace visit_detail

}  // namespace zoruze::js
