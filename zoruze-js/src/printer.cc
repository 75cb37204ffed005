// The printer. One code path for both modes: soft_space() and line_break() vanish when
// minifying, hard_space() stays. Tokens are glued only when that is safe: word() puts a blank
// between two identifier-like tokens, op() between operator characters that would otherwise
// lex as another token (`+ +`, `- -`, `/ /`, `<!--`, `-->`).
//
// Parentheses come from precedence (`Prec`) and a few context flags:
//   ForbidIn     `in` may not appear bare (for-statement initialisers)
//   ForbidCall   a call may not appear bare (callee of `new`)
//   ForbidChain  an optional chain ends here (object, callee or tag)
//   InCallee     the leftmost part of a call's callee (a pure call there is wrapped, so its
//                annotation cannot be read as marking the outer call)
// and from output positions: an expression statement must not begin with `{`, `function`,
// `class` or `let`, an arrow body not with `{`, an `export default` expression not with
// `function` or `class` (the start offsets below).
//
// Comments are not attached to nodes: they are taken in source order from Program.comments at
// the starts of statements, class members, properties, array elements and call arguments; a
// comment inside an expression that reaches none of these points is written after the
// statement. Pure annotations are not taken from the comment list: the `pure` flag of a call
// or `new` prints "/* @__PURE__ */" right before it.
#include "printer.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "unicode.h"

namespace zoruze::js {

namespace {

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

int binary_prec(BinaryOp op) {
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

int logical_prec(LogicalOp op) {
  switch (op) {
    case LogicalOp::Or: return LogicalOr;
    case LogicalOp::And: return LogicalAnd;
    case LogicalOp::Coalesce: return Coalesce;
  }
  return Lowest;
}

int precedence(const Node* n) {
  switch (n->kind) {
    case NodeKind::SequenceExpression: return Comma;
    case NodeKind::AssignmentExpression:
    case NodeKind::ArrowFunctionExpression:
    case NodeKind::YieldExpression:
    case NodeKind::SpreadElement: return Assign;
    case NodeKind::ConditionalExpression: return Conditional;
    case NodeKind::LogicalExpression: return logical_prec(as<LogicalExpression>(n)->op);
    case NodeKind::BinaryExpression: return binary_prec(as<BinaryExpression>(n)->op);
    case NodeKind::PrivateInExpression: return Relational;
    case NodeKind::UnaryExpression:
    case NodeKind::AwaitExpression: return Prefix;
    case NodeKind::UpdateExpression: return Postfix;
    case NodeKind::NewExpression: {
      const auto* e = as<NewExpression>(n);
      return e->has_arguments || !e->arguments.empty() ? Call : NewNoArgs;
    }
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

bool is_word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '\\' || c >= 0x80;
}

bool is_pure_comment(std::string_view text) {
  if (text.size() < 4 || text.substr(0, 2) != "/*") return false;
  std::string_view inner = text.substr(2, text.size() - 4);
  while (!inner.empty() && (inner.front() == ' ' || inner.front() == '\t')) inner.remove_prefix(1);
  while (!inner.empty() && (inner.back() == ' ' || inner.back() == '\t')) inner.remove_suffix(1);
  return inner == "@__PURE__" || inner == "#__PURE__";
}

// A decimal integer as written (`1`, `1_000`, `010`): a `.` right after it would be read as
// its fraction.
bool needs_space_before_dot(std::string_view raw) {
  if (raw.empty()) return false;
  for (char c : raw)
    if (!((c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

const char hex_digits[] = "0123456789ABCDEF";

// Nesting of expressions the printer follows by recursion. A level takes about 280 bytes of
// stack in a Release build, so this fits a 1 MiB thread stack; the parser's own depth limit
// lets deeper nesting through only in member and call chains.
constexpr int max_expression_depth = 3000;

class Printer {
 public:
  Printer(const Program& program, std::string_view source, const PrintOptions& options)
      : program_(program), source_(source), minify_(options.minify) {}

  bool run(std::string& out, std::string& error) {
    out_.reserve(source_.size() + source_.size() / 4 + 64);
    if (!program_.hashbang.empty()) {
      out_ += "#!";
      out_ += program_.hashbang;
      out_ += '\n';
      at_line_start_ = true;
    }
    print_statement_list(program_.body);
    leading_comments(UINT32_MAX, true);
    if (!minify_ && !at_line_start_) out_ += '\n';
    if (!error_.empty()) {
      error = std::move(error_);
      return false;
    }
    out = std::move(out_);
    return true;
  }

 private:
  // -------------------------------------------------------------------------------------------
  // Output

  void flush_indent() {
    if (!at_line_start_) return;
    at_line_start_ = false;
    if (!minify_) out_.append(static_cast<std::size_t>(indent_), '\t');
  }

  void write(std::string_view s) {
    flush_indent();
    out_ += s;
  }
  void write(char c) {
    flush_indent();
    out_ += c;
  }

  // An identifier, keyword or number: separated from a previous word or regex.
  void word(std::string_view s) {
    flush_indent();
    if (!out_.empty() && (is_word_byte(static_cast<unsigned char>(out_.back())) ||
                          out_.size() == regex_end_))
      out_ += ' ';
    out_ += s;
  }

  bool out_ends_with(std::string_view s) const {
    return out_.size() >= s.size() && std::string_view(out_).substr(out_.size() - s.size()) == s;
  }

  // Punctuation or an operator: separated when gluing would lex differently.
  void op(std::string_view s) {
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

  std::string_view comment_text(const Comment& c) const {
    if (c.span.end > source_.size() || c.span.start > c.span.end) return {};
    return source_.substr(c.span.start, c.span.end - c.span.start);
  }

  enum class After { Line, Space, Nothing };

  void write_comment(const Comment& c, After after) {
    std::string_view text = comment_text(c);
    if (text.empty()) return;
    if (c.kind == CommentKind::Line) {
      // HTML-like comments become ordinary line comments (a module cannot hold them).
      if (text.substr(0, 4) == "<!--") text.remove_prefix(4);
      else if (text.substr(0, 3) == "-->") text.remove_prefix(3);
      else text.remove_prefix(2);
      bool line_start = at_line_start_;
      flush_indent();
      if (!out_.empty() && !line_start && (out_.back() == '/' || (out_.back() != ' ' && !minify_)))
        out_ += ' ';
      write("//");
      out_ += text;
      out_ += '\n';
      at_line_start_ = true;
      return;
    }
    bool line_start = at_line_start_;
    flush_indent();
    // After a `/` (division or a regular expression), `/*` would read as `//`.
    if (!out_.empty() && !line_start &&
        (out_.back() == '/' || (!minify_ && out_.back() != ' ' && out_.back() != '(' &&
                                 out_.back() != '[' && out_.back() != '\t')))
      out_ += ' ';
    write(text);
    if (after == After::Line) line_break();
    else if (after == After::Space) soft_space();
  }

  // Writes every comment not yet written that ends at or before `pos`.
  void leading_comments(std::uint32_t pos, bool own_line) {
    const NodeList<Comment>& cs = program_.comments;
    while (next_comment_ < cs.size && cs[next_comment_].span.end <= pos) {
      const Comment& c = cs[next_comment_++];
      if (c.kind == CommentKind::Block && is_pure_comment(comment_text(c))) continue;
      write_comment(c, own_line ? After::Line : After::Space);
    }
  }

  // After a statement: comments left inside it, then those on the same line after it.
  void trailing_comments(const Node* s) {
    if (s->span.end == 0) return;
    const NodeList<Comment>& cs = program_.comments;
    bool wrote = false;
    std::uint32_t after = s->span.end;
    while (next_comment_ < cs.size) {
      const Comment& c = cs[next_comment_];
      bool inside = c.span.start < s->span.end;
      bool same_line = !inside && !c.preceded_by_newline && only_blanks(after, c.span.start);
      if (!inside && !same_line) break;
      ++next_comment_;
      if (!inside) after = c.span.end;
      if (c.kind == CommentKind::Block && is_pure_comment(comment_text(c))) continue;
      if (!wrote) soft_space();
      wrote = true;
      // After a line comment the rest go on lines of their own, as they will be read back.
      write_comment(c, at_line_start_ ? After::Line : After::Nothing);
    }
  }

  bool only_blanks(std::uint32_t from, std::uint32_t to) const {
    if (to > source_.size() || from > to) return false;
    for (std::uint32_t i = from; i < to; ++i) {
      char c = source_[i];
      if (c != ' ' && c != '\t') return false;
    }
    return true;
  }

  void write_pure() {
    flush_indent();
    std::size_t at = out_.size();
    out_ += minify_ ? "/* @__PURE__ */" : "/* @__PURE__ */ ";
    // The annotation does not count as the start of a statement or arrow body.
    advance_marks(at);
  }

  // -------------------------------------------------------------------------------------------
  // Statements

  void print_statement_list(const NodeList<Node*>& body) {
    for (const Node* s : body) {
      line_break();
      leading_comments(s->span.start, true);
      print_statement(s);
      trailing_comments(s);
    }
  }

  void print_block(const NodeList<Node*>& body, const Node* owner) {
    write('{');
    std::uint32_t close = owner->span.end > 0 ? owner->span.end - 1 : 0;
    bool has_comments = next_comment_ < program_.comments.size &&
                        program_.comments[next_comment_].span.end <= close;
    if (body.empty() && !has_comments) {
      write('}');
      return;
    }
    ++indent_;
    print_statement_list(body);
    if (close > 0) {
      line_break();
      leading_comments(close, true);
    }
    --indent_;
    line_break();
    write('}');
  }

  // The body of if/for/while/with/labels: a block on the same line, or one statement.
  void print_body(const Node* body) {
    soft_space();
    if (!is<BlockStatement>(body)) leading_comments(body->span.start, false);
    print_statement(body);
  }

  void semicolon() { write(';'); }

  // True when `s` ends with an `if` that has no `else` (an `else` after it would attach to it).
  static bool ends_with_open_if(const Node* s) {
    for (;;) {
      switch (s->kind) {
        case NodeKind::IfStatement: {
          const auto* i = as<IfStatement>(s);
          if (!i->alternate) return true;
          s = i->alternate;
          break;
        }
        case NodeKind::ForStatement: s = as<ForStatement>(s)->body; break;
        case NodeKind::ForInStatement: s = as<ForInStatement>(s)->body; break;
        case NodeKind::ForOfStatement: s = as<ForOfStatement>(s)->body; break;
        case NodeKind::WhileStatement: s = as<WhileStatement>(s)->body; break;
        case NodeKind::WithStatement: s = as<WithStatement>(s)->body; break;
        case NodeKind::LabeledStatement: s = as<LabeledStatement>(s)->body; break;
        default: return false;
      }
    }
  }

  void print_statement(const Node* s) {
    switch (s->kind) {
      case NodeKind::Directive: {
        const auto* d = as<Directive>(s);
        if (d->expression && !d->expression->raw.empty()) {
          write(d->expression->raw);
        } else {
          write('"');
          out_ += d->directive;
          out_ += '"';
        }
        semicolon();
        return;
      }
      case NodeKind::ExpressionStatement: {
        const Node* e = as<ExpressionStatement>(s)->expression;
        flush_indent();
        stmt_start_ = out_.size();
        // A lone string would be read back as a directive.
        if (is<StringLiteral>(e)) {
          write('(');
          print_expr(e, Lowest, None);
          write(')');
        } else {
          print_expr(e, Lowest, None);
        }
        semicolon();
        return;
      }
      case NodeKind::BlockStatement: print_block(as<BlockStatement>(s)->body, s); return;
      case NodeKind::EmptyStatement: write(';'); return;
      case NodeKind::DebuggerStatement:
        word("debugger");
        semicolon();
        return;
      case NodeKind::WithStatement: {
        const auto* w = as<WithStatement>(s);
        word("with");
        soft_space();
        write('(');
        print_expr(w->object, Lowest, None);
        write(')');
        print_body(w->body);
        return;
      }
      case NodeKind::ReturnStatement:
      case NodeKind::ThrowStatement: {
        bool ret = is<ReturnStatement>(s);
        const Node* arg = ret ? as<ReturnStatement>(s)->argument : as<ThrowStatement>(s)->argument;
        word(ret ? "return" : "throw");
        if (arg) {
          soft_space();
          restricted_ = out_.size();
          print_expr(arg, Lowest, None);
        }
        semicolon();
        return;
      }
      case NodeKind::LabeledStatement: {
        const auto* l = as<LabeledStatement>(s);
        print_name(l->label->name);
        write(':');
        print_body(l->body);
        return;
      }
      case NodeKind::BreakStatement:
      case NodeKind::ContinueStatement: {
        bool brk = is<BreakStatement>(s);
        const IdentifierName* label =
            brk ? as<BreakStatement>(s)->label : as<ContinueStatement>(s)->label;
        word(brk ? "break" : "continue");
        if (label) {
          hard_space();
          print_name(label->name);
        }
        semicolon();
        return;
      }
      case NodeKind::IfStatement: print_if(as<IfStatement>(s)); return;
      case NodeKind::SwitchStatement: print_switch(as<SwitchStatement>(s)); return;
      case NodeKind::TryStatement: {
        const auto* t = as<TryStatement>(s);
        word("try");
        soft_space();
        print_block(t->block->body, t->block);
        if (t->handler) {
          soft_space();
          word("catch");
          if (t->handler->param) {
            soft_space();
            write('(');
            print_expr(t->handler->param, Lowest, None);
            write(')');
          }
          soft_space();
          print_block(t->handler->body->body, t->handler->body);
        }
        if (t->finalizer) {
          soft_space();
          word("finally");
          soft_space();
          print_block(t->finalizer->body, t->finalizer);
        }
        return;
      }
      case NodeKind::WhileStatement: {
        const auto* w = as<WhileStatement>(s);
        word("while");
        soft_space();
        write('(');
        print_expr(w->test, Lowest, None);
        write(')');
        print_body(w->body);
        return;
      }
      case NodeKind::DoWhileStatement: {
        const auto* d = as<DoWhileStatement>(s);
        word("do");
        print_body(d->body);
        if (is<BlockStatement>(d->body)) soft_space();
        else line_break();
        word("while");
        soft_space();
        write('(');
        print_expr(d->test, Lowest, None);
        write(')');
        semicolon();
        return;
      }
      case NodeKind::ForStatement: {
        const auto* f = as<ForStatement>(s);
        word("for");
        soft_space();
        write('(');
        if (f->init) print_for_init(f->init, ForbidIn);
        write(';');
        if (f->test) {
          soft_space();
          print_expr(f->test, Lowest, None);
        }
        write(';');
        if (f->update) {
          soft_space();
          print_expr(f->update, Lowest, None);
        }
        write(')');
        print_body(f->body);
        return;
      }
      case NodeKind::ForInStatement: {
        const auto* f = as<ForInStatement>(s);
        word("for");
        soft_space();
        write('(');
        print_for_init(f->left, ForbidIn);
        soft_space();
        word("in");
        soft_space();
        print_expr(f->right, Lowest, None);
        write(')');
        print_body(f->body);
        return;
      }
      case NodeKind::ForOfStatement: {
        const auto* f = as<ForOfStatement>(s);
        word("for");
        if (f->await) {
          hard_space();
          word("await");
        }
        soft_space();
        write('(');
        print_for_init(f->left, None);
        soft_space();
        word("of");
        soft_space();
        print_expr(f->right, Assign, None);
        write(')');
        print_body(f->body);
        return;
      }
      case NodeKind::VariableDeclaration:
        print_variable_declaration(as<VariableDeclaration>(s), None);
        semicolon();
        return;
      case NodeKind::Function: print_function(as<Function>(s)); return;
      case NodeKind::Class: print_class(as<Class>(s)); return;
      case NodeKind::ImportDeclaration: print_import(as<ImportDeclaration>(s)); return;
      case NodeKind::ExportNamedDeclaration: print_export_named(as<ExportNamedDeclaration>(s)); return;
      case NodeKind::ExportDefaultDeclaration: {
        const Node* d = as<ExportDefaultDeclaration>(s)->declaration;
        word("export");
        hard_space();
        word("default");
        soft_space();
        if ((is<Function>(d) && as<Function>(d)->type == FunctionType::Declaration) ||
            (is<Class>(d) && as<Class>(d)->type == ClassType::Declaration)) {
          print_statement(d);
          return;
        }
        flush_indent();
        export_default_start_ = out_.size();
        print_expr(d, Assign, None);
        semicolon();
        return;
      }
      case NodeKind::ExportAllDeclaration: {
        const auto* e = as<ExportAllDeclaration>(s);
        if (e->export_kind == ImportExportKind::Type) return fail_ts(s);
        word("export");
        soft_space();
        write('*');
        if (e->exported) {
          soft_space();
          word("as");
          soft_space();
          print_module_export_name(e->exported);
        }
        soft_space();
        word("from");
        soft_space();
        print_string(e->source);
        print_attributes(e->attributes, e->has_attributes_clause);
        semicolon();
        return;
      }
      case NodeKind::TSInterfaceDeclaration:
      case NodeKind::TSTypeAliasDeclaration:
      case NodeKind::TSEnumDeclaration:
      case NodeKind::TSModuleDeclaration:
      case NodeKind::TSImportEqualsDeclaration:
      case NodeKind::TSExportAssignment:
      case NodeKind::TSNamespaceExportDeclaration: return fail_ts(s);
      default: fail(s, "not a statement"); return;
    }
  }

  void print_if(const IfStatement* i) {
    word("if");
    soft_space();
    write('(');
    print_expr(i->test, Lowest, None);
    write(')');
    bool braced = is<BlockStatement>(i->consequent);
    if (i->alternate && ends_with_open_if(i->consequent)) {
      braced = true;
      // Only a transform builds this shape; braces keep the `else` where it belongs.
      soft_space();
      write('{');
      ++indent_;
      line_break();
      print_statement(i->consequent);
      --indent_;
      line_break();
      write('}');
    } else {
      print_body(i->consequent);
    }
    if (!i->alternate) return;
    if (braced) soft_space();
    else line_break();
    word("else");
    const Node* alt = i->alternate;
    if (is<IfStatement>(alt)) {
      hard_space();
      print_if(as<IfStatement>(alt));
    } else {
      print_body(alt);
    }
  }

  void print_switch(const SwitchStatement* s) {
    word("switch");
    soft_space();
    write('(');
    print_expr(s->discriminant, Lowest, None);
    write(')');
    soft_space();
    write('{');
    ++indent_;
    for (const SwitchCase* c : s->cases) {
      line_break();
      leading_comments(c->span.start, true);
      if (c->test) {
        word("case");
        soft_space();
        print_expr(c->test, Lowest, None);
      } else {
        word("default");
      }
      write(':');
      ++indent_;
      print_statement_list(c->consequent);
      --indent_;
    }
    if (s->span.end > 0) {
      line_break();
      leading_comments(s->span.end - 1, true);
    }
    --indent_;
    line_break();
    write('}');
  }

  void print_for_init(const Node* init, unsigned flags) {
    if (is<VariableDeclaration>(init)) {
      print_variable_declaration(as<VariableDeclaration>(init), flags);
      return;
    }
    flush_indent();
    for_init_start_ = out_.size();
    print_expr(init, Lowest, flags);
  }

  void print_variable_declaration(const VariableDeclaration* d, unsigned flags) {
    if (d->declare) return fail_ts(d);
    switch (d->kind_of) {
      case VariableKind::Var: word("var"); break;
      case VariableKind::Let: word("let"); break;
      case VariableKind::Const: word("const"); break;
      case VariableKind::Using: word("using"); break;
      case VariableKind::AwaitUsing:
        word("await");
        hard_space();
        word("using");
        break;
    }
    soft_space();
    bool first = true;
    bool first_declarator = true;
    for (const VariableDeclarator* v : d->declarations) {
      if (!first) comma();
      first = false;
      if (v->definite) return fail_ts(v);
      if (!first_declarator) leading_comments(v->span.start, false);
      first_declarator = false;
      print_expr(v->id, Lowest, None);
      if (v->init) {
        soft_space();
        op("=");
        soft_space();
        print_expr(v->init, Assign, flags & ForbidIn);
      }
    }
  }

  // -------------------------------------------------------------------------------------------
  // Modules

  void print_module_export_name(const Node* n) {
    if (is<StringLiteral>(n)) print_string(as<StringLiteral>(n));
    else if (is<IdentifierName>(n)) print_name(as<IdentifierName>(n)->name);
    else if (is<IdentifierReference>(n)) print_name(as<IdentifierReference>(n)->name);
    else fail(n, "not a module export name");
  }

  static std::string_view export_name_of(const Node* n) {
    if (is<IdentifierName>(n)) return as<IdentifierName>(n)->name;
    if (is<IdentifierReference>(n)) return as<IdentifierReference>(n)->name;
    return {};
  }

  void print_attributes(const NodeList<ImportAttribute*>& attrs, bool has_clause) {
    if (!has_clause && attrs.empty()) return;
    soft_space();
    word("with");
    soft_space();
    write('{');
    if (!attrs.empty()) soft_space();
    bool first = true;
    for (const ImportAttribute* a : attrs) {
      if (!first) comma();
      first = false;
      print_module_export_name(a->key);
      write(':');
      soft_space();
      print_string(a->value);
    }
    if (!attrs.empty()) soft_space();
    write('}');
  }

  void print_import(const ImportDeclaration* d) {
    if (d->import_kind == ImportExportKind::Type) return fail_ts(d);
    word("import");
    const Node* default_spec = nullptr;
    const Node* ns_spec = nullptr;
    int named = 0;
    for (const Node* sp : d->specifiers) {
      if (is<ImportDefaultSpecifier>(sp)) default_spec = sp;
      else if (is<ImportNamespaceSpecifier>(sp)) ns_spec = sp;
      else ++named;
    }
    bool any = !d->specifiers.empty() || d->has_specifier_braces;
    if (any) {
      soft_space();
      bool need_comma = false;
      if (default_spec) {
        print_name(as<ImportDefaultSpecifier>(default_spec)->local->name);
        need_comma = true;
      }
      if (ns_spec) {
        if (need_comma) comma();
        write('*');
        soft_space();
        word("as");
        hard_space();
        print_name(as<ImportNamespaceSpecifier>(ns_spec)->local->name);
        need_comma = true;
      }
      if (named > 0 || (d->has_specifier_braces && !ns_spec)) {
        if (need_comma) comma();
        write('{');
        if (named > 0) soft_space();
        bool first = true;
        for (const Node* sp : d->specifiers) {
          if (!is<ImportSpecifier>(sp)) continue;
          const auto* s = as<ImportSpecifier>(sp);
          if (s->import_kind == ImportExportKind::Type) return fail_ts(s);
          if (!first) comma();
          first = false;
          std::string_view imported = export_name_of(s->imported);
          if (!is<StringLiteral>(s->imported) && imported == s->local->name) {
            print_name(s->local->name);
          } else {
            print_module_export_name(s->imported);
            hard_space();
            word("as");
            hard_space();
            print_name(s->local->name);
          }
        }
        if (named > 0) soft_space();
        write('}');
      }
      soft_space();
      word("from");
    }
    soft_space();
    print_string(d->source);
    print_attributes(d->attributes, d->has_attributes_clause);
    semicolon();
  }

  void print_export_named(const ExportNamedDeclaration* e) {
    if (e->export_kind == ImportExportKind::Type) return fail_ts(e);
    word("export");
    if (e->declaration) {
      hard_space();
      if (is<Class>(e->declaration)) print_class(as<Class>(e->declaration), true);
      else print_statement(e->declaration);
      return;
    }
    soft_space();
    write('{');
    if (!e->specifiers.empty()) soft_space();
    bool first = true;
    for (const ExportSpecifier* s : e->specifiers) {
      if (s->export_kind == ImportExportKind::Type) return fail_ts(s);
      if (!first) comma();
      first = false;
      std::string_view local = export_name_of(s->local);
      std::string_view exported = export_name_of(s->exported);
      print_module_export_name(s->local);
      if (is<StringLiteral>(s->local) || is<StringLiteral>(s->exported) || local != exported) {
        hard_space();
        word("as");
        hard_space();
        print_module_export_name(s->exported);
      }
    }
    if (!e->specifiers.empty()) soft_space();
    write('}');
    if (e->source) {
      soft_space();
      word("from");
      soft_space();
      print_string(e->source);
      print_attributes(e->attributes, e->has_attributes_clause);
    }
    semicolon();
  }

  // -------------------------------------------------------------------------------------------
  // Functions and classes

  void print_params(const NodeList<FormalParameter*>& params) {
    write('(');
    bool first = true;
    for (const FormalParameter* p : params) {
      if (!first) comma();
      first = false;
      if (!p->decorators.empty() || p->is_parameter_property()) return fail_ts(p);
      print_expr(p->pattern, Assign, None);
    }
    write(')');
  }

  // function name(params) { body }, or the tail of a method from the parameters on.
  void print_function(const Function* f) {
    if (f->type == FunctionType::TSDeclareFunction || f->declare) return fail_ts(f);
    if (f->async) {
      word("async");
      hard_space();
    }
    word("function");
    if (f->generator) write('*');
    if (f->id) {
      soft_space();
      print_binding_name(f->id);
    }
    print_function_tail(f);
  }

  void print_function_tail(const Function* f) {
    if (f->type_parameters || f->this_type || f->return_type) return fail_ts(f);
    if (!f->body) return fail_ts(f);
    print_params(f->params);
    soft_space();
    print_block(f->body->body, f->body);
  }

  void print_decorators(const NodeList<Decorator*>& decorators, bool own_line) {
    for (const Decorator* d : decorators) {
      write('@');
      const Node* e = d->expression;
      if (is_simple_decorator(e)) print_expr(e, Call, None);
      else {
        write('(');
        print_expr(e, Lowest, None);
        write(')');
      }
      if (own_line) {
        if (minify_) hard_space();
        else line_break();
      } else {
        hard_space();
      }
    }
  }

  // `@a.b.c` or `@a.b(args)` stand without parentheses.
  static bool is_simple_decorator(const Node* e) {
    if (is<CallExpression>(e)) {
      const auto* c = as<CallExpression>(e);
      if (c->optional || c->pure) return false;
      e = c->callee;
    }
    while (is<StaticMemberExpression>(e) && !as<StaticMemberExpression>(e)->optional)
      e = as<StaticMemberExpression>(e)->object;
    return is<IdentifierReference>(e);
  }

  // Decorators of a class declaration stand on lines of their own, but after `export`.
  void print_class(const Class* c, bool after_export = false) {
    if (c->type_parameters || c->super_type_arguments || !c->implements.empty() || c->abstract ||
        c->declare)
      return fail_ts(c);
    print_decorators(c->decorators, c->type == ClassType::Declaration && !after_export);
    word("class");
    if (c->id) {
      hard_space();
      print_binding_name(c->id);
    }
    if (c->super_class) {
      hard_space();
      word("extends");
      soft_space();
      print_expr(c->super_class, NewNoArgs, None);
    }
    soft_space();
    write('{');
    if (c->body.empty()) {
      write('}');
      return;
    }
    ++indent_;
    for (const Node* m : c->body) {
      line_break();
      leading_comments(m->span.start, true);
      print_class_member(m);
      trailing_comments(m);
    }
    if (c->span.end > 0) {
      line_break();
      leading_comments(c->span.end - 1, true);
    }
    --indent_;
    line_break();
    write('}');
  }

  void print_property_key(const Node* key, bool computed) {
    if (computed) {
      write('[');
      print_expr(key, Assign, None);
      write(']');
      return;
    }
    switch (key->kind) {
      case NodeKind::IdentifierName: print_name(as<IdentifierName>(key)->name); return;
      case NodeKind::IdentifierReference: print_name(as<IdentifierReference>(key)->name); return;
      case NodeKind::PrivateIdentifier:
        write('#');
        out_ += as<PrivateIdentifier>(key)->name;
        return;
      case NodeKind::StringLiteral: print_string(as<StringLiteral>(key)); return;
      case NodeKind::NumericLiteral: print_number(as<NumericLiteral>(key)); return;
      case NodeKind::BigIntLiteral: word(as<BigIntLiteral>(key)->raw); return;
      default:
        write('[');
        print_expr(key, Assign, None);
        write(']');
        return;
    }
  }

  // [async] [*] key(params) { body }, also get/set.
  void print_method(const Function* f, const Node* key, bool computed, bool getter, bool setter) {
    if (getter || setter) {
      word(getter ? "get" : "set");
      soft_space();
    } else {
      if (f->async) {
        word("async");
        soft_space();
      }
      if (f->generator) {
        write('*');
      }
    }
    print_property_key(key, computed);
    print_function_tail(f);
  }


  void print_class_member(const Node* m) {
    switch (m->kind) {
      case NodeKind::MethodDefinition: {
        const auto* d = as<MethodDefinition>(m);
        if (d->accessibility != Accessibility::None || d->override || d->optional || d->abstract)
          return fail_ts(m);
        print_decorators(d->decorators, true);
        if (d->is_static) {
          word("static");
          soft_space();
        }
        print_method(d->value, d->key, d->computed, d->kind_of == MethodKind::Get,
                     d->kind_of == MethodKind::Set);
        return;
      }
      case NodeKind::PropertyDefinition: {
        const auto* p = as<PropertyDefinition>(m);
        if (p->accessibility != Accessibility::None || p->declare || p->override || p->optional ||
            p->definite || p->readonly || p->abstract || p->type_annotation)
          return fail_ts(m);
        print_decorators(p->decorators, true);
        if (p->is_static) {
          word("static");
          soft_space();
        }
        if (p->accessor) {
          word("accessor");
          soft_space();
        }
        print_property_key(p->key, p->computed);
        if (p->value) {
          soft_space();
          op("=");
          soft_space();
          print_expr(p->value, Assign, None);
        }
        semicolon();
        return;
      }
      case NodeKind::StaticBlock: {
        word("static");
        soft_space();
        print_block(as<StaticBlock>(m)->body, m);
        return;
      }
      case NodeKind::TSIndexSignature: return fail_ts(m);
      default: fail(m, "not a class member"); return;
    }
  }

  // -------------------------------------------------------------------------------------------
  // Names, literals

  // Names are decoded; characters that may not stand raw in an identifier are escaped.
  void print_name(std::string_view name) {
    bool plain = true;
    for (unsigned char c : name)
      if (!(is_word_byte(c) && c != '\\')) plain = false;
    if (plain) {
      word(name);
      return;
    }
    std::string escaped;
    const char* p = name.data();
    const char* end = p + name.size();
    bool first = true;
    while (p < end) {
      unicode::Decoded d = unicode::decode_utf8(p, end);
      char32_t cp = d.length ? d.code_point : static_cast<unsigned char>(*p);
      std::uint32_t len = d.length ? d.length : 1;
      bool ok = cp < 0x80 ? is_word_byte(static_cast<unsigned char>(cp)) && cp != '\\' &&
                                (!first || !(cp >= '0' && cp <= '9'))
                          : d.length && (first ? unicode::is_id_start(cp)
                                               : unicode::is_id_continue(cp) || cp == 0x200C ||
                                                     cp == 0x200D);
      if (ok) {
        escaped.append(p, len);
      } else {
        char buf[16];
        int n = std::snprintf(buf, sizeof buf, "\\u{%X}", static_cast<unsigned>(cp));
        escaped.append(buf, static_cast<std::size_t>(n));
      }
      p += len;
      first = false;
    }
    word(escaped);
  }

  void print_binding_name(const BindingIdentifier* id) {
    if (id->type_annotation || id->optional) return fail_ts(id);
    print_name(id->name);
  }

  void print_string(const StringLiteral* s) {
    flush_indent();
    append_string_literal(out_, s->value);
  }

  void print_number(const NumericLiteral* n) {
    if (!n->raw.empty()) {
      word(n->raw);
      return;
    }
    double v = n->value;
    if (v != v) {
      word("NaN");
      return;
    }
    if (v == 1.0 / 0.0) {
      word("Infinity");
      return;
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    word(std::string_view(buf, static_cast<std::size_t>(end - buf)));
  }

  // -------------------------------------------------------------------------------------------
  // Expressions

  bool at(std::size_t mark) const { return out_.size() == mark; }

  void print_expr(const Node* n, int level, unsigned flags) {
    // Chains of members and calls nest one level per link; past this depth the stack of a
    // worker thread could run out, so the tree is refused instead.
    if (depth_ >= max_expression_depth) return fail(n, "expression nested too deeply to print");
    ++depth_;
    print_expr_at_depth(n, level, flags);
    --depth_;
  }

  void print_expr_at_depth(const Node* n, int level, unsigned flags) {
    flush_indent();
    expression_leading_comments(n);
    bool wrap = precedence(n) < level;
    if (!wrap && (flags & ForbidIn)) {
      wrap = (is<BinaryExpression>(n) && as<BinaryExpression>(n)->op == BinaryOp::In) ||
             is<PrivateInExpression>(n);
    }
    if (!wrap && (flags & ForbidCall))
      wrap = is<CallExpression>(n) || is<ImportExpression>(n);
    if (!wrap && (flags & ForbidChain)) wrap = is<ChainExpression>(n);
    if (!wrap && (flags & InCallee)) {
      wrap = (is<CallExpression>(n) && as<CallExpression>(n)->pure) ||
             (is<NewExpression>(n) && as<NewExpression>(n)->pure);
    }
    if (!wrap) wrap = starts_badly(n);
    if (wrap) {
      write('(');
      print_expr_inner(n, None);
      write(')');
    } else {
      print_expr_inner(n, flags);
    }
    if (!(flags & NoTrailingComments)) expression_trailing_comments(n);
  }

  // Comments before an expression are written in place, except right after `return`,
  // `throw` or `yield`, where a line break would end the statement: those wait for the end
  // of the statement.
  void expression_leading_comments(const Node* n) {
    const NodeList<Comment>& cs = program_.comments;
    if (next_comment_ >= cs.size || cs[next_comment_].span.end > n->span.start) return;
    if (out_.size() == restricted_) return;
    std::size_t at = out_.size();
    // At the start of a statement they are read back as the statement's own comments.
    leading_comments(n->span.start, at == stmt_start_);
    flush_indent();
    advance_marks(at);
  }

  // A comment on the same line right after an expression (`16 /* Flag */`) stays there.
  void expression_trailing_comments(const Node* n) {
    const NodeList<Comment>& cs = program_.comments;
    if (n->span.end == 0) return;
    std::uint32_t after = n->span.end;
    while (next_comment_ < cs.size) {
      const Comment& c = cs[next_comment_];
      if (c.span.start < after || c.preceded_by_newline || !only_blanks(after, c.span.start)) return;
      ++next_comment_;
      after = c.span.end;
      if (c.kind == CommentKind::Block && is_pure_comment(comment_text(c))) continue;
      write_comment(c, After::Nothing);
    }
  }

  // Start marks at `at` move past comments written there.
  void advance_marks(std::size_t at) {
    std::size_t now = out_.size();
    if (now == at) return;
    if (stmt_start_ == at) stmt_start_ = now;
    if (arrow_start_ == at) arrow_start_ = now;
    if (export_default_start_ == at) export_default_start_ = now;
    if (for_init_start_ == at) for_init_start_ = now;
  }

  // Whether `n`, printed here, would begin a statement, arrow body or default export with a
  // token that changes how it is read.
  bool starts_badly(const Node* n) const {
    std::size_t pos = out_.size();
    bool stmt = pos == stmt_start_;
    bool arrow = pos == arrow_start_;
    bool exp = pos == export_default_start_;
    bool for_init = pos == for_init_start_;
    if (!stmt && !arrow && !exp && !for_init) return false;
    switch (n->kind) {
      case NodeKind::ObjectExpression: return stmt || arrow;
      case NodeKind::Function: return stmt || exp;
      case NodeKind::Class: return stmt || exp;
      case NodeKind::IdentifierReference: {
        std::string_view name = as<IdentifierReference>(n)->name;
        return ((stmt || for_init) && name == "let") || (for_init && name == "async");
      }
      case NodeKind::AssignmentExpression:
        return (stmt || arrow) && is<ObjectPattern>(as<AssignmentExpression>(n)->left);
      default: return false;
    }
  }

  void print_expr_inner(const Node* n, unsigned flags) {
    switch (n->kind) {
      case NodeKind::IdentifierReference: print_name(as<IdentifierReference>(n)->name); return;
      case NodeKind::BindingIdentifier: print_binding_name(as<BindingIdentifier>(n)); return;
      case NodeKind::IdentifierName: print_name(as<IdentifierName>(n)->name); return;
      case NodeKind::PrivateIdentifier:
        write('#');
        out_ += as<PrivateIdentifier>(n)->name;
        return;
      case NodeKind::NullLiteral: word("null"); return;
      case NodeKind::BooleanLiteral: word(as<BooleanLiteral>(n)->value ? "true" : "false"); return;
      case NodeKind::NumericLiteral: print_number(as<NumericLiteral>(n)); return;
      case NodeKind::BigIntLiteral: word(as<BigIntLiteral>(n)->raw); return;
      case NodeKind::StringLiteral: print_string(as<StringLiteral>(n)); return;
      case NodeKind::RegExpLiteral: {
        const auto* r = as<RegExpLiteral>(n);
        op("/");
        out_ += r->pattern;
        out_ += '/';
        out_ += r->flags;
        regex_end_ = out_.size();
        return;
      }
      case NodeKind::TemplateLiteral: print_template(as<TemplateLiteral>(n)); return;
      case NodeKind::ThisExpression: word("this"); return;
      case NodeKind::Super: word("super"); return;
      case NodeKind::ArrayExpression: print_array(as<ArrayExpression>(n)->elements, n); return;
      case NodeKind::ArrayPattern: {
        const auto* a = as<ArrayPattern>(n);
        if (a->type_annotation || a->optional) return fail_ts(n);
        print_array(a->elements, n);
        return;
      }
      case NodeKind::ObjectExpression: print_object(as<ObjectExpression>(n)->properties, n, true); return;
      case NodeKind::ObjectPattern: {
        const auto* o = as<ObjectPattern>(n);
        if (o->type_annotation || o->optional) return fail_ts(n);
        print_object(o->properties, n, false);
        return;
      }
      case NodeKind::AssignmentPattern: {
        const auto* a = as<AssignmentPattern>(n);
        print_expr(a->left, Call, None);
        soft_space();
        op("=");
        soft_space();
        print_expr(a->right, Assign, flags & ForbidIn);
        return;
      }
      case NodeKind::RestElement: {
        const auto* r = as<RestElement>(n);
        if (r->type_annotation) return fail_ts(n);
        write("...");
        print_expr(r->argument, Assign, None);
        return;
      }
      case NodeKind::SpreadElement:
        write("...");
        print_expr(as<SpreadElement>(n)->argument, Assign, None);
        return;
      case NodeKind::Function: print_function(as<Function>(n)); return;
      case NodeKind::Class: print_class(as<Class>(n)); return;
      case NodeKind::ArrowFunctionExpression: print_arrow(as<ArrowFunctionExpression>(n), flags); return;
      case NodeKind::UnaryExpression: {
        const auto* u = as<UnaryExpression>(n);
        switch (u->op) {
          case UnaryOp::Typeof:
          case UnaryOp::Void:
          case UnaryOp::Delete:
            word(to_string(u->op));
            soft_space();
            break;
          default: op(to_string(u->op)); break;
        }
        print_expr(u->argument, Prefix, None);
        return;
      }
      case NodeKind::UpdateExpression: {
        const auto* u = as<UpdateExpression>(n);
        if (u->prefix) {
          op(to_string(u->op));
          print_expr(u->argument, Call, None);
        } else {
          print_expr(u->argument, Call, NoTrailingComments);
          op(to_string(u->op));
        }
        return;
      }
      case NodeKind::AwaitExpression:
        word("await");
        soft_space();
        print_expr(as<AwaitExpression>(n)->argument, Prefix, None);
        return;
      case NodeKind::YieldExpression: {
        const auto* y = as<YieldExpression>(n);
        word("yield");
        if (y->delegate) write('*');
        if (y->argument) {
          soft_space();
          restricted_ = out_.size();
          print_expr(y->argument, Assign, flags & ForbidIn);
        }
        return;
      }
      case NodeKind::BinaryExpression: print_operator_chain(n, flags); return;
      case NodeKind::PrivateInExpression: {
        const auto* b = as<PrivateInExpression>(n);
        write('#');
        out_ += b->left->name;
        soft_space();
        word("in");
        soft_space();
        print_expr(b->right, Relational + 1, flags & ForbidIn);
        return;
      }
      case NodeKind::LogicalExpression: print_operator_chain(n, flags); return;
      case NodeKind::AssignmentExpression: {
        const auto* a = as<AssignmentExpression>(n);
        print_expr(a->left, Call, None);
        soft_space();
        op(to_string(a->op));
        soft_space();
        print_expr(a->right, Assign, flags & ForbidIn);
        return;
      }
      case NodeKind::ConditionalExpression: {
        const auto* c = as<ConditionalExpression>(n);
        print_expr(c->test, Coalesce, flags & ForbidIn);
        soft_space();
        op("?");
        soft_space();
        print_expr(c->consequent, Assign, None);
        soft_space();
        op(":");
        soft_space();
        print_expr(c->alternate, Assign, flags & ForbidIn);
        return;
      }
      case NodeKind::SequenceExpression: {
        bool first = true;
        for (const Node* e : as<SequenceExpression>(n)->expressions) {
          if (!first) comma();
          first = false;
          print_expr(e, Assign, flags & ForbidIn);
        }
        return;
      }
      case NodeKind::CallExpression: {
        const auto* c = as<CallExpression>(n);
        if (c->type_arguments) return fail_ts(n);
        if (c->pure) write_pure();
        print_expr(c->callee, Call, ForbidChain | InCallee | (flags & ForbidCall));
        if (c->optional) write("?.");
        print_arguments(c->arguments, n);
        return;
      }
      case NodeKind::NewExpression: {
        const auto* e = as<NewExpression>(n);
        if (e->type_arguments) return fail_ts(n);
        if (e->pure) write_pure();
        word("new");
        soft_space();
        print_expr(e->callee, Call, ForbidCall | ForbidChain);
        if (e->has_arguments || !e->arguments.empty()) print_arguments(e->arguments, n);
        return;
      }
      case NodeKind::StaticMemberExpression: {
        const auto* m = as<StaticMemberExpression>(n);
        print_member_object(m->object, flags);
        write(m->optional ? "?." : ".");
        print_name(m->property->name);
        return;
      }
      case NodeKind::ComputedMemberExpression: {
        const auto* m = as<ComputedMemberExpression>(n);
        print_member_object(m->object, flags);
        if (m->optional) write("?.");
        write('[');
        print_expr(m->expression, Lowest, None);
        write(']');
        return;
      }
      case NodeKind::PrivateFieldExpression: {
        const auto* m = as<PrivateFieldExpression>(n);
        print_member_object(m->object, flags);
        write(m->optional ? "?.#" : ".#");
        out_ += m->field->name;
        return;
      }
      case NodeKind::ChainExpression: print_expr(as<ChainExpression>(n)->expression, Lowest, flags & (ForbidCall | InCallee)); return;
      case NodeKind::TaggedTemplateExpression: {
        const auto* t = as<TaggedTemplateExpression>(n);
        if (t->type_arguments) return fail_ts(n);
        print_expr(t->tag, Call, ForbidChain | (flags & (ForbidCall | InCallee)));
        print_template(t->quasi);
        return;
      }
      case NodeKind::MetaProperty: {
        const auto* m = as<MetaProperty>(n);
        word(m->meta->name);
        write('.');
        word(m->property->name);
        return;
      }
      case NodeKind::ImportExpression: {
        const auto* i = as<ImportExpression>(n);
        word("import");
        write('(');
        print_expr(i->source, Assign, None);
        if (i->options) {
          comma();
          print_expr(i->options, Assign, None);
        }
        write(')');
        return;
      }
      case NodeKind::JSXElement:
      case NodeKind::JSXFragment:
        return fail(n, "JSX must be transformed first");
      case NodeKind::TSAsExpression:
      case NodeKind::TSSatisfiesExpression:
      case NodeKind::TSTypeAssertion:
      case NodeKind::TSNonNullExpression:
      case NodeKind::TSInstantiationExpression: return fail_ts(n);
      default: fail(n, "not an expression"); return;
    }
  }

  static bool is_operator_node(const Node* n) {
    return is<BinaryExpression>(n) || is<LogicalExpression>(n);
  }
  static const Node* left_of(const Node* n) {
    return is<BinaryExpression>(n) ? as<BinaryExpression>(n)->left : as<LogicalExpression>(n)->left;
  }
  static const Node* right_of(const Node* n) {
    return is<BinaryExpression>(n) ? as<BinaryExpression>(n)->right
                                   : as<LogicalExpression>(n)->right;
  }
  // The levels the operands of a binary or logical node must reach without parentheses.
  static int left_level(const Node* n) {
    if (is<BinaryExpression>(n)) {
      BinaryOp op = as<BinaryExpression>(n)->op;
      return op == BinaryOp::Exp ? Postfix : binary_prec(op);
    }
    const auto* l = as<LogicalExpression>(n);
    if (l->op != LogicalOp::Coalesce) return logical_prec(l->op);
    // `??` does not mix with `||` and `&&` without parentheses.
    bool left_chain = is<LogicalExpression>(l->left) &&
                      as<LogicalExpression>(l->left)->op == LogicalOp::Coalesce;
    return left_chain ? Coalesce : BitOr;
  }
  static int right_level(const Node* n) {
    if (is<BinaryExpression>(n)) {
      BinaryOp op = as<BinaryExpression>(n)->op;
      return op == BinaryOp::Exp ? Exponent : binary_prec(op) + 1;
    }
    LogicalOp op = as<LogicalExpression>(n)->op;
    return op == LogicalOp::Coalesce ? BitOr : logical_prec(op) + 1;
  }
  void write_operator_of(const Node* n) {
    if (is<BinaryExpression>(n)) {
      BinaryOp op = as<BinaryExpression>(n)->op;
      if (op == BinaryOp::In || op == BinaryOp::Instanceof) word(to_string(op));
      else this->op(to_string(op));
    } else {
      op(to_string(as<LogicalExpression>(n)->op));
    }
  }

  // `a + b + c + ...` nests to the left, one level per operator: long chains (string
  // concatenations in generated code) are printed in a loop, not by recursion. The spine
  // holds the left operands that need no parentheses.
  void print_operator_chain(const Node* n, unsigned flags) {
    std::size_t base = spine_.size();
    spine_.push_back(n);
    for (const Node* cur = n;;) {
      const Node* left = left_of(cur);
      if (!is_operator_node(left) || precedence(left) < left_level(cur)) break;
      if ((flags & ForbidIn) && is<BinaryExpression>(left) &&
          as<BinaryExpression>(left)->op == BinaryOp::In)
        break;
      spine_.push_back(left);
      cur = left;
    }
    std::size_t top = spine_.size();
    for (std::size_t i = base + 1; i < top; ++i) expression_leading_comments(spine_[i]);
    const Node* innermost = spine_[top - 1];
    print_expr(left_of(innermost), left_level(innermost), flags & ForbidIn);
    for (std::size_t i = top; i-- > base;) {
      const Node* node = spine_[i];
      soft_space();
      write_operator_of(node);
      soft_space();
      print_expr(right_of(node), right_level(node), flags & ForbidIn);
      if (i > base) expression_trailing_comments(node);
    }
    spine_.resize(base);
  }

  void print_member_object(const Node* object, unsigned flags) {
    flush_indent();
    std::size_t start = out_.size();
    print_expr(object, Call, ForbidChain | (flags & (ForbidCall | InCallee)));
    if (is<NumericLiteral>(object) &&
        needs_space_before_dot(std::string_view(out_).substr(start)))
      hard_space();
  }

  void print_arguments(const NodeList<Node*>& args, const Node* owner) {
    (void)owner;
    write('(');
    bool first = true;
    for (const Node* a : args) {
      if (!first) comma();
      first = false;
      leading_comments(a->span.start, false);
      print_expr(a, Assign, None);
    }
    write(')');
  }

  void print_array(const NodeList<Node*>& elements, const Node* owner) {
    (void)owner;
    write('[');
    bool first = true;
    for (const Node* e : elements) {
      if (!first) comma();
      first = false;
      if (!e) continue;
      leading_comments(e->span.start, false);
      print_expr(e, Assign, None);
    }
    if (!elements.empty() && !elements.back()) write(',');
    write(']');
  }

  void print_object(const NodeList<Node*>& props, const Node* owner, bool multiline) {
    write('{');
    if (props.empty()) {
      write('}');
      return;
    }
    if (multiline) {
      ++indent_;
      bool first = true;
      for (const Node* p : props) {
        if (!first) write(',');
        first = false;
        line_break();
        leading_comments(p->span.start, true);
        print_property(p);
      }
      if (owner->span.end > 0) {
        line_break();
        leading_comments(owner->span.end - 1, true);
      }
      --indent_;
      line_break();
    } else {
      soft_space();
      bool first = true;
      for (const Node* p : props) {
        if (!first) comma();
        first = false;
        leading_comments(p->span.start, false);
        print_property(p);
      }
      soft_space();
    }
    write('}');
  }

  static std::string_view identifier_name(const Node* n) {
    if (is<IdentifierReference>(n)) return as<IdentifierReference>(n)->name;
    if (is<BindingIdentifier>(n)) {
      const auto* b = as<BindingIdentifier>(n);
      return b->type_annotation || b->optional ? std::string_view{} : b->name;
    }
    return {};
  }

  void print_property(const Node* p) {
    if (!is<Property>(p)) {
      print_expr(p, Assign, None);  // SpreadElement, RestElement
      return;
    }
    const auto* prop = as<Property>(p);
    if (prop->kind_of != PropertyKind::Init || prop->method) {
      if (!is<Function>(prop->value)) return fail(p, "method without a function");
      print_method(as<Function>(prop->value), prop->key, prop->computed,
                   prop->kind_of == PropertyKind::Get, prop->kind_of == PropertyKind::Set);
      return;
    }
    if (prop->shorthand && !prop->computed && is<IdentifierName>(prop->key)) {
      std::string_view key = as<IdentifierName>(prop->key)->name;
      const Node* v = prop->value;
      if (identifier_name(v) == key && !key.empty()) {
        print_name(key);
        return;
      }
      if (is<AssignmentPattern>(v) && identifier_name(as<AssignmentPattern>(v)->left) == key &&
          !key.empty()) {
        print_expr(v, Assign, None);
        return;
      }
    }
    print_property_key(prop->key, prop->computed);
    write(':');
    soft_space();
    print_expr(prop->value, Assign, None);
  }

  void print_arrow(const ArrowFunctionExpression* a, unsigned flags) {
    if (a->type_parameters || a->return_type) return fail_ts(a);
    if (a->async) {
      word("async");
      soft_space();
    }
    print_params(a->params);
    soft_space();
    write("=>");
    soft_space();
    if (!a->expression && is<BlockStatement>(a->body)) {
      print_block(as<BlockStatement>(a->body)->body, a->body);
      return;
    }
    flush_indent();
    arrow_start_ = out_.size();
    print_expr(a->body, Assign, flags & ForbidIn);
  }

  void print_template(const TemplateLiteral* t) {
    write('`');
    for (std::uint32_t i = 0; i < t->quasis.size; ++i) {
      out_ += t->quasis[i]->raw;
      if (i < t->expressions.size) {
        out_ += "${";
        print_expr(t->expressions[i], Lowest, None);
        write('}');
      }
    }
    write('`');
  }

  const Program& program_;
  std::string_view source_;
  bool minify_;
  std::string out_;
  std::string error_;
  int indent_ = 0;
  bool at_line_start_ = true;
  std::uint32_t next_comment_ = 0;
  std::size_t regex_end_ = SIZE_MAX;
  std::size_t stmt_start_ = SIZE_MAX;
  std::size_t arrow_start_ = SIZE_MAX;
  std::size_t export_default_start_ = SIZE_MAX;
  std::size_t for_init_start_ = SIZE_MAX;
  std::size_t restricted_ = SIZE_MAX;  // right after `return`, `throw` or `yield`
  int depth_ = 0;
  std::vector<const Node*> spine_;  // operator chains being printed
};

}  // namespace

void append_string_literal(std::string& out, std::string_view value) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(value.data());
  const auto* end = p + value.size();
  while (p < end) {
    unsigned char c = *p;
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '<') {
      out += static_cast<char>(c);
      ++p;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; ++p; continue;
      case '\\': out += "\\\\"; ++p; continue;
      case '\n': out += "\\n"; ++p; continue;
      case '\r': out += "\\r"; ++p; continue;
      case '\t': out += "\\t"; ++p; continue;
      case '\b': out += "\\b"; ++p; continue;
      case '\f': out += "\\f"; ++p; continue;
      case '\v': out += "\\v"; ++p; continue;
      case '<': {
        // `</script` would end an inline script element.
        out += '<';
        ++p;
        if (end - p >= 7 && *p == '/') {
          static constexpr char script[] = "script";
          bool match = true;
          for (int i = 0; i < 6; ++i) {
            unsigned char s = p[1 + i];
            if (s >= 'A' && s <= 'Z') s = static_cast<unsigned char>(s + 32);
            if (s != static_cast<unsigned char>(script[i])) match = false;
          }
          if (match) out += '\\';
        }
        continue;
      }
      default: break;
    }
    if (c == 0) {
      bool digit_next = p + 1 < end && p[1] >= '0' && p[1] <= '9';
      out += digit_next ? "\\x00" : "\\0";
      ++p;
      continue;
    }
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += hex_digits[c >> 4];
      out += hex_digits[c & 15];
      ++p;
      continue;
    }
    // Non-ASCII: a lone surrogate (ED A0..BF xx), the line terminators U+2028/U+2029, C1
    // controls and U+FEFF become escapes; everything else stays as it is.
    std::uint32_t cp = 0;
    int len = 1;
    if (c >= 0xF0 && end - p >= 4) {
      cp = ((c & 7u) << 18) | ((p[1] & 63u) << 12) | ((p[2] & 63u) << 6) | (p[3] & 63u);
      len = 4;
    } else if (c >= 0xE0 && end - p >= 3) {
      cp = ((c & 15u) << 12) | ((p[1] & 63u) << 6) | (p[2] & 63u);
      len = 3;
    } else if (c >= 0xC0 && end - p >= 2) {
      cp = ((c & 31u) << 6) | (p[1] & 63u);
      len = 2;
    } else {
      cp = 0xFFFD;  // a stray byte: not reachable from a decoded value
      out += "\\uFFFD";
      ++p;
      continue;
    }
    bool escape = (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0x2028 || cp == 0x2029 ||
                  (cp >= 0x80 && cp <= 0x9F) || cp == 0xFEFF;
    if (escape) {
      if (cp <= 0xFF) {
        out += "\\x";
        out += hex_digits[cp >> 4];
        out += hex_digits[cp & 15];
      } else {
        out += "\\u";
        out += hex_digits[(cp >> 12) & 15];
        out += hex_digits[(cp >> 8) & 15];
        out += hex_digits[(cp >> 4) & 15];
        out += hex_digits[cp & 15];
      }
    } else {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
    }
    p += len;
  }
  out += '"';
}

bool print_checked(const Program& program, std::string_view source, const PrintOptions& options,
                   std::string& out, std::string& error) {
  Printer printer(program, source, options);
  return printer.run(out, error);
}

std::string print(const Program& program, std::string_view source, const PrintOptions& options) {
  std::string out;
  std::string error;
  if (!print_checked(program, source, options, out, error)) return {};
  return out;
}

}  // namespace zoruze::js
