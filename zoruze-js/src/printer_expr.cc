// Expressions: parentheses from precedence, optional chains, operator chains in a loop.
#include "printer_impl.h"

namespace zoruze::js::printer_detail {

// Checks are made in a fixed order, and each runs only while no earlier one has asked for
// parentheses. An operand whose precedence is below `level` is wrapped: `a + b` as the left of `*`
// prints `(a + b) * c`. The flags then add wraps that precedence alone would miss. Depth is
// counted per expression, so a deep member or call chain is refused through fail() instead of
// recursing further.
void Printer::print_any_expr(const Node* n, int level, unsigned flags) {
  // Chains of members and calls nest one level per link; past this depth the stack of a
  // worker thread could run out, so the tree is refused instead.
  if (depth_ >= max_expression_depth) [[unlikely]]
    return fail(n, "expression nested too deeply to print");
  flush_indent();
  ++depth_;
  expression_leading_comments(n);
  // Equal precedence does not wrap. Associativity is handled by the level the caller asks for, for
  // example binary_prec + 1 on a right operand.
  bool wrap = precedence(n) < level;
  // `in` inside a for initialiser would be read as for-in: `for (x = a in b;;)` prints as `for (x
  // = (a in b);;)`.
  if (!wrap && (flags & ForbidIn)) {
    wrap = (is<BinaryExpression>(n) && as<BinaryExpression>(n)->op == BinaryOp::In) ||
           is<PrivateInExpression>(n);
  }
  // A bare call as the callee of `new` would take the arguments itself. So `new (f())()` keeps its
  // parentheses.
  if (!wrap && (flags & ForbidCall))
    wrap = is<CallExpression>(n) || is<ImportExpression>(n);
  // An optional chain that ends here must stay closed. `(a?.b).c` differs from `a?.b.c` when `a`
  // is nullish.
  if (!wrap && (flags & ForbidChain)) wrap = is<ChainExpression>(n);
  if (!wrap && (flags & InCallee)) {
    wrap = (is<CallExpression>(n) && as<CallExpression>(n)->pure) ||
           (is<NewExpression>(n) && as<NewExpression>(n)->pure);
  }
  if (!wrap) wrap = starts_badly(n);
  if (wrap) write('(');
  // Inside parentheses the context no longer applies, so the flags are cleared. An `in` or a call
  // is allowed again there.
  print_expr_inner(n, wrap ? None : flags);
  if (wrap) {
    // Inside the parentheses, where they are found again when the output is read back.
    expression_trailing_comments(n);
    write(')');
  } else if (!(flags & NoTrailingComments)) {
    expression_trailing_comments(n);
  }
  --depth_;
}

// Comments before an expression are written in place, except right after `return`,
// `throw` or `yield`, where a line break would end the statement: those wait for the end
// of the statement.
void Printer::write_expression_leading_comments(const Node* n) {
  // restricted_ is set by the `yield` case just before it prints its argument. Output still at
  // that offset means nothing has been written since `yield`.
  if (out_.size() == restricted_) return;
  std::size_t at = out_.size();
  // At the start of a statement they are read back as the statement's own comments.
  leading_comments(n->span.start, at == stmt_start_);
  flush_indent();
  advance_marks(at);
}

// A comment on the same line right after an expression (`16 /* Flag */`) stays there.
void Printer::write_expression_trailing_comments(const Node* n) {
  const NodeList<Comment>& cs = program_.comments;
  std::uint32_t after = n->span.end;
  while (next_comment_ < cs.size) {
    const Comment& c = cs[next_comment_];
    if (c.span.start < after || c.preceded_by_newline || !only_blanks(after, c.span.start)) return;
    next_comment();
    after = c.span.end;
    // Pure annotations are consumed but not written here. The call's `pure` flag prints its own.
    if (c.kind == CommentKind::Block && is_pure_comment(comment_text(c))) continue;
    write_comment(c, After::Nothing);
  }
}

// Start marks at `at` move past comments written there.
void Printer::advance_marks(std::size_t at) {
  std::size_t now = out_.size();
  // Marks move only when something was written since `at` and the most recent mark was recorded at
  // `at`. Any other mark is left where it is.
  if (now == at || last_mark_ != at) return;
  last_mark_ = now;
  // Each mark is tested separately, because several of them can share one offset.
  if (stmt_start_ == at) stmt_start_ = now;
  if (arrow_start_ == at) arrow_start_ = now;
  if (export_default_start_ == at) export_default_start_ = now;
  if (for_init_start_ == at) for_init_start_ = now;
}

// Whether `n`, printed here, would begin a statement, arrow body or default export with a
// token that changes how it is read.
bool Printer::starts_badly_at_mark(const Node* n) const {
  std::size_t pos = out_.size();
  bool stmt = pos == stmt_start_;
  bool arrow = pos == arrow_start_;
  bool exp = pos == export_default_start_;
  bool for_init = pos == for_init_start_;
  // Off every mark, nothing printed here can be misread. Most expressions leave through this line.
  if (!stmt && !arrow && !exp && !for_init) return false;
  switch (n->kind) {
    // At a statement start, `{` opens a block; after `=>` it opens a function body.
    case NodeKind::ObjectExpression: return stmt || arrow;
    // At a statement start or after `export default`, `function` and `class` begin a declaration
    // rather than an expression.
    case NodeKind::Function: return stmt || exp;
    case NodeKind::Class: return stmt || exp;
    case NodeKind::IdentifierReference: {
      std::string_view name = as<IdentifierReference>(n)->name;
      // `let` at a statement start or in a for initialiser can begin a declaration, as in `let [a]
      // = b`. `async` in a for initialiser is wrapped as well.
      return ((stmt || for_init) && name == "let") || (for_init && name == "async");
    }
    case NodeKind::AssignmentExpression:
      // `{a} = b` at a statement start would parse as a block followed by `=`, so it prints as
      // `({a} = b)`.
      return (stmt || arrow) && is<ObjectPattern>(as<AssignmentExpression>(n)->left);
    default: return false;
  }
}

void Printer::print_expr_inner(const Node* n, unsigned flags) {
  switch (n->kind) {
    case NodeKind::IdentifierReference: print_name(as<IdentifierReference>(n)->name); return;
    case NodeKind::BindingIdentifier: print_binding_name(as<BindingIdentifier>(n)); return;
    case NodeKind::IdentifierName: print_name(as<IdentifierName>(n)->name); return;
    case NodeKind::PrivateIdentifier:
      write('#');
      out_ += as<PrivateIdentifier>(n)->name;
      return;
    case NodeKind::NullLiteral: word("null"); return;
    case NodeKind::BooleanLiteral: word(as<BooleanLiteral>(n)->value ? "true"sv : "false"sv); return;
    case NodeKind::NumericLiteral: print_number(as<NumericLiteral>(n)); return;
    case NodeKind::BigIntLiteral: word(as<BigIntLiteral>(n)->raw); return;
    case NodeKind::StringLiteral: print_string(as<StringLiteral>(n)); return;
    case NodeKind::RegExpLiteral: {
      const auto* r = as<RegExpLiteral>(n);
      // op() rather than write() puts a blank after a preceding `/`, so `a / /re/` never joins
      // into `//`.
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
      // The right side can end a for initialiser, so ForbidIn is passed through to it.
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
          // typeof, void and delete are words. word() separates them from a following identifier
          // even when minifying, where the soft space vanishes.
          word(to_string(u->op));
          soft_space();
          break;
        // The symbol operators go through op(). A nested `-` on `-x` prints `- -x`, not the
        // decrement `--x`.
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
        // A trailing line comment here would end the line, and a `++` on the next line is read as
        // the prefix of whatever follows.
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
      // The test is printed at Coalesce level, so a conditional or assignment used as the test is
      // wrapped: `(a ? b : c) ? d : e`.
      print_expr(c->test, Coalesce, flags & ForbidIn);
      soft_space();
      op("?");
      soft_space();
      // The middle branch sits between `?` and `:`, where the grammar always allows `in`, so no
      // flag is passed.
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
        // Each element is printed at Assign level, so a nested sequence keeps its parentheses.
        print_expr(e, Assign, flags & ForbidIn);
      }
      return;
    }
    case NodeKind::CallExpression: {
      const auto* c = as<CallExpression>(n);
      if (c->type_arguments) return fail_ts(n);
      if (c->pure) write_pure();
      // ForbidCall is forwarded into the callee, so the call in a `new` callee such as `a().b` is
      // wrapped at its own level: `new (a()).b()`.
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
      // `new X()` and `new X` are kept as they were written; only has_arguments tells them apart
      // when the list is empty.
      if (e->has_arguments || !e->arguments.empty()) print_arguments(e->arguments, n);
      return;
    }
    case NodeKind::StaticMemberExpression: {
      const auto* m = as<StaticMemberExpression>(n);
      print_member_object(m->object, flags);
      if (m->optional) write("?.");
      else write('.');
      print_name(m->property->name);
      return;
    }
    case NodeKind::ComputedMemberExpression: {
      const auto* m = as<ComputedMemberExpression>(n);
      print_member_object(m->object, flags);
      if (m->optional) write("?.");
      write('[');
      // The brackets delimit the key, so even a sequence needs no parentheses inside them.
      print_expr(m->expression, Lowest, None);
      write(']');
      return;
    }
    case NodeKind::PrivateFieldExpression: {
      const auto* m = as<PrivateFieldExpression>(n);
      print_member_object(m->object, flags);
      write(m->optional ? "?.#"sv : ".#"sv);
      out_ += m->field->name;
      return;
    }
    // ForbidChain is not passed on. The parentheses that ForbidChain calls for are decided for the
    // ChainExpression node itself, not for its inner expression.
    case NodeKind::ChainExpression: print_expr(as<ChainExpression>(n)->expression, Lowest, flags & (ForbidCall | InCallee)); return;
    case NodeKind::TaggedTemplateExpression: {
      const auto* t = as<TaggedTemplateExpression>(n);
      if (t->type_arguments) return fail_ts(n);
      // A template tag cannot be an optional chain, so `a?.b` as a tag prints `(a?.b)`.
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

bool Printer::is_operator_node(const Node* n) {
  return is<BinaryExpression>(n) || is<LogicalExpression>(n);
}

const Node* Printer::left_of(const Node* n) {
  return is<BinaryExpression>(n) ? as<BinaryExpression>(n)->left : as<LogicalExpression>(n)->left;
}

const Node* Printer::right_of(const Node* n) {
  return is<BinaryExpression>(n) ? as<BinaryExpression>(n)->right
                                 : as<LogicalExpression>(n)->right;
}

// The levels the operands of a binary or logical node must reach without parentheses.
int Printer::left_level(const Node* n) {
  if (is<BinaryExpression>(n)) {
    BinaryOp op = as<BinaryExpression>(n)->op;
    // `**` is right-associative and a unary operand on its left is a syntax error. The left
    // operand is therefore printed at Postfix level, giving `(-a) ** b`, and the right at Exponent
    // level, giving `a ** b ** c`. Other binary operators associate left, so the right side needs
    // binary_prec + 1: `a - (b - c)`.
    return op == BinaryOp::Exp ? Postfix : binary_prec(op);
  }
  const auto* l = as<LogicalExpression>(n);
  if (l->op != LogicalOp::Coalesce) return logical_prec(l->op);
  // `??` does not mix with `||` and `&&` without parentheses.
  bool left_chain = is<LogicalExpression>(l->left) &&
                    as<LogicalExpression>(l->left)->op == LogicalOp::Coalesce;
  return left_chain ? Coalesce : BitOr;
}

int Printer::right_level(const Node* n) {
  if (is<BinaryExpression>(n)) {
    BinaryOp op = as<BinaryExpression>(n)->op;
    return op == BinaryOp::Exp ? Exponent : binary_prec(op) + 1;
  }
  LogicalOp op = as<LogicalExpression>(n)->op;
  return op == LogicalOp::Coalesce ? BitOr : logical_prec(op) + 1;
}

void Printer::write_operator_of(const Node* n) {
  if (is<BinaryExpression>(n)) {
    BinaryOp op = as<BinaryExpression>(n)->op;
    // `in` and `instanceof` go through word() so they never touch a neighbouring identifier.
    if (op == BinaryOp::In || op == BinaryOp::Instanceof) word(to_string(op));
    else this->op(to_string(op));
  } else {
    op(to_string(as<LogicalExpression>(n)->op));
  }
}

// `a + b + c + ...` nests to the left, one level per operator: long chains (string
// concatenations in generated code) are printed in a loop, not by recursion. The spine
// holds the left operands that need no parentheses.
void Printer::print_operator_chain(const Node* n, unsigned flags) {
  // spine_ is shared between calls. A right operand can print another chain, which pushes above
  // `base` and restores its own size before returning.
  std::size_t base = spine_.size();
  spine_.push_back(n);
  for (const Node* cur = n;;) {
    const Node* left = left_of(cur);
    // The walk stops at a left operand that is not an operator or that needs parentheses;
    // print_expr then prints and wraps it. For `a + b + c` the spine is [(a+b)+c, a+b]. `a` is
    // printed first, then `+ b`, then `+ c`.
    if (!is_operator_node(left) || precedence(left) < left_level(cur)) break;
    // A bare `in` under ForbidIn must not be flattened into the chain. Stopping here hands it to
    // print_expr, which wraps it.
    if ((flags & ForbidIn) && is<BinaryExpression>(left) &&
        as<BinaryExpression>(left)->op == BinaryOp::In)
      break;
    spine_.push_back(left);
    cur = left;
  }
  std::size_t top = spine_.size();
  // Inner spine nodes never pass through print_any_expr, so their comments are written here. The
  // outermost node's comments are written by its caller.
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

void Printer::print_member_object(const Node* object, unsigned flags) {
  flush_indent();
  std::size_t start = out_.size();
  print_expr(object, Call, ForbidChain | (flags & (ForbidCall | InCallee)));
  // The check is made on the literal as printed: `1.x` would read `1.` as the number, so `1 .x` is
  // written. hard_space() keeps the blank when minifying.
  if (is<NumericLiteral>(object) &&
      needs_space_before_dot(std::string_view(out_).substr(start)))
    hard_space();
}

void Printer::print_arguments(const NodeList<Node*>& args, const Node* owner) {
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

void Printer::print_array(const NodeList<Node*>& elements, const Node* owner) {
  (void)owner;
  write('[');
  bool first = true;
  for (const Node* e : elements) {
    if (!first) comma();
    first = false;
    // A null element is a hole. It prints nothing between its commas.
    if (!e) continue;
    leading_comments(e->span.start, false);
    print_expr(e, Assign, None);
  }
  // A trailing hole needs one more comma. The list [a, hole] prints `[a,,]`, length 2, whereas
  // `[a,]` would have length 1.
  if (!elements.empty() && !elements.back()) write(',');
  write(']');
}

void Printer::print_object(const NodeList<Node*>& props, const Node* owner, bool multiline) {
  write('{');
  if (props.empty()) {
    write('}');
    return;
  }
  // Object expressions pass true and print one property per line. Object patterns pass false and
  // print inline.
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
      // Picks up comments after the last property but before the closing brace, on lines of their
      // own. A node whose end is 0 has no source position to search up to.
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

// An empty result never matches a key, so a binding with a type annotation or `?` does not take
// the shorthand form.
std::string_view Printer::identifier_name(const Node* n) {
  if (is<IdentifierReference>(n)) return as<IdentifierReference>(n)->name;
  if (is<BindingIdentifier>(n)) {
    const auto* b = as<BindingIdentifier>(n);
    return b->type_annotation || b->optional ? std::string_view{} : b->name;
  }
  return {};
}

void Printer::print_property(const Node* p) {
  if (!is<Property>(p)) {
    print_expr(p, Assign, None);  // SpreadElement, RestElement
    return;
  }
  const auto* prop = as<Property>(p);
  // Getters, setters and methods are printed from the Function value, together with their key.
  if (prop->kind_of != PropertyKind::Init || prop->method) {
    if (!is<Function>(prop->value)) return fail(p, "method without a function");
    print_method(as<Function>(prop->value), prop->key, prop->computed,
                 prop->kind_of == PropertyKind::Get, prop->kind_of == PropertyKind::Set);
    return;
  }
  if (prop->shorthand && !prop->computed && is<IdentifierName>(prop->key)) {
    std::string_view key = as<IdentifierName>(prop->key)->name;
    const Node* v = prop->value;
    // Shorthand is kept only while the value still has the key's name. If the value's name
    // differs, `{a}` prints `{a: b}`.
    if (identifier_name(v) == key && !key.empty()) {
      print_name(key);
      return;
    }
    // The pattern default form `{a = 1}` keeps its shorthand the same way.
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

void Printer::print_arrow(const ArrowFunctionExpression* a, unsigned flags) {
  if (a->type_parameters || a->return_type) return fail_ts(a);
  if (a->async) {
    word("async");
    soft_space();
  }
  print_params(a->params);
  soft_space();
  write("=>");
  soft_space();
  // Only a block body is printed as a block. Any other body gets a mark, so that an object literal
  // there prints `() => ({})`.
  if (!a->expression && is<BlockStatement>(a->body)) {
    print_block(as<BlockStatement>(a->body)->body, a->body);
    return;
  }
  flush_indent();
  set_mark(arrow_start_);
  print_expr(a->body, Assign, flags & ForbidIn);
}

void Printer::print_template(const TemplateLiteral* t) {
  write('`');
  // There is one more raw chunk than expressions. Each chunk is copied as written, and each `${}`
  // delimits its expression, which is printed at Lowest level.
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

}  // namespace zoruze::js::printer_detail
