// A compact S-expression dump of a syntax tree, for tests and debugging:
//   (ExpressionStatement (BinaryExpression + (IdentifierReference a) (NumericLiteral 1)))
// Each node prints its kind, its key fields (names, operators, raw literals, flags that are
// set), then its children in source order; an absent child in a fixed position prints `_`.
#pragma once

#include <string>

#include "ast.h"

namespace zoruze::js {

std::string dump(const Node* node);

}  // namespace zoruze::js
