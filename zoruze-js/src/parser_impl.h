// The parser's internal state and its functions, shared by the parser_*.cc files.
//
// A fatal syntax error stops the lexer (every later token is Eof), so every caller unwinds
// without checks; early errors (a valid token sequence that is still wrong) are recorded and
// parsing goes on. A speculative parse (arrow functions, TypeScript type arguments) saves the
// lexer state, and goes back to it when any error was recorded.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "arena.h"
#include "ast.h"
#include "diagnostics.h"
#include "lexer.h"

namespace zoruze::js {

class Parser {
 public:
  Parser(Arena& arena, std::string_view source, SourceKind kind, bool module_goal);
  Program* parse_program();
  Node* parse_single_expression();
  std::vector<Diagnostic>& errors() { return errors_; }
  bool saw_module_syntax() const { return saw_module_syntax_; }
  bool saw_top_level_await() const { return saw_top_level_await_; }
  bool saw_html_comment() const { return lx_.saw_html_comment(); }

  // ---- shared helpers (parser.cc)
  Arena& a_;
  std::string_view src_;
  SourceKind kind_;
  bool ts_;
  bool jsx_;
  bool dts_;
  bool module_;
  std::vector<Diagnostic> errors_;
  std::vector<Comment> comments_;
  Lexer lx_;
  std::uint32_t prev_end_ = 0;
  bool failed_ = false;
  int speculating_ = 0;
  int depth_ = 0;
  bool saw_module_syntax_ = false;
  bool saw_top_level_await_ = false;

  // Function and class context, saved and restored around each function body.
  struct Context {
    bool strict = false;
    bool in_function = false;
    bool is_async = false;
    bool is_generator = false;
    bool allow_return = false;
    bool allow_super_call = false;
    bool allow_super_prop = false;
    bool allow_new_target = false;
    bool in_class_field = false;  // `arguments` is an error
    bool in_static_block = false;
    bool in_params = false;       // yield/await expressions are errors
    bool top_level = true;        // module top level: await allowed
    bool in_ambient = false;      // declare / .d.ts
    int in_iteration = 0;
    int in_switch = 0;
  };
  Context ctx_;
  struct LabelEntry {
    std::string_view name;
    Span span;
    bool loop;
    std::uint32_t body_start;  // where the labelled statement starts
  };
  std::vector<LabelEntry> labels_;
  bool no_in_ = false;                // `in` is not an operator (for-statement heads)
  bool no_arrow_return_type_ = false;  // `a ? (b) : c => d`
  bool in_decorator_ = false;
  bool no_conditional_type_ = false;  // in the extends clause of a conditional type
  // Nesting of type arguments; a guess that `<` in an expression starts type arguments gives
  // up beyond 100 levels, so `a < b < c < ...` stays linear.
  int type_args_depth_ = 0;
  int type_args_limit_ = 1 << 30;

  // Errors that only count when a literal does not become a pattern: `{ a = 1 }`, duplicate
  // __proto__.
  std::vector<Diagnostic> cover_errors_;
  // Kept by source position, not by node, so they stay right when a failed speculative parse
  // gives its nodes back to the arena.
  std::vector<std::uint32_t> spread_with_comma_;  // starts of `...a,` in literals: not a rest
  std::unordered_set<std::uint64_t> parenthesized_;  // spans of literal/logical/unary nodes in ()
  static std::uint64_t span_key(const Node* n) {
    return (std::uint64_t{n->span.start} << 32) | n->span.end;
  }
  bool is_parenthesized(const Node* n) const { return parenthesized_.count(span_key(n)) != 0; }
  std::unordered_set<std::uint32_t> not_arrow_;     // positions of ( that start no arrow

  // Private names of the classes being parsed.
  struct ClassScope {
    std::vector<std::pair<std::string_view, int>> declared;  // name, 1 get 2 set 3 other (+4 static)
    std::vector<PrivateIdentifier*> used;
  };
  std::vector<ClassScope> classes_;

  // Exported names of the module and the local names exported without `from`.
  std::unordered_map<std::string_view, Span> exported_;
  std::vector<IdentifierReference*> export_locals_;
  std::unordered_set<std::string_view> top_level_names_;
  int scope_depth_ = 0;  // 0: top level of the program (for var/let/function names)

  std::vector<Node*> scratch_;  // a stack of list items; see finish_list
  std::vector<std::pair<std::string_view, Span>> param_names_;  // check_params, reused

  const Token& tok() const { return lx_.tok(); }
  Tok cur() const { return lx_.tok().kind; }
  std::uint32_t start() const { return lx_.tok().start; }
  Span span_from(std::uint32_t s) const { return Span{s, prev_end_ < s ? s : prev_end_}; }
  void next() {
    prev_end_ = lx_.tok().end;
    lx_.next();
  }
  bool at(Tok k) const { return cur() == k; }
  bool eat(Tok k) {
    if (cur() != k) return false;
    next();
    return true;
  }
  bool at_contextual(std::string_view word) const {
    return cur() == Tok::Identifier && tok().value == word && !tok().escaped;
  }
  bool eat_contextual(std::string_view word) {
    if (!at_contextual(word)) return false;
    next();
    return true;
  }
  // The first character after the current token, skipping spaces, tabs and line breaks; '\0'
  // when a comment or the end follows (callers then use the lexer's peek()).
  char next_char() const {
    std::uint32_t p = tok().end;
    while (p < src_.size() && (src_[p] == ' ' || src_[p] == '\t' || src_[p] == '\n' || src_[p] == '\r')) ++p;
    if (p >= src_.size() || src_[p] == '/') return '\0';
    return src_[p];
  }
  void expect(Tok k) {
    if (cur() == k) [[likely]]
      next();
    else
      expect_failed(k);
  }
  [[gnu::noinline]] void expect_failed(Tok k);
  void expect_contextual(std::string_view word);
  void semicolon();
  bool can_insert_semicolon() const {
    return cur() == Tok::Semicolon || cur() == Tok::RBrace || cur() == Tok::Eof || tok().nl_before;
  }
  void fatal(Diagnostic d);
  void early(Diagnostic d);
  void unexpected();
  bool enter() {  // depth guard; false (and fatal) when too deep
    if (++depth_ > max_depth) [[unlikely]]
      return too_deep();
    return true;
  }
  static constexpr int max_depth = 1500;
  [[gnu::noinline]] bool too_deep();
  void leave() { --depth_; }
  struct DepthScope {
    Parser& p;
    bool ok;
    explicit DepthScope(Parser& parser) : p(parser), ok(parser.enter()) {}
    ~DepthScope() { p.leave(); }
  };

  template <typename T>
  T* make(Span s) {
    return make_node<T>(a_, s);
  }
  std::size_t mark() const { return scratch_.size(); }
  template <typename T = Node>
  NodeList<T*> finish_list(std::size_t m) {
    NodeList<T*> list;
    list.size = static_cast<std::uint32_t>(scratch_.size() - m);
    if (list.size) {
      list.data = static_cast<T**>(a_.allocate(sizeof(T*) * list.size, alignof(T*)));
      for (std::uint32_t i = 0; i < list.size; ++i) list.data[i] = static_cast<T*>(scratch_[m + i]);
    }
    scratch_.resize(m);
    return list;
  }
  Node* dummy_expression(std::uint32_t s);

  // Speculation
  struct Snapshot {
    Lexer::State lexer;
    std::uint32_t prev_end;
    std::size_t cover_errors;
    std::size_t scratch;
    bool failed;
    std::size_t classes_used;
    Arena::Mark arena;  // nodes made during a failed attempt are given back
  };
  Snapshot snapshot();
  void rewind(const Snapshot& s);
  bool speculation_failed(const Snapshot& s) const;

  // Names
  bool is_reserved_word(std::string_view name) const;       // in the current strictness
  bool is_strict_reserved(std::string_view name) const;
  bool at_identifier() const;  // an identifier token usable as a name here (not reserved)
  // Only names of these lengths can be restricted: let (3), yield await static public (5, 6),
  // package private (7), interface protected arguments (9), implements (10); a binding also
  // eval (4). Names spelled with escapes are always checked.
  // Their first letters: a i l p s y, and e for a binding.
  static constexpr unsigned restricted_lengths = 1u << 3 | 1u << 5 | 1u << 6 | 1u << 7 |
                                                 1u << 9 | 1u << 10;
  static constexpr unsigned restricted_firsts = 1u << ('a' - 'a') | 1u << ('i' - 'a') |
                                                1u << ('l' - 'a') | 1u << ('p' - 'a') |
                                                1u << ('s' - 'a') | 1u << ('y' - 'a');
  static bool maybe_restricted(std::string_view name, unsigned lengths, unsigned firsts) {
    if (name.size() > 10 || !(lengths >> name.size() & 1)) return false;
    const unsigned first = static_cast<unsigned char>(name[0]) - 'a';
    return first < 26 && (firsts >> first & 1);
  }
  void check_identifier_reference(std::string_view name, Span at, bool escaped) {
    if (escaped || maybe_restricted(name, restricted_lengths, restricted_firsts))
      check_restricted_reference(name, at, escaped);
  }
  void check_binding_name(std::string_view name, Span at, bool escaped) {
    if (escaped || maybe_restricted(name, restricted_lengths | 1u << 4,
                                    restricted_firsts | 1u << ('e' - 'a')))
      check_restricted_binding(name, at, escaped);
  }
  void check_restricted_reference(std::string_view name, Span at, bool escaped);
  void check_restricted_binding(std::string_view name, Span at, bool escaped);
  BindingIdentifier* parse_binding_identifier();
  IdentifierName* parse_identifier_name();  // any identifier or keyword
  IdentifierReference* parse_identifier_reference();
  StringLiteral* parse_string_literal();

  // ---- expressions (parser_expr.cc)
  Node* parse_expression();
  Node* parse_assignment();
  Node* parse_conditional(std::uint32_t s, Node* test);
  Node* parse_binary(int min_prec);
  Node* parse_binary_rest(int min_prec, Node* left, std::uint32_t s);
  Node* parse_unary();
  Node* parse_update_or_lhs();
  Node* parse_lhs();
  Node* parse_call_tail(Node* callee, std::uint32_t s, bool no_call, bool pure);
  Node* parse_new();
  Node* parse_primary();
  Node* parse_paren_expression();
  Node* parse_array_literal();
  Node* parse_object_literal();
  Node* parse_property_key(bool* computed);
  Node* parse_template(Node* tag, std::uint32_t s, TSTypeParameterInstantiation* type_args);
  TemplateLiteral* parse_template_literal(bool tagged);
  Node* parse_function_expression(std::uint32_t s, bool is_async);
  Node* parse_yield();
  Node* parse_await(std::uint32_t s);
  Node* parse_import_expression(std::uint32_t s);
  NodeList<Node*> parse_arguments();
  Node* parse_regexp();
  Node* try_parse_arrow(std::uint32_t s, bool is_async);
  Node* parse_arrow_from_identifier(std::uint32_t s, bool is_async);
  Node* parse_arrow_body(ArrowFunctionExpression* arrow, std::uint32_t s, bool is_async,
                         bool simple_params);
  Node* to_assignment_target(Node* expr, bool simple_only);
  bool is_simple_target(Node* expr) const;
  void flush_cover_errors(std::size_t from) {
    if (cover_errors_.size() > from) [[unlikely]]
      flush_cover_errors_from(from);
  }
  void flush_cover_errors_from(std::size_t from);

  // ---- statements (parser_stmt.cc)
  void parse_directives_and_body(bool function_body, NodeList<Node*>* out, bool* strict_set,
                                 Span* use_strict_span);
  Node* parse_statement_list_item();
  Node* parse_statement(bool single);
  Node* parse_block_statement_node();
  BlockStatement* parse_block();
  Node* parse_variable_declaration(std::uint32_t s, VariableKind k, bool in_for, bool declare);
  Node* parse_if();
  Node* parse_for();
  Node* parse_while();
  Node* parse_do_while();
  Node* parse_return();
  Node* parse_break_continue(bool is_break);
  Node* parse_throw();
  Node* parse_try();
  Node* parse_switch();
  Node* parse_with();
  Node* parse_labeled_or_expression();
  Node* parse_expression_statement(std::uint32_t s, Node* expr);
  bool at_let_declaration(bool single) ;
  bool at_using_declaration();
  bool at_await_using_declaration();

  // patterns
  Node* parse_binding_target();
  Node* parse_binding_element();  // target with optional default
  Node* parse_array_pattern();
  Node* parse_object_pattern();
  void collect_bound_names(Node* pattern, std::vector<std::pair<std::string_view, Span>>& out);

  // ---- functions and classes (parser_class.cc)
  Function* parse_function(std::uint32_t s, bool is_async, FunctionType type, bool id_required,
                           bool declare);
  void parse_function_params_and_body(Function* f, bool is_async, bool is_generator,
                                      bool is_method, bool is_constructor, bool derived,
                                      bool allow_no_body);
  NodeList<FormalParameter*> parse_formal_parameters(Node** this_type, bool* simple);
  FormalParameter* parse_formal_parameter(bool* simple);
  void check_params(NodeList<FormalParameter*> params, bool strict, bool allow_duplicates,
                    Span use_strict);
  BlockStatement* parse_function_body(bool* became_strict, Span* use_strict);
  Class* parse_class(std::uint32_t s, ClassType type, NodeList<Decorator*> decorators,
                     bool declare, bool abstract);
  Node* parse_class_member(bool derived, Span* constructor_span);
  NodeList<Decorator*> parse_decorators();
  Decorator* parse_decorator();
  void declare_private(std::string_view name, int what, Span at);
  void end_class_scope();

  // ---- modules (parser_module.cc)
  Node* parse_import_declaration();
  Node* parse_export_declaration(NodeList<Decorator*> decorators);
  void parse_import_attributes(NodeList<ImportAttribute*>* out, bool* has_clause);
  Node* parse_module_export_name();
  void add_export_name(std::string_view name, Span at);
  void check_exports();

  // ---- TypeScript (parser_ts.cc)
  Node* parse_type();
  Node* parse_type_no_conditional();
  Node* parse_union_type();
  Node* parse_intersection_type();
  Node* parse_type_operator();
  Node* parse_postfix_type();
  Node* parse_primary_type();
  Node* parse_type_annotation_opt();  // `: T` or null
  Node* parse_return_type_opt(bool arrow);  // `: T` including predicates
  Node* parse_type_or_predicate();
  Node* parse_type_reference();
  Node* parse_entity_name(bool allow_reserved);
  Node* parse_type_literal_or_mapped();
  Node* parse_type_member();
  Node* parse_tuple_type();
  Node* parse_function_type(std::uint32_t s, bool constructor, bool abstract);
  Node* parse_template_literal_type();
  Node* parse_import_type(std::uint32_t s);
  Node* parse_type_query(std::uint32_t s);
  TSTypeParameterDeclaration* parse_type_parameters_opt();
  TSTypeParameter* parse_type_parameter();
  TSTypeParameterInstantiation* parse_type_arguments();
  TSTypeParameterInstantiation* try_parse_type_arguments_in_expression();
  bool at_start_of_function_type();
  Node* parse_ts_declaration(std::uint32_t s, bool declare, bool* handled);
  Node* parse_interface(std::uint32_t s, bool declare);
  Node* parse_type_alias(std::uint32_t s, bool declare);
  Node* parse_enum(std::uint32_t s, bool is_const, bool declare);
  Node* parse_module_declaration(std::uint32_t s, bool declare);
  Node* parse_module_block();
  Node* parse_import_equals(std::uint32_t s, BindingIdentifier* id, ImportExportKind kind,
                            bool is_export);
  Node* try_parse_generic_arrow(std::uint32_t s, bool is_async);
  Node* parse_type_assertion(std::uint32_t s);
  TSIndexSignature* try_parse_index_signature(std::uint32_t s);

  // ---- JSX (parser_jsx.cc)
  // At '<' in an expression: the element or fragment, and the token after it.
  Node* parse_jsx_element_or_fragment(std::uint32_t s, bool in_child);
  // After '<' (the current token is the one after it, read as a tag token). Returns with the
  // closing '>' as the current token, not yet consumed.
  Node* parse_jsx_after_lt(std::uint32_t s);
  Node* parse_jsx_element_name();
  JSXIdentifier* parse_jsx_identifier();
  void next_tag() {
    prev_end_ = lx_.tok().end;
    lx_.next_jsx_tag();
  }
  void next_child() {
    prev_end_ = lx_.tok().end;
    lx_.next_jsx_child();
  }
};

bool same_jsx_name(const Node* a, const Node* b);
std::string jsx_name_text(const Node* n);

}  // namespace zoruze::js
