// The printer's machinery, shared by printer.cc (entry points, comments), printer_stmt.cc
// (statements, modules, functions, classes, names) and printer_expr.cc (expressions). The
// output helpers stay here, inline, since every part writes through them.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"
#include "printer.h"

namespace zoruze::js::printer_detail {

using namespace std::string_view_literals;

// The printer's output: a std::string with the length in use beside its size, so that
// appending a byte or a short run is a bounds check and a copy, inline (the string's own
// push_back and append are calls). take() hands the text over without a copy. The capacity
// is reserved at once; the string's size (zero-filled by resize) follows the writes in steps
// of `step`, so the filling happens in cache right before the bytes are written.
class OutputBuffer {
 public:
  void reserve(std::size_t n) { buf_.reserve(n); }
  std::size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  char back() const { return buf_[len_ - 1]; }
  operator std::string_view() const { return std::string_view(buf_.data(), len_); }

  [[gnu::always_inline]] OutputBuffer& operator+=(char c) {
    if (len_ == buf_.size()) [[unlikely]] grow(1);
    buf_[len_++] = c;
    return *this;
  }
  [[gnu::always_inline]] OutputBuffer& operator+=(std::string_view s) {
    if (s.size() > buf_.size() - len_) [[unlikely]] grow(s.size());
    copy_short(buf_.data() + len_, s.data(), s.size());
    len_ += s.size();
    return *this;
  }
  OutputBuffer& operator+=(const char* s) { return *this += std::string_view(s); }
  void append(std::size_t n, char c) {
    if (n > buf_.size() - len_) grow(n);
    if (n) std::memset(buf_.data() + len_, c, n);
    len_ += n;
  }
  // `n` tabs: up to 16 as one fixed-size store (the buffer keeps room for it), more by memset.
  [[gnu::always_inline]] void append_tabs(std::size_t n) {
    static constexpr char tabs[16] = {'\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t',
                                      '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t'};
    if (n > 16) [[unlikely]] return append(n, '\t');
    if (buf_.size() - len_ < 16) [[unlikely]] grow(16);
    std::memcpy(buf_.data() + len_, tabs, 16);
    len_ += n;
  }
  // Room for `n` more bytes; the caller then writes through tail() and commits with advance().
  [[gnu::always_inline]] void ensure(std::size_t n) {
    if (n > buf_.size() - len_) [[unlikely]] grow(n);
  }
  char* tail() { return buf_.data() + len_; }
  void advance(std::size_t n) { len_ += n; }
  void truncate(std::size_t n) { len_ = n; }

  // A copy of `n` bytes without a call for the short runs a printer writes (names, keywords,
  // punctuation): two overlapping loads and stores, never reading outside `src[0, n)`.
  [[gnu::always_inline]] static void copy_short(char* dst, const char* src, std::size_t n) {
    if (n >= 8) {
      if (n > 16) [[unlikely]] {
        std::memcpy(dst, src, n);
        return;
      }
      std::uint64_t a, b;
      std::memcpy(&a, src, 8);
      std::memcpy(&b, src + n - 8, 8);
      std::memcpy(dst, &a, 8);
      std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, src, 4);
      std::memcpy(&b, src + n - 4, 4);
      std::memcpy(dst, &a, 4);
      std::memcpy(dst + n - 4, &b, 4);
    } else if (n) {
      dst[0] = src[0];
      dst[n / 2] = src[n / 2];
      dst[n - 1] = src[n - 1];
    }
  }

  std::string take() {
    buf_.resize(len_);
    len_ = 0;
    return std::move(buf_);
  }

 private:
  static constexpr std::size_t step = 1024;

  [[gnu::noinline]] void grow(std::size_t more) {
    std::size_t want = buf_.size() + step;
    if (want < len_ + more) want = len_ + more;
    // Past the reserved capacity the string reallocates, to twice its capacity at least.
    buf_.resize(want);
  }

  std::string buf_;
  std::size_t len_ = 0;
};

// The quoted string literal of `value` appended to `out` (a std::string or an OutputBuffer).
template <typename Out>
void append_quoted(Out& out, std::string_view value);

enum Prec : int {
  Lowest = 0,
  Comma = 1,
  Assign = 2,  // also arrows, yield, spread
  Conditional = 3,
  Coalesce = 4,
  LogicalOr = 5,
  LogicalAnd = 6,
  BitOr = 7,
  BitXor = 8,
  BitAnd = 9,
  Equality = 10,
  Relational = 11,
  Shift = 12,
  Additive = 13,
  Multiplicative = 14,
  Exponent = 15,
  Prefix = 16,
  Postfix = 17,
  NewNoArgs = 18,
  Call = 19,  // calls, members, `new X()`, tagged templates
  Primary = 20,
};

enum Flags : unsigned {
  None = 0,
  ForbidIn = 1,
  ForbidCall = 2,
  ForbidChain = 4,
  InCallee = 8,
  NoTrailingComments = 16,  // a line break after this expression would end it (`a++`)
};

inline int binary_prec(BinaryOp op) {
  switch (op) {
    case BinaryOp::Eq:
    case BinaryOp::NotEq:
    case BinaryOp::StrictEq:
    case BinaryOp::StrictNotEq: return Equality;
    case BinaryOp::Less:
    case BinaryOp::LessEq:
    case BinaryOp::Greater:
    case BinaryOp::GreaterEq:
    case BinaryOp::In:
    case BinaryOp::Instanceof: return Relational;
    case BinaryOp::ShiftLeft:
    case BinaryOp::ShiftRight:
    case BinaryOp::ShiftRightUnsigned: return Shift;
    case BinaryOp::Add:
    case BinaryOp::Sub: return Additive;
    case BinaryOp::Mul:
    case BinaryOp::Div:
    case BinaryOp::Mod: return Multiplicative;
    case BinaryOp::Exp: return Exponent;
    case BinaryOp::BitOr: return BitOr;
    case BinaryOp::BitXor: return BitXor;
    case BinaryOp::BitAnd: return BitAnd;
  }
  return Lowest;
}

inline int logical_prec(LogicalOp op) {
  switch (op) {
    case LogicalOp::Or: return LogicalOr;
    case LogicalOp::And: return LogicalAnd;
    case LogicalOp::Coalesce: return Coalesce;
  }
  return Lowest;
}

// The precedence of the kinds whose precedence does not depend on their fields; -1 for the
// others (operators, `new`, numbers), which precedence() works out.
constexpr int fixed_precedence(NodeKind kind) {
  switch (kind) {
    case NodeKind::SequenceExpression: return Comma;
    case NodeKind::AssignmentExpression:
    case NodeKind::ArrowFunctionExpression:
    case NodeKind::YieldExpression:
    case NodeKind::SpreadElement: return Assign;
    case NodeKind::ConditionalExpression: return Conditional;
    case NodeKind::LogicalExpression:
    case NodeKind::BinaryExpression:
    case NodeKind::NewExpression:
    case NodeKind::NumericLiteral: return -1;
    case NodeKind::PrivateInExpression: return Relational;
    case NodeKind::UnaryExpression:
    case NodeKind::AwaitExpression: return Prefix;
    case NodeKind::UpdateExpression: return Postfix;
    case NodeKind::CallExpression:
    case NodeKind::StaticMemberExpression:
    case NodeKind::ComputedMemberExpression:
    case NodeKind::PrivateFieldExpression:
    case NodeKind::ChainExpression:
    case NodeKind::TaggedTemplateExpression:
    case NodeKind::ImportExpression: return Call;
    default: return Primary;
  }
}

inline constexpr std::array<signed char, 256> fixed_precedence_table = [] {
  std::array<signed char, 256> t{};
  for (int k = 0; k < 256; ++k)
    t[static_cast<std::size_t>(k)] =
        static_cast<signed char>(fixed_precedence(static_cast<NodeKind>(k)));
  return t;
}();

inline int precedence_of_fields(const Node* n);

inline int precedence(const Node* n) {
  int p = fixed_precedence_table[static_cast<std::uint8_t>(n->kind)];
  return p >= 0 ? p : precedence_of_fields(n);
}

inline int precedence_of_fields(const Node* n) {
  switch (n->kind) {
    case NodeKind::LogicalExpression: return logical_prec(as<LogicalExpression>(n)->op);
    case NodeKind::BinaryExpression: return binary_prec(as<BinaryExpression>(n)->op);
    case NodeKind::NewExpression: {
      const auto* e = as<NewExpression>(n);
      return e->has_arguments || !e->arguments.empty() ? Call : NewNoArgs;
    }
    case NodeKind::NumericLiteral: {
      const auto* num = as<NumericLiteral>(n);
      return num->raw.empty() && std::signbit(num->value) ? Prefix : Primary;
    }
    default: return Primary;
  }
}

// Bytes that glue to a neighbouring word: ASCII letters, digits, _ $ \ and every byte from
// 0x80 up (part of a non-ASCII identifier character). Bit 1: such a byte; bit 2: such a byte
// other than a backslash, which a name can print as it is.
inline constexpr std::array<unsigned char, 256> word_byte_table = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_' || c == '$' || c == '\\' || c >= 0x80;
    const int plain = word && c != '\\' ? 2 : 0;
    t[static_cast<std::size_t>(c)] = static_cast<unsigned char>((word ? 1 : 0) | plain);
  }
  return t;
}();

inline bool is_word_byte(unsigned char c) { return word_byte_table[c] & 1; }
inline bool is_plain_name_byte(unsigned char c) { return word_byte_table[c] & 2; }

// Eight bytes at once: whether each is a plain name byte (ASCII letter, digit, `_`, `$`, or
// from 0x80 up). For 7-bit lanes v, v + (0x80 - lo) sets the lane's top bit exactly when
// v >= lo, v + (0x7F - hi) exactly when v > hi, and v ^ c + 0x7F exactly when v != c; no lane
// carries into the next.
[[gnu::always_inline]] inline std::uint64_t plain_name_mask(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t high = 0x80 * ones;
  const std::uint64_t v = x & ~high;
  const std::uint64_t digit = (v + (0x80 - '0') * ones) & ~(v + (0x7F - '9') * ones);
  const std::uint64_t folded = v | 0x20 * ones;  // A-Z onto a-z; nothing else lands there
  const std::uint64_t letter = (folded + (0x80 - 'a') * ones) & ~(folded + (0x7F - 'z') * ones);
  const std::uint64_t underscore = ~((v ^ '_' * ones) + 0x7F * ones);
  const std::uint64_t dollar = ~((v ^ '$' * ones) + 0x7F * ones);
  return (x | digit | letter | underscore | dollar) & high;
}
[[gnu::always_inline]] inline bool plain_name_word(std::uint64_t x) {
  return plain_name_mask(x) == 0x8080808080808080ull;
}

inline bool is_pure_comment(std::string_view text) {
  if (text.size() < 4 || text.substr(0, 2) != "/*") return false;
  std::string_view inner = text.substr(2, text.size() - 4);
  while (!inner.empty() && (inner.front() == ' ' || inner.front() == '\t')) inner.remove_prefix(1);
  while (!inner.empty() && (inner.back() == ' ' || inner.back() == '\t')) inner.remove_suffix(1);
  return inner == "@__PURE__" || inner == "#__PURE__";
}

// A decimal integer as written (`1`, `1_000`, `010`): a `.` right after it would be read as
// its fraction.
inline bool needs_space_before_dot(std::string_view raw) {
  if (raw.empty()) return false;
  for (char c : raw)
    if (!((c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

inline constexpr char hex_digits[] = "0123456789ABCDEF";

// Nesting of expressions the printer follows by recursion. A level takes about 280 bytes of
// stack in a Release build, so this fits a 1 MiB thread stack; the parser's own depth limit
// lets deeper nesting through only in member and call chains.
inline constexpr int max_expression_depth = 3000;

class Printer {
 public:
  Printer(const Program& program, std::string_view source, const PrintOptions& options)
      : program_(program), source_(source), minify_(options.minify) {}

  bool run(std::string& out, std::string& error) {
    out_.reserve(source_.size() + source_.size() / 4 + 64);
    load_comment();
    if (!program_.hashbang.empty()) {
      out_ += "#!";
      out_ += program_.hashbang;
      out_ += '\n';
      at_line_start_ = true;
    }
    print_statement_list(program_.body);
    line_break();
    leading_comments(UINT32_MAX, true);
    if (!minify_ && !at_line_start_) out_ += '\n';
    if (!error_.empty()) {
      error = std::move(error_);
      return false;
    }
    out = out_.take();
    return true;
  }

 private:
  // -------------------------------------------------------------------------------------------
  // Output

  [[gnu::always_inline]] void flush_indent() {
    if (!at_line_start_) return;
    at_line_start_ = false;
    if (!minify_) out_.append_tabs(static_cast<std::size_t>(indent_));
  }

  [[gnu::always_inline]] void write(std::string_view s) {
    flush_indent();
    out_ += s;
  }
  [[gnu::always_inline]] void write(char c) {
    flush_indent();
    out_ += c;
  }

  // An identifier, keyword or number: separated from a previous word or regex.
  [[gnu::always_inline]] void word(std::string_view s) {
    word_separator();
    out_ += s;
  }
  [[gnu::always_inline]] void word_separator() {
    flush_indent();
    if (!out_.empty() && (is_word_byte(static_cast<unsigned char>(out_.back())) ||
                          out_.size() == regex_end_))
      out_ += ' ';
  }

  bool out_ends_with(std::string_view s) const {
    return std::string_view(out_).ends_with(s);
  }

  // Punctuation or an operator: separated when gluing would lex differently.
  [[gnu::always_inline]] void op(std::string_view s) {
    flush_indent();
    if (!out_.empty()) {
      char last = out_.back();
      char first = s[0];
      bool space = ((last == '+' || last == '-') && first == last) ||
                   (last == '/' && (first == '/' || first == '*')) ||
                   (first == '>' && out_ends_with("--")) ||
                   (first == '-' && s.size() > 1 && s[1] == '-' && out_ends_with("<!"));
      if (space) out_ += ' ';
    }
    out_ += s;
  }

  void soft_space() {
    if (!minify_) write(' ');
  }
  void hard_space() { write(' '); }
  void line_break() {
    if (minify_ || at_line_start_) return;
    out_ += '\n';
    at_line_start_ = true;
  }
  void comma() {
    write(',');
    soft_space();
  }

  void fail(const Node* n, std::string_view why) {
    if (!error_.empty()) return;
    error_ = "cannot print ";
    error_ += node_kind_name(n->kind);
    error_ += " at byte ";
    error_ += std::to_string(n->span.start);
    error_ += ": ";
    error_ += why;
  }
  void fail_ts(const Node* n) { fail(n, "TypeScript syntax must be removed first"); }

  // -------------------------------------------------------------------------------------------
  // Comments

  std::string_view comment_text(const Comment& c) const;

  // The next comment not yet written, cached: its start and end (UINT32_MAX when there is
  // none) and `comment_trail_from_`, the lowest position an expression or statement may end
  // at for the comment to follow it on the same line (blanks only in between; UINT32_MAX when
  // a line break comes first).
  void load_comment();
  void next_comment() {
    ++next_comment_;
    load_comment();
  }
  // A comment not yet written ends at or before `pos`.
  bool comment_before(std::uint32_t pos) const { return comment_end_ <= pos; }
  // The next comment stands on the same line right after an end at `end`.
  bool comment_trails(std::uint32_t end) const {
    return end != 0 && comment_trail_from_ <= end && end <= comment_start_;
  }

  enum class After { Line, Space, Nothing };

  void write_comment(const Comment& c, After after);

  // Writes every comment not yet written that ends at or before `pos`.
  void leading_comments(std::uint32_t pos, bool own_line) {
    if (comment_before(pos)) [[unlikely]] write_leading_comments(pos, own_line);
  }
  void write_leading_comments(std::uint32_t pos, bool own_line);

  // After a statement: comments left inside it, then those on the same line after it.
  void trailing_comments(const Node* s) {
    if (comment_start_ < s->span.end || comment_trails(s->span.end)) [[unlikely]]
      write_trailing_comments(s);
  }
  void write_trailing_comments(const Node* s);

  bool only_blanks(std::uint32_t from, std::uint32_t to) const;

  void write_pure();

  // -------------------------------------------------------------------------------------------
  // Statements

  void print_statement_list(const NodeList<Node*>& body);

  void print_block(const NodeList<Node*>& body, const Node* owner);

  // The body of if/for/while/with/labels: a block on the same line, or one statement.
  void print_body(const Node* body);

  // `keyword (expression)`: the head of if, switch, while, do-while and with.
  void print_keyword_head(std::string_view keyword, const Node* expression);

  void semicolon() { write(';'); }

  // True when `s` ends with an `if` that has no `else` (an `else` after it would attach to it).
  static bool ends_with_open_if(const Node* s);

  void print_statement(const Node* s);

  void print_if(const IfStatement* i);

  void print_switch(const SwitchStatement* s);

  void print_for_init(const Node* init, unsigned flags);

  void print_variable_declaration(const VariableDeclaration* d, unsigned flags);

  // -------------------------------------------------------------------------------------------
  // Modules

  void print_module_export_name(const Node* n);

  static std::string_view export_name_of(const Node* n);

  void print_attributes(const NodeList<ImportAttribute*>& attrs, bool has_clause);

  void print_import(const ImportDeclaration* d);

  void print_export_named(const ExportNamedDeclaration* e);

  // -------------------------------------------------------------------------------------------
  // Functions and classes

  void print_params(const NodeList<FormalParameter*>& params);

  // function name(params) { body }, or the tail of a method from the parameters on.
  void print_function(const Function* f);

  void print_function_tail(const Function* f);

  void print_decorators(const NodeList<Decorator*>& decorators, bool own_line);

  // `@a.b.c` or `@a.b(args)` stand without parentheses.
  static bool is_simple_decorator(const Node* e);

  // Decorators of a class declaration stand on lines of their own, but after `export`.
  void print_class(const Class* c, bool after_export = false);

  void print_property_key(const Node* key, bool computed);

  // [async] [*] key(params) { body }, also get/set.
  void print_method(const Function* f, const Node* key, bool computed, bool getter, bool setter);

  void print_class_member(const Node* m);

  // -------------------------------------------------------------------------------------------
  // Names, literals

  // Names are decoded; characters that may not stand raw in an identifier are escaped.
  [[gnu::always_inline]] void print_name(std::string_view name) {
    word_separator();
    // Plain names of up to 16 bytes without a call: 4 to 8 bytes as two overlapping
    // halves, checked as one word.
    const std::size_t n = name.size();
    if (n - 4 <= 4) [[likely]] {
      out_.ensure(8);
      std::uint32_t a, b;
      std::memcpy(&a, name.data(), 4);
      std::memcpy(&b, name.data() + n - 4, 4);
      if (plain_name_word(a | static_cast<std::uint64_t>(b) << 32)) [[likely]] {
        char* dst = out_.tail();
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
        out_.advance(n);
        return;
      }
    } else if (n - 9 <= 7) {
      // 9 to 16 bytes: two overlapping words.
      out_.ensure(16);
      std::uint64_t a, b;
      std::memcpy(&a, name.data(), 8);
      std::memcpy(&b, name.data() + n - 8, 8);
      if ((plain_name_mask(a) & plain_name_mask(b)) == 0x8080808080808080ull) [[likely]] {
        char* dst = out_.tail();
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
        out_.advance(n);
        return;
      }
    } else if (n - 1 < 3) {
      // 1 to 3 bytes: the first, middle and last byte cover them all.
      out_.ensure(3);
      const auto c0 = static_cast<unsigned char>(name[0]);
      const auto c1 = static_cast<unsigned char>(name[n / 2]);
      const auto c2 = static_cast<unsigned char>(name[n - 1]);
      if (word_byte_table[c0] & word_byte_table[c1] & word_byte_table[c2] & 2) [[likely]] {
        char* dst = out_.tail();
        dst[0] = static_cast<char>(c0);
        dst[n / 2] = static_cast<char>(c1);
        dst[n - 1] = static_cast<char>(c2);
        out_.advance(n);
        return;
      }
    }
    print_name_after_separator(name);
  }
  void print_name_after_separator(std::string_view name);
  void print_escaped_name(std::string_view name);

  void print_binding_name(const BindingIdentifier* id);

  void print_string(const StringLiteral* s);

  void print_number(const NumericLiteral* n);

  // -------------------------------------------------------------------------------------------
  // Expressions

  // The most common expression, an identifier with no comment before it and not at a
  // statement start, is written in place: no precedence or flag asks for parentheses around
  // it. Everything else goes through print_any_expr().
  [[gnu::always_inline]] void print_expr(const Node* n, int level, unsigned flags) {
    flush_indent();
    if (n->kind == NodeKind::IdentifierReference && depth_ < max_expression_depth &&
        !comment_before(n->span.start) && !starts_badly(n)) [[likely]] {
      print_name(as<IdentifierReference>(n)->name);
      if (!(flags & NoTrailingComments)) expression_trailing_comments(n);
      return;
    }
    print_any_expr(n, level, flags);
  }
  void print_any_expr(const Node* n, int level, unsigned flags);

  // Comments before an expression are written in place, except right after `return`,
  // `throw` or `yield`, where a line break would end the statement: those wait for the end
  // of the statement.
  void expression_leading_comments(const Node* n) {
    if (comment_before(n->span.start)) [[unlikely]] write_expression_leading_comments(n);
  }
  void write_expression_leading_comments(const Node* n);

  // A comment on the same line right after an expression (`16 /* Flag */`) stays there.
  void expression_trailing_comments(const Node* n) {
    if (comment_trails(n->span.end)) [[unlikely]] write_expression_trailing_comments(n);
  }
  void write_expression_trailing_comments(const Node* n);

  // Output positions where a statement, arrow body, default export or for-statement
  // initialiser begins. Each is set to the current output size, so the latest one set,
  // `last_mark_`, is the only one that can still equal the output size.
  void set_mark(std::size_t& mark) {
    mark = out_.size();
    last_mark_ = mark;
  }

  // Start marks at `at` move past comments written there.
  void advance_marks(std::size_t at);

  // Whether `n`, printed here, would begin a statement, arrow body or default export with a
  // token that changes how it is read.
  bool starts_badly(const Node* n) const {
    return out_.size() == last_mark_ && may_start_badly(n->kind) && starts_badly_at_mark(n);
  }
  static bool may_start_badly(NodeKind kind) {
    switch (kind) {
      case NodeKind::ObjectExpression:
      case NodeKind::Function:
      case NodeKind::Class:
      case NodeKind::IdentifierReference:
      case NodeKind::AssignmentExpression: return true;
      default: return false;
    }
  }
  bool starts_badly_at_mark(const Node* n) const;

  // Only print_expr() calls it: inlined there, one call per expression instead of two.
  [[gnu::always_inline]] inline void print_expr_inner(const Node* n, unsigned flags);

  static bool is_operator_node(const Node* n);
  static const Node* left_of(const Node* n);
  static const Node* right_of(const Node* n);
  // The levels the operands of a binary or logical node must reach without parentheses.
  static int left_level(const Node* n);
  static int right_level(const Node* n);
  void write_operator_of(const Node* n);

  // `a + b + c + ...` nests to the left, one level per operator: long chains (string
  // concatenations in generated code) are printed in a loop, not by recursion. The spine
  // holds the left operands that need no parentheses.
  void print_operator_chain(const Node* n, unsigned flags);

  void print_member_object(const Node* object, unsigned flags);

  void print_arguments(const NodeList<Node*>& args, const Node* owner);

  void print_array(const NodeList<Node*>& elements, const Node* owner);

  void print_object(const NodeList<Node*>& props, const Node* owner, bool multiline);

  static std::string_view identifier_name(const Node* n);

  void print_property(const Node* p);

  void print_arrow(const ArrowFunctionExpression* a, unsigned flags);

  void print_template(const TemplateLiteral* t);

  const Program& program_;
  std::string_view source_;
  bool minify_;
  OutputBuffer out_;
  std::string error_;
  int indent_ = 0;
  bool at_line_start_ = true;
  std::uint32_t next_comment_ = 0;
  std::uint32_t comment_start_ = UINT32_MAX;
  std::uint32_t comment_end_ = UINT32_MAX;
  std::uint32_t comment_trail_from_ = UINT32_MAX;
  std::size_t last_mark_ = SIZE_MAX;
  std::size_t regex_end_ = SIZE_MAX;
  std::size_t stmt_start_ = SIZE_MAX;
  std::size_t arrow_start_ = SIZE_MAX;
  std::size_t export_default_start_ = SIZE_MAX;
  std::size_t for_init_start_ = SIZE_MAX;
  std::size_t restricted_ = SIZE_MAX;  // right after `return`, `throw` or `yield`
  int depth_ = 0;
  std::vector<const Node*> spine_;  // operator chains being printed
};

}  // namespace zoruze::js::printer_detail
