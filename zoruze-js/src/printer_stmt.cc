// Statements, module items, functions, classes and names.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "printer_impl.h"
#include "unicode.h"

namespace zoruze::js::printer_detail {

// Each statement gets a line break (none at a line start or when minifying), then every pending
// comment ending at or before its start on lines of their own, then the statement, then comments
// left inside it or trailing it on the same line.
void Printer::print_statement_list(const NodeList<Node*>& body) {
  for (std::uint32_t i = 0; i < body.size; ++i) {
    const Node* s = body[i];
    if (i + 1 < body.size) {
      // The parser makes a statement's node after those of its parts, so the next
      // statement's tree mostly lies between this node and the next one: read it ahead.
      const auto from = reinterpret_cast<std::uintptr_t>(s);
      const auto to = reinterpret_cast<std::uintptr_t>(body[i + 1]);
      // Only a next node placed after this one and at most 4 KiB away is read ahead, in 64-byte
      // steps. For nodes 300 bytes apart, lines at offsets 64, 128, 192 and 256 are fetched. The
      // prefetch is only a hint and never changes the output.
      if (to > from && to - from <= 4096)
        for (std::uintptr_t p = from + 64; p <= to; p += 64)
          __builtin_prefetch(reinterpret_cast<const void*>(p));
    }
    // The break comes before the comments so that they, too, start on a fresh line at the current
    // indent.
    line_break();
    leading_comments(s->span.start, true);
    print_statement(s);
    trailing_comments(s);
  }
}

// A block's closing brace is taken to be the last byte of `owner`'s span, so comments inside the
// braces are found by position even when the body is empty.
void Printer::print_block(const NodeList<Node*>& body, const Node* owner) {
  write('{');
  // An owner whose end is 0 gives 0, and the closing-comment step below is then skipped.
  std::uint32_t close = owner->span.end > 0 ? owner->span.end - 1 : 0;
  bool has_comments = comment_before(close);
  if (body.empty() && !has_comments) {
    write('}');
    return;
  }
  ++indent_;
  print_statement_list(body);
  // The indent is still raised here, so comments before `}` line up with the body rather than with
  // the brace.
  if (close > 0) {
    line_break();
    leading_comments(close, true);
  }
  --indent_;
  line_break();
  write('}');
}

// The body of if/for/while/with/labels: a block on the same line, or one statement.
void Printer::print_body(const Node* body) {
  soft_space();
  // A block body places its own comments; before a single statement, the pending comments go on
  // the keyword's line (own_line false), after the soft space.
  if (!is<BlockStatement>(body)) leading_comments(body->span.start, false);
  print_statement(body);
}


// True when `s` ends with an `if` that has no `else` (an `else` after it would attach to it).
bool Printer::ends_with_open_if(const Node* s) {
  // Walks down the last nested body: else branches, loop bodies, `with` and labels. For `if (a)
  // for (;;) if (b) x;` it goes through the for to the inner if, which has no else, and returns
  // true. A block ends the walk with false, since its braces close everything inside it.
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

void Printer::print_statement(const Node* s) {
  switch (s->kind) {
    case NodeKind::Directive: {
      const auto* d = as<Directive>(s);
      // The raw source text is preferred, so the directive keeps its own quotes and escapes;
      // otherwise the decoded text is wrapped in double quotes with no escaping.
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
      // The mark is set after the indent is written, so it equals the output size where the
      // expression's first token will go; starts_badly() compares against it.
      set_mark(stmt_start_);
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
      print_keyword_head("with", w->object);
      print_body(w->body);
      return;
    }
    case NodeKind::ReturnStatement:
    case NodeKind::ThrowStatement: {
      bool ret = is<ReturnStatement>(s);
      const Node* arg = ret ? as<ReturnStatement>(s)->argument : as<ThrowStatement>(s)->argument;
      word(ret ? "return"sv : "throw"sv);
      if (arg) {
        soft_space();
        // The output position right after `return ` or `throw ` is recorded, so comments before
        // the argument are held back instead of breaking the line there.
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
      word(brk ? "break"sv : "continue"sv);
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
      // Each block is printed with its own node, so its closing brace and inner comments are
      // located from that node's span.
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
      print_keyword_head("while", w->test);
      print_body(w->body);
      return;
    }
    case NodeKind::DoWhileStatement: {
      const auto* d = as<DoWhileStatement>(s);
      word("do");
      print_body(d->body);
      // After a block body, `while` stays on the `}` line; after a single statement, which ends
      // with `;`, it moves to a new line.
      if (is<BlockStatement>(d->body)) soft_space();
      else line_break();
      print_keyword_head("while", d->test);
      semicolon();
      return;
    }
    case NodeKind::ForStatement: {
      const auto* f = as<ForStatement>(s);
      word("for");
      soft_space();
      write('(');
      // ForbidIn reaches the declarators' initialisers through print_for_init, because an `in`
      // there would turn the loop into a for-in.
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
      // The right side of for-of is printed at Assign level, since the grammar takes an
      // AssignmentExpression there, so a comma expression needs parentheses.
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
      // Only function and class declarations are printed as statements, with no semicolon. Any
      // other value, including function and class expressions, is printed as an expression after a
      // mark, so starts_badly() can see a first token that comes right after `default`.
      if ((is<Function>(d) && as<Function>(d)->type == FunctionType::Declaration) ||
          (is<Class>(d) && as<Class>(d)->type == ClassType::Declaration)) {
        print_statement(d);
        return;
      }
      flush_indent();
      set_mark(export_default_start_);
      print_expr(d, Assign, None);
      semicolon();
      return;
    }
    case NodeKind::ExportAllDeclaration: {
      const auto* e = as<ExportAllDeclaration>(s);
      // `export type * from` exists only in TypeScript.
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
    // fail() records only the first error; run() then returns false with that message instead of
    // output.
    case NodeKind::TSNamespaceExportDeclaration: return fail_ts(s);
    default: fail(s, "not a statement"); return;
  }
}

// Shared by if, switch, while, do-while and with. The expression is printed at the lowest level,
// since its parentheses are written here.
void Printer::print_keyword_head(std::string_view keyword, const Node* expression) {
  word(keyword);
  soft_space();
  write('(');
  print_expr(expression, Lowest, None);
  write(')');
}

void Printer::print_if(const IfStatement* i) {
  print_keyword_head("if", i->test);
  bool braced = is<BlockStatement>(i->consequent);
  // This case applies only to a consequent that is not a block, since a block makes
  // ends_with_open_if() false. For `if (b) x;` as the consequent with `y` as the alternate,
  // printing without braces would give `if (a) if (b) x; else y;`, and the else would bind to the
  // inner if.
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
  // `else` goes on the `}` line after a braced consequent; otherwise it starts a new line.
  if (braced) soft_space();
  else line_break();
  word("else");
  const Node* alt = i->alternate;
  // Recursing here, rather than going through print_body, keeps `else if` on one line and lets
  // chains of any length stay flat.
  if (is<IfStatement>(alt)) {
    hard_space();
    print_if(as<IfStatement>(alt));
  } else {
    print_body(alt);
  }
}

// Case labels are one level deeper than `switch`, and their statements one level deeper still.
// Comments before each case go on their own lines.
void Printer::print_switch(const SwitchStatement* s) {
  print_keyword_head("switch", s->discriminant);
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

void Printer::print_for_init(const Node* init, unsigned flags) {
  if (is<VariableDeclaration>(init)) {
    print_variable_declaration(as<VariableDeclaration>(init), flags);
    return;
  }
  flush_indent();
  // The mark lets starts_badly() check a first token that opens the for-statement's initialiser.
  set_mark(for_init_start_);
  print_expr(init, Lowest, flags);
}

void Printer::print_variable_declaration(const VariableDeclaration* d, unsigned flags) {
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
  // Comments before the first declarator are left to print_expr; those before later ones are
  // written on the same line after the comma.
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
      // Only ForbidIn passes on to the initialiser. Assign level puts parentheses around a comma
      // expression, which would otherwise split the declarator list.
      print_expr(v->init, Assign, flags & ForbidIn);
    }
  }
}

void Printer::print_module_export_name(const Node* n) {
  // A string literal is allowed as a module export name, as in `export { x as "a-b" }`.
  if (is<StringLiteral>(n)) print_string(as<StringLiteral>(n));
  else if (is<IdentifierName>(n)) print_name(as<IdentifierName>(n)->name);
  else if (is<IdentifierReference>(n)) print_name(as<IdentifierReference>(n)->name);
  else fail(n, "not a module export name");
}

// Returns an empty view for string literals; callers check is<StringLiteral> separately, so two
// such empty names are never taken as equal.
std::string_view Printer::export_name_of(const Node* n) {
  if (is<IdentifierName>(n)) return as<IdentifierName>(n)->name;
  if (is<IdentifierReference>(n)) return as<IdentifierReference>(n)->name;
  return {};
}

void Printer::print_attributes(const NodeList<ImportAttribute*>& attrs, bool has_clause) {
  // An empty `with {}` clause is kept when the source had one.
  if (!has_clause && attrs.empty()) return;
  soft_space();
  word("with");
  soft_space();
  write('{');
  // The inner spaces appear only around attributes: `with { type: "json" }`, but `with {}`.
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

void Printer::print_import(const ImportDeclaration* d) {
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
  // With no specifiers and no braces, this is a bare `import "m"`, with no `from`. `import {} from
  // "m"` keeps its braces through has_specifier_braces.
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
    // Empty braces are not written after a namespace import, since `* as ns` cannot be followed by
    // a braced list.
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
        // A matching pair prints as the shorthand `{ a }`; a string imported name always needs
        // `as`.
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

void Printer::print_export_named(const ExportNamedDeclaration* e) {
  if (e->export_kind == ImportExportKind::Type) return fail_ts(e);
  word("export");
  if (e->declaration) {
    hard_space();
    // Passing after_export keeps class decorators on the line after `export` rather than on lines
    // of their own.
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
    // `as` is written when the names differ or either side is a string, since a string local
    // cannot stand alone.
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

void Printer::print_params(const NodeList<FormalParameter*>& params) {
  write('(');
  bool first = true;
  for (const FormalParameter* p : params) {
    if (!first) comma();
    first = false;
    // Parameter decorators and parameter properties exist only in TypeScript. Any error stops the
    // list with its parenthesis unclosed, but the whole print then fails.
    if (!p->decorators.empty() || p->is_parameter_property()) return fail_ts(p);
    print_expr(p->pattern, Assign, None);
  }
  write(')');
}

// function name(params) { body }, or the tail of a method from the parameters on.
void Printer::print_function(const Function* f) {
  if (f->type == FunctionType::TSDeclareFunction || f->declare) return fail_ts(f);
  if (f->async) {
    word("async");
    hard_space();
  }
  word("function");
  if (f->generator) write('*');
  if (f->id) {
    // In minified output this space is skipped; the name's own word separator still puts a space
    // after `function`, while after `*` no space is needed.
    soft_space();
    print_binding_name(f->id);
  }
  print_function_tail(f);
}

void Printer::print_function_tail(const Function* f) {
  // Type parameters, a `this` type or a return type, and a function with no body (an overload
  // signature), all come only from TypeScript.
  if (f->type_parameters || f->this_type || f->return_type) return fail_ts(f);
  if (!f->body) return fail_ts(f);
  print_params(f->params);
  soft_space();
  print_block(f->body->body, f->body);
}

void Printer::print_decorators(const NodeList<Decorator*>& decorators, bool own_line) {
  for (const Decorator* d : decorators) {
    write('@');
    const Node* e = d->expression;
    // A simple decorator is printed at Call level; anything else is wrapped whole in parentheses,
    // as in `@(a[0])`.
    if (is_simple_decorator(e)) print_expr(e, Call, None);
    else {
      write('(');
      print_expr(e, Lowest, None);
      write(')');
    }
    if (own_line) {
      // With minify, decorators meant for their own line are followed by a space instead.
      if (minify_) hard_space();
      else line_break();
    } else {
      hard_space();
    }
  }
}

// `@a.b.c` or `@a.b(args)` stand without parentheses.
bool Printer::is_simple_decorator(const Node* e) {
  if (is<CallExpression>(e)) {
    const auto* c = as<CallExpression>(e);
    // An optional call, or one marked pure (whose annotation would be written as a comment), does
    // not count as simple.
    if (c->optional || c->pure) return false;
    e = c->callee;
  }
  // Only plain `.name` steps are followed, so `a?.b` or `a[b]` ends on a non-identifier and
  // returns false.
  while (is<StaticMemberExpression>(e) && !as<StaticMemberExpression>(e)->optional)
    e = as<StaticMemberExpression>(e)->object;
  return is<IdentifierReference>(e);
}

// Decorators of a class declaration stand on lines of their own, but after `export`.
void Printer::print_class(const Class* c, bool after_export) {
  if (c->type_parameters || c->super_type_arguments || !c->implements.empty() || c->abstract ||
      c->declare)
    return fail_ts(c);
  // Decorators go on lines of their own only for a class declaration outside `export`; class
  // expressions and exported classes keep them inline.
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
  // Comments before the class's closing brace are written inside the body, at the members' indent.
  if (c->span.end > 0) {
    line_break();
    leading_comments(c->span.end - 1, true);
  }
  --indent_;
  line_break();
  write('}');
}

void Printer::print_property_key(const Node* key, bool computed) {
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
      // A private name is appended raw after `#`, without escaping or a word check; the `#`
      // already keeps it apart from the token before it.
      out_ += as<PrivateIdentifier>(key)->name;
      return;
    case NodeKind::StringLiteral: print_string(as<StringLiteral>(key)); return;
    case NodeKind::NumericLiteral: print_number(as<NumericLiteral>(key)); return;
    case NodeKind::BigIntLiteral: word(as<BigIntLiteral>(key)->raw); return;
    // A key of any other kind is printed in brackets even when it is not marked computed.
    default:
      write('[');
      print_expr(key, Assign, None);
      write(']');
      return;
  }
}

// [async] [*] key(params) { body }, also get/set.
void Printer::print_method(const Function* f, const Node* key, bool computed, bool getter, bool setter) {
  // Getters and setters never print `async` or `*`, even when the function carries those flags.
  if (getter || setter) {
    word(getter ? "get"sv : "set"sv);
    soft_space();
  } else {
    if (f->async) {
      word("async");
      soft_space();
    }
    if (f->generator) {
      // The star goes right before the key: `async *gen()`, or `async*gen()` when minified.
      write('*');
    }
  }
  print_property_key(key, computed);
  print_function_tail(f);
}

void Printer::print_class_member(const Node* m) {
  switch (m->kind) {
    case NodeKind::MethodDefinition: {
      const auto* d = as<MethodDefinition>(m);
      // TypeScript modifiers on a method fail the print; decorators, `static` and the method
      // itself follow in that order.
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
      // A class field always ends with a semicolon, with or without an initialiser.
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

// Names are decoded; characters that may not stand raw in an identifier are escaped.
void Printer::print_name_after_separator(std::string_view name) {
  // Copied and checked in one pass; a name with a byte that may not stand raw is written
  // again over the copy.
  const std::size_t n = name.size();
  const char* src = name.data();
  // The copy below goes past the committed length and becomes output only through advance(); all
  // writes stay within `[0, n)` of the tail.
  out_.ensure(n);
  char* dst = out_.tail();
  bool plain;
  // The subtraction wraps for small n, so `n - 4 <= 4` selects only 4 to 8 bytes. For n = 2, n - 4
  // wraps to a huge value, n - 9 does too, and the `n < 4` branch handles it. An empty name passes
  // with bits 2 and adds nothing.
  if (n - 4 <= 4) {
    // 4 to 8 bytes: two overlapping halves, checked as one word.
    std::uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + n - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + n - 4, &b, 4);
    plain = plain_name_word(a | static_cast<std::uint64_t>(b) << 32);
  } else if (n - 9 <= 7) {
    // 9 to 16 bytes: two overlapping words.
    std::uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + n - 8, &b, 8);
    plain = (plain_name_mask(a) & plain_name_mask(b)) == 0x8080808080808080ull;
  } else if (n < 4) {
    // Starting from bit 2 and ANDing each byte's table entry keeps the bit only when every byte is
    // a plain name byte.
    unsigned bits = 2;
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char c = static_cast<unsigned char>(src[i]);
      dst[i] = static_cast<char>(c);
      bits &= word_byte_table[c];
    }
    plain = bits != 0;
  } else {
    // Whole words, the last one overlapping the one before it.
    plain = true;
    // For n = 20, the loop copies at offsets 0 and 8, and then, because 24 > 20, at offset 12,
    // which covers bytes 12 to 19 and checks 12 to 15 twice.
    for (std::size_t i = 0;; i += 8) {
      if (i + 8 > n) i = n - 8;
      std::uint64_t w;
      std::memcpy(&w, src + i, 8);
      std::memcpy(dst + i, &w, 8);
      plain &= plain_name_word(w);
      if (i + 8 == n) break;
    }
  }
  // Nothing is committed for a name that is not plain; print_escaped_name() then appends from the
  // same length and writes over the copy.
  if (plain) [[likely]] {
    out_.advance(n);
    return;
  }
  print_escaped_name(name);
}

void Printer::print_escaped_name(std::string_view name) {
  std::string escaped;
  const char* p = name.data();
  const char* end = p + name.size();
  bool first = true;
  while (p < end) {
    unicode::Decoded d = unicode::decode_utf8(p, end);
    // A byte that does not decode is taken alone as the code point and advanced by one byte; from
    // 0x80 up, it fails the d.length test below and is escaped.
    char32_t cp = d.length ? d.code_point : static_cast<unsigned char>(*p);
    std::uint32_t len = d.length ? d.length : 1;
    // ASCII must be a word byte other than the backslash, and a digit is refused in first
    // position. Non-ASCII characters use the Unicode ID_Start and ID_Continue sets, with ZWNJ and
    // ZWJ allowed after the first character.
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
  // The escaped text is built apart and appended once, so output writes happen a single time per
  // name.
  out_ += escaped;
}

void Printer::print_binding_name(const BindingIdentifier* id) {
  if (id->type_annotation || id->optional) return fail_ts(id);
  print_name(id->name);
}

void Printer::print_string(const StringLiteral* s) {
  flush_indent();
  // No word separator is needed, since a quote cannot glue to the token before it.
  append_quoted(out_, s->value);
}

void Printer::print_number(const NumericLiteral* n) {
  if (!n->raw.empty()) {
    word(n->raw);
    return;
  }
  // A value made by a transform: a negative one is written as a negation (its precedence
  // is that of a prefix operator, see precedence()).
  double v = n->value;
  // Only NaN compares unequal to itself.
  if (v != v) {
    word("NaN");
    return;
  }
  // signbit() is also true for -0, which prints as `-0`. op() puts a space between two minus
  // signs, so `a - -1` cannot become `a--1`.
  if (std::signbit(v)) {
    op("-");
    v = -v;
  }
  // HUGE_VAL is positive infinity for double; the sign has already been written.
  if (v == HUGE_VAL) {
    word("Infinity");
    return;
  }
  char buf[64];
  // to_chars without a format gives the shortest text that reads back to the same double: 0.5
  // gives `0.5`, and 1e21 gives `1e+21` rather than 22 digits. 64 bytes always suffice, so the
  // error code is not checked.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  // word() adds a space when the number follows a word byte, so `return 5` does not become
  // `return5`.
  word(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

}  // namespace zoruze::js::printer_detail
