// The syntax tree: tagged structs in the arena, an ESTree-like shape with TypeScript-ESTree
// names. Every node starts with its kind and its span (byte offsets into the source).
//
// Conventions:
// - Optional children are null pointers; lists are NodeList<...> in the arena.
// - Parentheses are not nodes: the printer derives them from precedence.
// - Identifiers are four different nodes: IdentifierReference (a value read or written),
//   BindingIdentifier (declares a name), IdentifierName (property names, labels, meta
//   properties) and PrivateIdentifier (#x, name without '#').
// - Names and string values are decoded (escapes resolved). String values are WTF-8: a lone
//   surrogate from a \uD800 escape is kept as its 3-byte generalized UTF-8 form, so the printer
//   can write it back as an escape.
// - `raw` fields point into the source text; an empty raw means "print from the value" (nodes
//   made or edited by a transform, e.g. a rewritten import specifier).
// - Type annotations point straight at a type node (no wrapper node).
// - Nodes a transform creates get an empty span {0, 0} unless they stand for source text.
#pragma once

#include <cstdint>
#include <string_view>

#include "arena.h"
#include "diagnostic.h"

namespace zoruze::js {

enum class NodeKind : std::uint8_t {
#define ZORUZE_NODE(name) name,
#include "ast.def"
#undef ZORUZE_NODE
};

std::string_view node_kind_name(NodeKind kind);

// The span comes first: the kind then ends the header at byte 9, and a node's 1-byte fields
// (flags, operators, enums) fill bytes 9 to 11, a 4-byte field or a NodeList starts at 12,
// and its pointers start at 16 without padding. Each node below declares its fields in that
// order: 1-byte fields, then 4-byte ones and lists, then pointers and strings.
struct Node {
  Span span;
  NodeKind kind;
};

template <typename T>
bool is(const Node* n) {
  return n && n->kind == T::Kind;
}
template <typename T>
T* as(Node* n) {
  return static_cast<T*>(n);
}
template <typename T>
const T* as(const Node* n) {
  return static_cast<const T*>(n);
}

// Makes a node of type T with its kind set; fields are then assigned by the caller.
template <typename T>
T* make_node(Arena& arena, Span span) {
  T* n = arena.make<T>();
  n->kind = T::Kind;
  n->span = span;
  return n;
}

#define ZORUZE_NODE_KIND(name) static constexpr NodeKind Kind = NodeKind::name

// ---------------------------------------------------------------------------------------------
// Enumerations

enum class Accessibility : std::uint8_t { None, Public, Private, Protected };
enum class VariableKind : std::uint8_t { Var, Let, Const, Using, AwaitUsing };
enum class ImportExportKind : std::uint8_t { Value, Type };  // `import type`, `export type`
enum class PropertyKind : std::uint8_t { Init, Get, Set };
enum class MethodKind : std::uint8_t { Constructor, Method, Get, Set };
enum class FunctionType : std::uint8_t {
  Declaration,      // function f() {}
  Expression,       // (function () {})
  TSDeclareFunction,  // an overload signature or `declare function f(): void;` (no body)
};
enum class ClassType : std::uint8_t { Declaration, Expression };
enum class ModuleDeclarationKind : std::uint8_t { Namespace, Module, Global };

enum class UnaryOp : std::uint8_t { Minus, Plus, Not, BitNot, Typeof, Void, Delete };
enum class UpdateOp : std::uint8_t { Increment, Decrement };
enum class BinaryOp : std::uint8_t {
  Eq, NotEq, StrictEq, StrictNotEq, Less, LessEq, Greater, GreaterEq,
  ShiftLeft, ShiftRight, ShiftRightUnsigned,
  Add, Sub, Mul, Div, Mod, Exp,
  BitOr, BitXor, BitAnd, In, Instanceof,
};
enum class LogicalOp : std::uint8_t { Or, And, Coalesce };
enum class AssignOp : std::uint8_t {
  Assign, Add, Sub, Mul, Div, Mod, Exp, ShiftLeft, ShiftRight, ShiftRightUnsigned,
  BitOr, BitXor, BitAnd, LogicalOr, LogicalAnd, Coalesce,
};

std::string_view to_string(UnaryOp op);
std::string_view to_string(UpdateOp op);
std::string_view to_string(BinaryOp op);
std::string_view to_string(LogicalOp op);
std::string_view to_string(AssignOp op);

// ---------------------------------------------------------------------------------------------
// Comments (collected by the parser, not attached to nodes)

enum class CommentKind : std::uint8_t { Line, Block };

struct Comment {
  Span span;                 // the whole comment, delimiters included
  CommentKind kind;
  bool preceded_by_newline;  // a line break lies between the previous token and the comment
  bool followed_by_newline;  // a line break lies between the comment and the next token
};

// ---------------------------------------------------------------------------------------------
// Program and module items

enum class Language : std::uint8_t { JavaScript, TypeScript, TypeScriptDefinition };
enum class ModuleKind : std::uint8_t { Script, Module, Unambiguous, CommonJS };

struct SourceKind {
  Language language = Language::TypeScript;
  bool jsx = true;
  ModuleKind module_kind = ModuleKind::Unambiguous;  // Unambiguous: decided by the syntax
};

struct Program : Node {
  ZORUZE_NODE_KIND(Program);
  SourceKind source_kind;
  NodeList<Node*> body;  // Directive* first, then statements and module items
  NodeList<Comment> comments;
  bool is_module = false;  // after parsing: module (import/export/import.meta seen, or forced)
  std::string_view hashbang;  // text after "#!", without the line break; empty when none
};

// "use strict"; kept as a directive, printed from its raw text
struct Directive : Node {
  ZORUZE_NODE_KIND(Directive);
  struct StringLiteral* expression;
  std::string_view directive;  // raw text between the quotes
};

struct ImportAttribute : Node {
  ZORUZE_NODE_KIND(ImportAttribute);
  Node* key;  // IdentifierName or StringLiteral
  struct StringLiteral* value;
};

struct ImportDeclaration : Node {
  ZORUZE_NODE_KIND(ImportDeclaration);
  bool has_attributes_clause = false;     // `with {}` written (even when empty)
  ImportExportKind import_kind = ImportExportKind::Value;
  bool has_specifier_braces = false;  // `import {} from "x"` vs `import "x"`
  NodeList<Node*> specifiers;  // ImportSpecifier, ImportDefaultSpecifier, ImportNamespaceSpecifier
  struct StringLiteral* source;
  NodeList<ImportAttribute*> attributes;  // `with { type: "json" }`
};

struct ImportSpecifier : Node {
  ZORUZE_NODE_KIND(ImportSpecifier);
  ImportExportKind import_kind = ImportExportKind::Value;  // `import { type X }`
  Node* imported;  // IdentifierName or StringLiteral
  struct BindingIdentifier* local;
};

struct ImportDefaultSpecifier : Node {
  ZORUZE_NODE_KIND(ImportDefaultSpecifier);
  struct BindingIdentifier* local;
};

struct ImportNamespaceSpecifier : Node {
  ZORUZE_NODE_KIND(ImportNamespaceSpecifier);
  struct BindingIdentifier* local;
};

struct ExportSpecifier : Node {
  ZORUZE_NODE_KIND(ExportSpecifier);
  ImportExportKind export_kind = ImportExportKind::Value;
  Node* local;     // IdentifierReference (no source), IdentifierName or StringLiteral (with source)
  Node* exported;  // IdentifierName or StringLiteral
};

struct ExportNamedDeclaration : Node {
  ZORUZE_NODE_KIND(ExportNamedDeclaration);
  bool has_attributes_clause = false;
  ImportExportKind export_kind = ImportExportKind::Value;
  NodeList<ExportSpecifier*> specifiers;
  Node* declaration;  // a declaration, or null with specifiers
  struct StringLiteral* source;  // `export { x } from "y"`, else null
  NodeList<ImportAttribute*> attributes;
};

struct ExportDefaultDeclaration : Node {
  ZORUZE_NODE_KIND(ExportDefaultDeclaration);
  Node* declaration;  // Function, Class, TSInterfaceDeclaration or an expression
};

struct ExportAllDeclaration : Node {
  ZORUZE_NODE_KIND(ExportAllDeclaration);
  bool has_attributes_clause = false;
  ImportExportKind export_kind = ImportExportKind::Value;
  NodeList<ImportAttribute*> attributes;
  Node* exported;  // `export * as ns from`: IdentifierName or StringLiteral; else null
  struct StringLiteral* source;
};

// ---------------------------------------------------------------------------------------------
// Statements

struct ExpressionStatement : Node {
  ZORUZE_NODE_KIND(ExpressionStatement);
  Node* expression;
};

struct BlockStatement : Node {
  ZORUZE_NODE_KIND(BlockStatement);
  NodeList<Node*> body;
};

struct EmptyStatement : Node {
  ZORUZE_NODE_KIND(EmptyStatement);
};

struct DebuggerStatement : Node {
  ZORUZE_NODE_KIND(DebuggerStatement);
};

struct WithStatement : Node {
  ZORUZE_NODE_KIND(WithStatement);
  Node* object;
  Node* body;
};

struct ReturnStatement : Node {
  ZORUZE_NODE_KIND(ReturnStatement);
  Node* argument;
};

struct LabeledStatement : Node {
  ZORUZE_NODE_KIND(LabeledStatement);
  struct IdentifierName* label;
  Node* body;
};

struct BreakStatement : Node {
  ZORUZE_NODE_KIND(BreakStatement);
  struct IdentifierName* label;
};

struct ContinueStatement : Node {
  ZORUZE_NODE_KIND(ContinueStatement);
  struct IdentifierName* label;
};

struct IfStatement : Node {
  ZORUZE_NODE_KIND(IfStatement);
  Node* test;
  Node* consequent;
  Node* alternate;
};

struct SwitchCase : Node {
  ZORUZE_NODE_KIND(SwitchCase);
  NodeList<Node*> consequent;
  Node* test;  // null for `default:`
};

struct SwitchStatement : Node {
  ZORUZE_NODE_KIND(SwitchStatement);
  NodeList<SwitchCase*> cases;
  Node* discriminant;
};

struct ThrowStatement : Node {
  ZORUZE_NODE_KIND(ThrowStatement);
  Node* argument;
};

struct CatchClause : Node {
  ZORUZE_NODE_KIND(CatchClause);
  Node* param;  // a pattern, or null for `catch {`
  BlockStatement* body;
};

struct TryStatement : Node {
  ZORUZE_NODE_KIND(TryStatement);
  BlockStatement* block;
  CatchClause* handler;
  BlockStatement* finalizer;
};

struct WhileStatement : Node {
  ZORUZE_NODE_KIND(WhileStatement);
  Node* test;
  Node* body;
};

struct DoWhileStatement : Node {
  ZORUZE_NODE_KIND(DoWhileStatement);
  Node* body;
  Node* test;
};

struct ForStatement : Node {
  ZORUZE_NODE_KIND(ForStatement);
  Node* init;  // VariableDeclaration, an expression, or null
  Node* test;
  Node* update;
  Node* body;
};

struct ForInStatement : Node {
  ZORUZE_NODE_KIND(ForInStatement);
  Node* left;  // VariableDeclaration or a pattern / assignment target
  Node* right;
  Node* body;
};

struct ForOfStatement : Node {
  ZORUZE_NODE_KIND(ForOfStatement);
  bool await = false;
  Node* left;
  Node* right;
  Node* body;
};

struct VariableDeclarator : Node {
  ZORUZE_NODE_KIND(VariableDeclarator);
  bool definite = false;  // `let x!: T`
  Node* id;  // a pattern (BindingIdentifier, ObjectPattern, ArrayPattern)
  Node* init;
};

struct VariableDeclaration : Node {
  ZORUZE_NODE_KIND(VariableDeclaration);
  VariableKind kind_of = VariableKind::Var;
  bool declare = false;  // `declare const x: T;`
  NodeList<VariableDeclarator*> declarations;
};

// ---------------------------------------------------------------------------------------------
// Functions and classes

struct Decorator : Node {
  ZORUZE_NODE_KIND(Decorator);
  Node* expression;
};

struct TSTypeParameterDeclaration;
struct TSTypeParameterInstantiation;

// One parameter: its pattern (BindingIdentifier, ObjectPattern, ArrayPattern, AssignmentPattern
// or RestElement) with the TypeScript parameter-property modifiers and decorators.
struct FormalParameter : Node {
  ZORUZE_NODE_KIND(FormalParameter);
  Accessibility accessibility = Accessibility::None;
  bool readonly = false;
  bool override = false;
  NodeList<Decorator*> decorators;
  Node* pattern;
  // A parameter property when any of accessibility, readonly or override is written.
  bool is_parameter_property() const {
    return accessibility != Accessibility::None || readonly || override;
  }
};

struct Function : Node {
  ZORUZE_NODE_KIND(Function);
  FunctionType type = FunctionType::Declaration;
  bool generator = false;
  bool async = false;
  bool declare = false;
  struct BindingIdentifier* id;
  TSTypeParameterDeclaration* type_parameters;
  Node* this_type;  // the type of a `this` parameter, which is not in `params`; else null
  NodeList<FormalParameter*> params;
  Node* return_type;
  BlockStatement* body;  // null for TSDeclareFunction and body-less methods
};

struct ArrowFunctionExpression : Node {
  ZORUZE_NODE_KIND(ArrowFunctionExpression);
  bool expression = false;  // body is an expression, not a block
  bool async = false;
  NodeList<FormalParameter*> params;
  TSTypeParameterDeclaration* type_parameters;
  Node* return_type;
  Node* body;  // BlockStatement or an expression
};

struct TSClassImplements;

struct Class : Node {
  ZORUZE_NODE_KIND(Class);
  ClassType type = ClassType::Declaration;
  bool abstract = false;
  bool declare = false;
  NodeList<Decorator*> decorators;
  struct BindingIdentifier* id;
  TSTypeParameterDeclaration* type_parameters;
  Node* super_class;
  TSTypeParameterInstantiation* super_type_arguments;
  NodeList<TSClassImplements*> implements;
  NodeList<Node*> body;  // MethodDefinition, PropertyDefinition, StaticBlock, TSIndexSignature
};

struct MethodDefinition : Node {
  ZORUZE_NODE_KIND(MethodDefinition);
  MethodKind kind_of = MethodKind::Method;
  bool computed = false;
  bool is_static = false;
  bool override = false;
  bool optional = false;
  bool abstract = false;
  Accessibility accessibility = Accessibility::None;
  NodeList<Decorator*> decorators;
  Node* key;  // IdentifierName, StringLiteral, NumericLiteral, BigIntLiteral, PrivateIdentifier or an expression
  Function* value;  // FunctionType::Expression; body null for an overload or abstract method
};

struct PropertyDefinition : Node {
  ZORUZE_NODE_KIND(PropertyDefinition);
  bool computed = false;
  bool is_static = false;
  bool declare = false;
  NodeList<Decorator*> decorators;
  bool override = false;
  bool optional = false;
  bool definite = false;
  bool readonly = false;
  bool abstract = false;
  bool accessor = false;  // `accessor x = 1` (auto-accessor)
  Accessibility accessibility = Accessibility::None;
  Node* key;
  Node* value;
  Node* type_annotation;
};

struct StaticBlock : Node {
  ZORUZE_NODE_KIND(StaticBlock);
  NodeList<Node*> body;
};

// ---------------------------------------------------------------------------------------------
// Identifiers

struct IdentifierReference : Node {
  ZORUZE_NODE_KIND(IdentifierReference);
  std::uint32_t reference_id = UINT32_MAX;  // filled by scope analysis
  std::string_view name;
};

struct BindingIdentifier : Node {
  ZORUZE_NODE_KIND(BindingIdentifier);
  bool optional = false;   // `x?: T` in parameters
  std::uint32_t symbol_id = UINT32_MAX;  // filled by scope analysis
  std::string_view name;
  Node* type_annotation;   // `x: T` in declarations and parameters
};

struct IdentifierName : Node {
  ZORUZE_NODE_KIND(IdentifierName);
  std::string_view name;
};

struct PrivateIdentifier : Node {
  ZORUZE_NODE_KIND(PrivateIdentifier);
  std::string_view name;  // without the '#'
};

// ---------------------------------------------------------------------------------------------
// Literals

struct NullLiteral : Node {
  ZORUZE_NODE_KIND(NullLiteral);
};

struct BooleanLiteral : Node {
  ZORUZE_NODE_KIND(BooleanLiteral);
  bool value = false;
};

struct NumericLiteral : Node {
  ZORUZE_NODE_KIND(NumericLiteral);
  double value = 0;
  std::string_view raw;  // as written (printed as written); empty: print from value
};

struct BigIntLiteral : Node {
  ZORUZE_NODE_KIND(BigIntLiteral);
  std::string_view raw;  // as written, with the trailing n
};

struct StringLiteral : Node {
  ZORUZE_NODE_KIND(StringLiteral);
  std::string_view value;  // decoded, WTF-8
  std::string_view raw;    // with its quotes; empty: print from value
};

struct RegExpLiteral : Node {
  ZORUZE_NODE_KIND(RegExpLiteral);
  std::string_view pattern;  // between the slashes, as written
  std::string_view flags;
};

struct TemplateElement : Node {
  ZORUZE_NODE_KIND(TemplateElement);
  bool has_cooked = true;   // false for an invalid escape in a tagged template
  bool tail = false;
  std::string_view raw;     // as written, between ` or } and ${ or `
  std::string_view cooked;  // decoded; meaningless when !has_cooked
};

struct TemplateLiteral : Node {
  ZORUZE_NODE_KIND(TemplateLiteral);
  NodeList<TemplateElement*> quasis;  // expressions.size + 1 elements
  NodeList<Node*> expressions;
};

// ---------------------------------------------------------------------------------------------
// Expressions

struct ThisExpression : Node {
  ZORUZE_NODE_KIND(ThisExpression);
};

struct Super : Node {
  ZORUZE_NODE_KIND(Super);
};

struct ArrayExpression : Node {
  ZORUZE_NODE_KIND(ArrayExpression);
  NodeList<Node*> elements;  // null for a hole; SpreadElement
};

struct Property : Node {
  ZORUZE_NODE_KIND(Property);
  PropertyKind kind_of = PropertyKind::Init;
  bool method = false;
  bool shorthand = false;  // `{ a }`: key and value name the same identifier
  bool computed = false;
  Node* key;    // IdentifierName, StringLiteral, NumericLiteral, BigIntLiteral or (computed) an expression
  Node* value;  // expression; in an ObjectPattern a pattern; for methods a Function (Expression)
};

struct ObjectExpression : Node {
  ZORUZE_NODE_KIND(ObjectExpression);
  NodeList<Node*> properties;  // Property or SpreadElement
};

struct SpreadElement : Node {
  ZORUZE_NODE_KIND(SpreadElement);
  Node* argument;
};

struct UnaryExpression : Node {
  ZORUZE_NODE_KIND(UnaryExpression);
  UnaryOp op;
  Node* argument;
};

struct UpdateExpression : Node {
  ZORUZE_NODE_KIND(UpdateExpression);
  UpdateOp op;
  bool prefix = false;
  Node* argument;
};

struct BinaryExpression : Node {
  ZORUZE_NODE_KIND(BinaryExpression);
  BinaryOp op;
  Node* left;
  Node* right;
};

struct PrivateInExpression : Node {
  ZORUZE_NODE_KIND(PrivateInExpression);
  PrivateIdentifier* left;  // #x in o
  Node* right;
};

struct LogicalExpression : Node {
  ZORUZE_NODE_KIND(LogicalExpression);
  LogicalOp op;
  Node* left;
  Node* right;
};

struct AssignmentExpression : Node {
  ZORUZE_NODE_KIND(AssignmentExpression);
  AssignOp op;
  Node* left;  // IdentifierReference, a member expression, ObjectPattern/ArrayPattern (op Assign), TS wrappers
  Node* right;
};

struct ConditionalExpression : Node {
  ZORUZE_NODE_KIND(ConditionalExpression);
  Node* test;
  Node* consequent;
  Node* alternate;
};

struct CallExpression : Node {
  ZORUZE_NODE_KIND(CallExpression);
  bool optional = false;      // `f?.()`
  bool pure = false;          // marked /* @__PURE__ */ or /* #__PURE__ */
  NodeList<Node*> arguments;  // expressions and SpreadElement
  Node* callee;
  TSTypeParameterInstantiation* type_arguments;
};

struct NewExpression : Node {
  ZORUZE_NODE_KIND(NewExpression);
  bool has_arguments = true;  // false for `new X` without parentheses
  bool pure = false;
  NodeList<Node*> arguments;
  Node* callee;
  TSTypeParameterInstantiation* type_arguments;
};

struct StaticMemberExpression : Node {
  ZORUZE_NODE_KIND(StaticMemberExpression);
  bool optional = false;  // `a?.b`
  Node* object;
  IdentifierName* property;
};

struct ComputedMemberExpression : Node {
  ZORUZE_NODE_KIND(ComputedMemberExpression);
  bool optional = false;  // `a?.[b]`
  Node* object;
  Node* expression;
};

struct PrivateFieldExpression : Node {
  ZORUZE_NODE_KIND(PrivateFieldExpression);
  bool optional = false;
  Node* object;
  PrivateIdentifier* field;
};

// The whole of an optional chain `a?.b.c()`: parentheses around it end the chain.
struct ChainExpression : Node {
  ZORUZE_NODE_KIND(ChainExpression);
  Node* expression;  // CallExpression, a member expression, or TSNonNullExpression
};

struct SequenceExpression : Node {
  ZORUZE_NODE_KIND(SequenceExpression);
  NodeList<Node*> expressions;
};

struct TaggedTemplateExpression : Node {
  ZORUZE_NODE_KIND(TaggedTemplateExpression);
  Node* tag;
  TSTypeParameterInstantiation* type_arguments;
  TemplateLiteral* quasi;
};

struct YieldExpression : Node {
  ZORUZE_NODE_KIND(YieldExpression);
  bool delegate = false;
  Node* argument;
};

struct AwaitExpression : Node {
  ZORUZE_NODE_KIND(AwaitExpression);
  Node* argument;
};

// new.target, import.meta
struct MetaProperty : Node {
  ZORUZE_NODE_KIND(MetaProperty);
  IdentifierName* meta;
  IdentifierName* property;
};

// import(source, options)
struct ImportExpression : Node {
  ZORUZE_NODE_KIND(ImportExpression);
  Node* source;
  Node* options;
};

// ---------------------------------------------------------------------------------------------
// Patterns

struct ArrayPattern : Node {
  ZORUZE_NODE_KIND(ArrayPattern);
  bool optional = false;
  NodeList<Node*> elements;  // null holes; RestElement last
  Node* type_annotation;
};

struct ObjectPattern : Node {
  ZORUZE_NODE_KIND(ObjectPattern);
  bool optional = false;
  NodeList<Node*> properties;  // Property (value is a pattern) or RestElement
  Node* type_annotation;
};

struct AssignmentPattern : Node {
  ZORUZE_NODE_KIND(AssignmentPattern);
  Node* left;
  Node* right;
};

struct RestElement : Node {
  ZORUZE_NODE_KIND(RestElement);
  Node* argument;
  Node* type_annotation;
};

// ---------------------------------------------------------------------------------------------
// JSX

struct JSXIdentifier : Node {
  ZORUZE_NODE_KIND(JSXIdentifier);
  std::string_view name;  // may contain '-'
};

struct JSXNamespacedName : Node {
  ZORUZE_NODE_KIND(JSXNamespacedName);
  JSXIdentifier* ns;
  JSXIdentifier* name;
};

struct JSXMemberExpression : Node {
  ZORUZE_NODE_KIND(JSXMemberExpression);
  Node* object;  // JSXIdentifier or JSXMemberExpression (`this` is a JSXIdentifier named this)
  JSXIdentifier* property;
};

struct JSXEmptyExpression : Node {
  ZORUZE_NODE_KIND(JSXEmptyExpression);
};

struct JSXExpressionContainer : Node {
  ZORUZE_NODE_KIND(JSXExpressionContainer);
  Node* expression;  // or JSXEmptyExpression
};

struct JSXSpreadChild : Node {
  ZORUZE_NODE_KIND(JSXSpreadChild);
  Node* expression;
};

struct JSXText : Node {
  ZORUZE_NODE_KIND(JSXText);
  std::string_view value;  // entities decoded
  std::string_view raw;
};

struct JSXAttribute : Node {
  ZORUZE_NODE_KIND(JSXAttribute);
  Node* name;   // JSXIdentifier or JSXNamespacedName
  Node* value;  // null, StringLiteral (entities decoded), JSXExpressionContainer, JSXElement, JSXFragment
};

struct JSXSpreadAttribute : Node {
  ZORUZE_NODE_KIND(JSXSpreadAttribute);
  Node* argument;
};

struct JSXOpeningElement : Node {
  ZORUZE_NODE_KIND(JSXOpeningElement);
  bool self_closing = false;
  NodeList<Node*> attributes;  // JSXAttribute or JSXSpreadAttribute
  Node* name;  // JSXIdentifier, JSXNamespacedName or JSXMemberExpression
  TSTypeParameterInstantiation* type_arguments;
};

struct JSXClosingElement : Node {
  ZORUZE_NODE_KIND(JSXClosingElement);
  Node* name;
};

struct JSXElement : Node {
  ZORUZE_NODE_KIND(JSXElement);
  NodeList<Node*> children;  // JSXText, JSXExpressionContainer, JSXSpreadChild, JSXElement, JSXFragment
  JSXOpeningElement* opening;
  JSXClosingElement* closing;  // null when self-closing
};

struct JSXFragment : Node {
  ZORUZE_NODE_KIND(JSXFragment);
  NodeList<Node*> children;
};

// ---------------------------------------------------------------------------------------------
// TypeScript expressions

struct TSAsExpression : Node {
  ZORUZE_NODE_KIND(TSAsExpression);
  Node* expression;
  Node* type;  // `as const` is a TSTypeReference named const
};

struct TSSatisfiesExpression : Node {
  ZORUZE_NODE_KIND(TSSatisfiesExpression);
  Node* expression;
  Node* type;
};

struct TSTypeAssertion : Node {
  ZORUZE_NODE_KIND(TSTypeAssertion);
  Node* type;  // <T>expr
  Node* expression;
};

struct TSNonNullExpression : Node {
  ZORUZE_NODE_KIND(TSNonNullExpression);
  Node* expression;
};

struct TSInstantiationExpression : Node {
  ZORUZE_NODE_KIND(TSInstantiationExpression);
  Node* expression;
  TSTypeParameterInstantiation* type_arguments;
};

// ---------------------------------------------------------------------------------------------
// TypeScript declarations

struct TSInterfaceHeritage : Node {
  ZORUZE_NODE_KIND(TSInterfaceHeritage);
  Node* expression;  // IdentifierReference or a StaticMemberExpression chain
  TSTypeParameterInstantiation* type_arguments;
};

struct TSClassImplements : Node {
  ZORUZE_NODE_KIND(TSClassImplements);
  Node* expression;  // IdentifierReference or TSQualifiedName
  TSTypeParameterInstantiation* type_arguments;
};

struct TSInterfaceDeclaration : Node {
  ZORUZE_NODE_KIND(TSInterfaceDeclaration);
  bool declare = false;
  NodeList<TSInterfaceHeritage*> extends;
  BindingIdentifier* id;
  TSTypeParameterDeclaration* type_parameters;
  NodeList<Node*> body;  // signatures
};

struct TSTypeAliasDeclaration : Node {
  ZORUZE_NODE_KIND(TSTypeAliasDeclaration);
  bool declare = false;
  BindingIdentifier* id;
  TSTypeParameterDeclaration* type_parameters;
  Node* type;
};

struct TSEnumMember : Node {
  ZORUZE_NODE_KIND(TSEnumMember);
  Node* id;  // IdentifierName or StringLiteral (or a computed string/template in error recovery)
  Node* initializer;
};

struct TSEnumDeclaration : Node {
  ZORUZE_NODE_KIND(TSEnumDeclaration);
  bool is_const = false;
  bool declare = false;
  NodeList<TSEnumMember*> members;
  BindingIdentifier* id;
};

struct TSModuleBlock : Node {
  ZORUZE_NODE_KIND(TSModuleBlock);
  NodeList<Node*> body;
};

// namespace A.B { } is TSModuleDeclaration(A, body: TSModuleDeclaration(B, body: block)).
struct TSModuleDeclaration : Node {
  ZORUZE_NODE_KIND(TSModuleDeclaration);
  ModuleDeclarationKind kind_of = ModuleDeclarationKind::Namespace;
  bool declare = false;
  Node* id;    // BindingIdentifier, or StringLiteral for `declare module "x"`; `global` for Global
  Node* body;  // TSModuleBlock, a nested TSModuleDeclaration (dotted name), or null (`declare module "x";`)
};

struct TSExternalModuleReference : Node {
  ZORUZE_NODE_KIND(TSExternalModuleReference);
  StringLiteral* expression;  // require("x")
};

// import x = require("y"); import x = A.B; export import x = A.B;
struct TSImportEqualsDeclaration : Node {
  ZORUZE_NODE_KIND(TSImportEqualsDeclaration);
  ImportExportKind import_kind = ImportExportKind::Value;
  bool is_export = false;
  BindingIdentifier* id;
  Node* module_reference;  // TSExternalModuleReference, IdentifierReference or TSQualifiedName
};

// export = x;
struct TSExportAssignment : Node {
  ZORUZE_NODE_KIND(TSExportAssignment);
  Node* expression;
};

// export as namespace X;
struct TSNamespaceExportDeclaration : Node {
  ZORUZE_NODE_KIND(TSNamespaceExportDeclaration);
  IdentifierName* id;
};

struct TSIndexSignature : Node {
  ZORUZE_NODE_KIND(TSIndexSignature);
  bool readonly = false;
  bool is_static = false;
  NodeList<BindingIdentifier*> parameters;  // with type annotations
  Node* type_annotation;
};

// ---------------------------------------------------------------------------------------------
// TypeScript types

enum class TSKeyword : std::uint8_t {
  Any, Unknown, Number, String, Boolean, BigInt, Symbol, Object, Never, Void, Undefined, Null,
  Intrinsic,
};

struct TSKeywordType : Node {
  ZORUZE_NODE_KIND(TSKeywordType);
  TSKeyword keyword;
};

struct TSThisType : Node {
  ZORUZE_NODE_KIND(TSThisType);
};

struct TSQualifiedName : Node {
  ZORUZE_NODE_KIND(TSQualifiedName);
  Node* left;  // IdentifierReference or TSQualifiedName
  IdentifierName* right;
};

struct TSTypeReference : Node {
  ZORUZE_NODE_KIND(TSTypeReference);
  Node* type_name;  // IdentifierReference or TSQualifiedName
  TSTypeParameterInstantiation* type_arguments;
};

struct TSUnionType : Node {
  ZORUZE_NODE_KIND(TSUnionType);
  NodeList<Node*> types;
};

struct TSIntersectionType : Node {
  ZORUZE_NODE_KIND(TSIntersectionType);
  NodeList<Node*> types;
};

struct TSArrayType : Node {
  ZORUZE_NODE_KIND(TSArrayType);
  Node* element_type;
};

struct TSTupleType : Node {
  ZORUZE_NODE_KIND(TSTupleType);
  NodeList<Node*> element_types;
};

struct TSNamedTupleMember : Node {
  ZORUZE_NODE_KIND(TSNamedTupleMember);
  bool optional = false;
  IdentifierName* label;
  Node* element_type;
};

struct TSOptionalType : Node {
  ZORUZE_NODE_KIND(TSOptionalType);
  Node* type;
};

struct TSRestType : Node {
  ZORUZE_NODE_KIND(TSRestType);
  Node* type;
};

struct TSFunctionType : Node {
  ZORUZE_NODE_KIND(TSFunctionType);
  NodeList<FormalParameter*> params;
  TSTypeParameterDeclaration* type_parameters;
  Node* this_type;
  Node* return_type;
};

struct TSConstructorType : Node {
  ZORUZE_NODE_KIND(TSConstructorType);
  bool abstract = false;
  NodeList<FormalParameter*> params;
  TSTypeParameterDeclaration* type_parameters;
  Node* return_type;
};

struct TSTypeLiteral : Node {
  ZORUZE_NODE_KIND(TSTypeLiteral);
  NodeList<Node*> members;
};

struct TSPropertySignature : Node {
  ZORUZE_NODE_KIND(TSPropertySignature);
  bool computed = false;
  bool optional = false;
  bool readonly = false;
  Node* key;
  Node* type_annotation;
};

struct TSMethodSignature : Node {
  ZORUZE_NODE_KIND(TSMethodSignature);
  bool computed = false;
  bool optional = false;
  MethodKind kind_of = MethodKind::Method;  // Method, Get or Set
  NodeList<FormalParameter*> params;
  Node* key;
  TSTypeParameterDeclaration* type_parameters;
  Node* this_type;
  Node* return_type;
};

struct TSCallSignatureDeclaration : Node {
  ZORUZE_NODE_KIND(TSCallSignatureDeclaration);
  NodeList<FormalParameter*> params;
  TSTypeParameterDeclaration* type_parameters;
  Node* this_type;
  Node* return_type;
};

struct TSConstructSignatureDeclaration : Node {
  ZORUZE_NODE_KIND(TSConstructSignatureDeclaration);
  NodeList<FormalParameter*> params;
  TSTypeParameterDeclaration* type_parameters;
  Node* return_type;
};

enum class TSTypeOperatorKind : std::uint8_t { Keyof, Unique, Readonly };

struct TSTypeOperator : Node {
  ZORUZE_NODE_KIND(TSTypeOperator);
  TSTypeOperatorKind op;
  Node* type;
};

struct TSIndexedAccessType : Node {
  ZORUZE_NODE_KIND(TSIndexedAccessType);
  Node* object_type;
  Node* index_type;
};

struct TSConditionalType : Node {
  ZORUZE_NODE_KIND(TSConditionalType);
  Node* check_type;
  Node* extends_type;
  Node* true_type;
  Node* false_type;
};

struct TSTypeParameter : Node {
  ZORUZE_NODE_KIND(TSTypeParameter);
  bool in = false;
  bool out = false;
  bool is_const = false;
  BindingIdentifier* name;
  Node* constraint;
  Node* default_type;
};

struct TSInferType : Node {
  ZORUZE_NODE_KIND(TSInferType);
  TSTypeParameter* type_parameter;  // `infer U extends X`
};

// + and - modifiers of mapped types
enum class TSMappedModifier : std::uint8_t { None, True, Plus, Minus };

struct TSMappedType : Node {
  ZORUZE_NODE_KIND(TSMappedType);
  TSMappedModifier optional = TSMappedModifier::None;
  TSMappedModifier readonly = TSMappedModifier::None;
  TSTypeParameter* type_parameter;  // name and `in` constraint
  Node* name_type;                  // `as` clause
  Node* type_annotation;
};

struct TSLiteralType : Node {
  ZORUZE_NODE_KIND(TSLiteralType);
  Node* literal;  // StringLiteral, NumericLiteral, BigIntLiteral, BooleanLiteral, UnaryExpression (-1), TemplateLiteral (no substitutions)
};

struct TSTemplateLiteralType : Node {
  ZORUZE_NODE_KIND(TSTemplateLiteralType);
  NodeList<TemplateElement*> quasis;
  NodeList<Node*> types;
};

struct TSImportType : Node {
  ZORUZE_NODE_KIND(TSImportType);
  Node* argument;  // a TSLiteralType of a string
  Node* options;   // import("x", { with: ... }) object, else null
  Node* qualifier;  // IdentifierReference / TSQualifiedName after the dot, else null
  TSTypeParameterInstantiation* type_arguments;
};

struct TSTypeQuery : Node {
  ZORUZE_NODE_KIND(TSTypeQuery);
  Node* expr_name;  // IdentifierReference, TSQualifiedName or TSImportType
  TSTypeParameterInstantiation* type_arguments;
};

struct TSTypePredicate : Node {
  ZORUZE_NODE_KIND(TSTypePredicate);
  bool asserts = false;
  Node* parameter_name;  // IdentifierName or TSThisType
  Node* type_annotation;  // null for `asserts x`
};

struct TSTypeParameterDeclaration : Node {
  ZORUZE_NODE_KIND(TSTypeParameterDeclaration);
  NodeList<TSTypeParameter*> params;
};

struct TSTypeParameterInstantiation : Node {
  ZORUZE_NODE_KIND(TSTypeParameterInstantiation);
  NodeList<Node*> params;
};

#undef ZORUZE_NODE_KIND

}  // namespace zoruze::js
