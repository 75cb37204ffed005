/*
 * Maps syntax-tree node kinds and operator enums to text. node_kind_name expands ast.def so that
 * each kind returns its own name, and each to_string overload returns the operator as it is
 * written in source.
 */
#include "ast.h"

namespace zoruze::js {

// Each ZORUZE_NODE(name) in ast.def becomes a case that returns the stringized name. The switch
// therefore stays in step with NodeKind, which is built from the same file.
std::string_view node_kind_name(NodeKind kind) {
  switch (kind) {
#define ZORUZE_NODE(name) \
  case NodeKind::name:    \
    return #name;
#include "ast.def"
#undef ZORUZE_NODE
  }
  // Reached only for a value outside the enumerators. The switch has no default case, so a missing
  // enumerator can still draw a compiler warning.
  return "?";
}

std::string_view to_string(UnaryOp op) {
  switch (op) {
    case UnaryOp::Minus: return "-";
    case UnaryOp::Plus: return "+";
    case UnaryOp::Not: return "!";
    case UnaryOp::BitNot: return "~";
    case UnaryOp::Typeof: return "typeof";
    case UnaryOp::Void: return "void";
    case UnaryOp::Delete: return "delete";
  }
  return "?";
}

// The enum has two values, so any value that is not Increment prints as "--".
std::string_view to_string(UpdateOp op) { return op == UpdateOp::Increment ? "++" : "--"; }

std::string_view to_string(BinaryOp op) {
  switch (op) {
    case BinaryOp::Eq: return "==";
    case BinaryOp::NotEq: return "!=";
    case BinaryOp::StrictEq: return "===";
    case BinaryOp::StrictNotEq: return "!==";
    case BinaryOp::Less: return "<";
    case BinaryOp::LessEq: return "<=";
    case BinaryOp::Greater: return ">";
    case BinaryOp::GreaterEq: return ">=";
    case BinaryOp::ShiftLeft: return "<<";
    case BinaryOp::ShiftRight: return ">>";
    case BinaryOp::ShiftRightUnsigned: return ">>>";
    case BinaryOp::Add: return "+";
    case BinaryOp::Sub: return "-";
    case BinaryOp::Mul: return "*";
    case BinaryOp::Div: return "/";
    case BinaryOp::Mod: return "%";
    case BinaryOp::Exp: return "**";
    case BinaryOp::BitOr: return "|";
    case BinaryOp::BitXor: return "^";
    case BinaryOp::BitAnd: return "&";
    case BinaryOp::In: return "in";
    case BinaryOp::Instanceof: return "instanceof";
  }
  return "?";
}

std::string_view to_string(LogicalOp op) {
  switch (op) {
    case LogicalOp::Or: return "||";
    case LogicalOp::And: return "&&";
    case LogicalOp::Coalesce: return "??";
  }
  return "?";
}

std::string_view to_string(AssignOp op) {
  switch (op) {
    case AssignOp::Assign: return "=";
    case AssignOp::Add: return "+=";
    case AssignOp::Sub: return "-=";
    case AssignOp::Mul: return "*=";
    case AssignOp::Div: return "/=";
    case AssignOp::Mod: return "%=";
    case AssignOp::Exp: return "**=";
    case AssignOp::ShiftLeft: return "<<=";
    case AssignOp::ShiftRight: return ">>=";
    case AssignOp::ShiftRightUnsigned: return ">>>=";
    case AssignOp::BitOr: return "|=";
    case AssignOp::BitXor: return "^=";
    case AssignOp::BitAnd: return "&=";
    case AssignOp::LogicalOr: return "||=";
    case AssignOp::LogicalAnd: return "&&=";
    case AssignOp::Coalesce: return "?\?=";
  }
  return "?";
}

}  // namespace zoruze::js
