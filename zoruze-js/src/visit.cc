#include "visit.h"

namespace zoruze::js {

bool is_type_node(NodeKind kind) {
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

}  // namespace zoruze::js
