// Statements, declarations of variables, directive prologues and binding patterns.
#include "parser_impl.h"

namespace zoruze::js {

namespace {

// Reports whether the raw text of a string literal holds a legacy octal or decimal escape: a
// backslash followed by 1 to 9, or `\0` followed by another digit. The character after any
// backslash is skipped, so in the raw text `\\1` the second backslash is consumed as an escaped
// character and the `1` is never examined.
bool has_legacy_octal_escape(std::string_view raw) {
  for (std::size_t i = 0; i + 1 < raw.size(); ++i) {
    if (raw[i] != '\\') continue;
    char c = raw[i + 1];
    if (c >= '1' && c <= '9') return true;
    // `\0` counts only when a digit follows, as in `\01`; a lone `\0` is allowed.
    if (c == '0' && i + 2 < raw.size() && raw[i + 2] >= '0' && raw[i + 2] <= '9') return true;
    // Skips the escaped character so it cannot begin another escape.
    ++i;
  }
  return false;
}

}  // namespace

// Parses a directive prologue and then ordinary statement list items until the end token, which is
// left for the caller to consume. Items collect on scratch_ from mark m and are returned through
// *out. *strict_set and *use_strict_span are written only when a "use strict" directive is seen,
// so the caller must initialise them. The strict flag set in ctx_ is not undone here.
void Parser::parse_directives_and_body(bool function_body, NodeList<Node*>* out,
                                       bool* strict_set, Span* use_strict_span) {
  // A function body ends at its closing brace and a script at end of input; Eof is also tested so
  // an unclosed function body still stops.
  const Tok end = function_body ? Tok::RBrace : Tok::Eof;
  bool directives = true;
  // While the prologue lasts, every entry from m onward is a Directive, which the strict re-check
  // below relies on when it casts them.
  std::size_t m = mark();
  while (cur() != end && cur() != Tok::Eof) {
    if (directives && cur() == Tok::String) {
      std::uint32_t s = start();
      Token t = tok();
      // The string is parsed as a whole statement first, because `"a" + b;` also starts with a
      // string token but is not a directive.
      Node* stmt = parse_statement_list_item();
      // It is a directive only when the statement's expression is exactly the opening string
      // token, with the same start and end as t. `"x" + y;` fails the end test, so it ends the
      // prologue.
      if (is<ExpressionStatement>(stmt) && is<StringLiteral>(as<ExpressionStatement>(stmt)->expression) &&
          as<ExpressionStatement>(stmt)->expression->span.start == s &&
          as<ExpressionStatement>(stmt)->expression->span.end == t.end) {
        auto* lit = as<StringLiteral>(as<ExpressionStatement>(stmt)->expression);
        auto* d = make<Directive>(stmt->span);
        d->expression = lit;
        // The directive text is the raw source between the quotes. For a token spanning 10..22
        // this takes 10 characters from offset 11. An escaped spelling such as `"use\x20strict"`
        // therefore does not enable strict mode.
        d->directive = src_.substr(t.start + 1, t.end - t.start - 2);
        scratch_.push_back(d);
        if (d->directive == "use strict") {
          // Only the switch into strict mode triggers the re-check of the prologue.
          if (!ctx_.strict) {
            ctx_.strict = true;
            // Earlier directives of this prologue are strict code too.
            for (std::size_t i = m; i < scratch_.size(); ++i) {
              auto* prev = as<Directive>(scratch_[i]);
              // The scan also covers the "use strict" directive just pushed. In `"\01"; "use
              // strict";` the first directive is parsed before strict mode is on, and it still
              // gets the legacy octal error.
              if (has_legacy_octal_escape(prev->expression->raw))
                early(diag::legacy_octal_escape(prev->span));
            }
          }
          *strict_set = true;
          *use_strict_span = d->span;
        }
        continue;
      }
      // The string began a larger statement, so the prologue is over. The statement is kept as an
      // ordinary one.
      directives = false;
      scratch_.push_back(stmt);
      continue;
    }
    directives = false;
    scratch_.push_back(parse_statement_list_item());
  }
  *out = finish_list(m);
}

// `let` starts a declaration when an identifier, `[` or `{` follows. In a single-statement
// position only `let [` is a (misplaced) declaration, and `let x` on one line.
bool Parser::at_let_declaration(bool single) {
  // Only one token of lookahead is used through lx_.peek, so nothing is consumed.
  if (!at_contextual("let")) return false;
  Token t = lx_.peek();
  if (t.kind == Tok::LBracket) return true;
  if (t.kind == Tok::Identifier || t.kind == Tok::LBrace) {
    // `if (a) let {}` is never a declaration here. `let` followed by a line break and then `x`
    // takes the expression path as well.
    if (single) return !t.nl_before && t.kind == Tok::Identifier;
    return true;
  }
  return false;
}

// True when `using` is followed on the same line by an identifier token whose value is not `in`.
// Nothing is consumed. `using [a]` does not count, because an identifier must follow.
bool Parser::at_using_declaration() {
  if (!at_contextual("using")) return false;
  Token t = lx_.peek();
  if (t.nl_before || t.kind != Tok::Identifier) return false;
  std::string_view v = t.value;
  // `using in x`, `using of` are not declarations (`using of` is, when followed by = or ;)
  if (v == "in") return false;
  return true;
}

// `await using x` needs two tokens of lookahead past the current one, more than lx_.peek gives. So
// it advances over the tokens and always rewinds to the snapshot. Line breaks are not allowed
// before `using` or before the name.
bool Parser::at_await_using_declaration() {
  if (!at_contextual("await")) return false;
  // `await` is a keyword only in async functions or at the top level of a module.
  if (!(ctx_.is_async || (module_ && !ctx_.in_function))) return false;
  auto snap = snapshot();
  next();
  bool ok = at_contextual("using") && !tok().nl_before;
  if (ok) {
    next();
    ok = cur() == Tok::Identifier && !tok().nl_before;
  }
  rewind(snap);
  return ok;
}

Node* Parser::parse_statement_list_item() {
  DepthScope depth(*this);
  std::uint32_t s = start();
  // When depth.ok is false the nesting guard is exhausted. An empty statement is returned without
  // consuming any token.
  if (!depth.ok) return make<EmptyStatement>(span_from(s));
  switch (cur()) {
    case Tok::Function:
      return parse_function(s, false, FunctionType::Declaration, true, false);
    case Tok::Class:
      return parse_class(s, ClassType::Declaration, {}, false, false);
    // Decorators may come before `export`, `class` or, with ts_, `abstract class`. The list is
    // handed on so the class or export owns it. Any other token is fatal.
    case Tok::At: {
      NodeList<Decorator*> decorators = parse_decorators();
      if (cur() == Tok::Export) return parse_export_declaration(decorators);
      if (cur() == Tok::Class) return parse_class(s, ClassType::Declaration, decorators, false, false);
      if (ts_ && at_contextual("abstract")) {
        next();
        return parse_class(s, ClassType::Declaration, decorators, false, true);
      }
      fatal(diag::decorator_position(Span{s, tok().end}));
      return make<EmptyStatement>(span_from(s));
    }
    case Tok::Const:
      // `const enum` in TypeScript. next() consumes `const`, and parse_enum then expects `enum`.
      if (ts_) {
        Token t = lx_.peek();
        if (t.kind == Tok::Enum) {
          next();
          return parse_enum(s, true, false);
        }
      }
      next();
      return parse_variable_declaration(s, VariableKind::Const, false, false);
    case Tok::Import: {
      Token t = lx_.peek();
      // `import(` and `import.` begin expressions, so they are parsed as expression statements.
      if (t.kind == Tok::LParen || t.kind == Tok::Dot) return parse_statement(false);
      return parse_import_declaration();
    }
    case Tok::Export:
      return parse_export_declaration({});
    case Tok::Enum:
      if (ts_) return parse_enum(s, false, false);
      break;
    case Tok::Identifier: {
      if (tok().escaped) break;
      std::string_view v = tok().value;
      if (v == "let" && at_let_declaration(false)) {
        next();
        return parse_variable_declaration(s, VariableKind::Let, false, false);
      }
      // `async function` is a declaration only when no line break comes before `function`.
      if (v == "async") {
        Token t = lx_.peek();
        if (t.kind == Tok::Function && !t.nl_before)
          return parse_function(s, true, FunctionType::Declaration, true, false);
      }
      if (v == "using" && at_using_declaration()) {
        next();
        return parse_variable_declaration(s, VariableKind::Using, false, false);
      }
      // Both `await` and `using` are consumed. s still points at `await`, so the node covers the
      // whole declaration.
      if (v == "await" && at_await_using_declaration()) {
        next();
        next();
        if (!ctx_.in_function) saw_top_level_await_ = true;
        return parse_variable_declaration(s, VariableKind::AwaitUsing, false, false);
      }
      // `handled` is set only when a TypeScript declaration was recognised and consumed. Otherwise
      // nothing was consumed and the identifier is parsed as a statement.
      if (ts_) {
        bool handled = false;
        Node* d = parse_ts_declaration(s, false, &handled);
        if (handled) return d;
      }
      break;
    }
    default:
      break;
  }
  return parse_statement(false);
}

// `single` is true where the statement is the sole body of an if, a loop, a with or a label.
// There, class, const, let, using, import and export declarations are fatal and produce an empty
// statement. A plain function declaration gets an early error but is still parsed. When `single`
// is false, declaration tokens are sent back to parse_statement_list_item.
Node* Parser::parse_statement(bool single) {
  DepthScope depth(*this);
  std::uint32_t s = start();
  if (!depth.ok) return make<EmptyStatement>(span_from(s));
  switch (cur()) {
    case Tok::LBrace:
      return parse_block_statement_node();
    case Tok::Semicolon:
      next();
      return make<EmptyStatement>(span_from(s));
    case Tok::Var:
      next();
      // `var` is a statement rather than a lexical declaration, so single positions allow it.
      return parse_variable_declaration(s, VariableKind::Var, false, false);
    case Tok::If:
      return parse_if();
    case Tok::For:
      return parse_for();
    case Tok::While:
      return parse_while();
    case Tok::Do:
      return parse_do_while();
    case Tok::Continue:
      return parse_break_continue(false);
    case Tok::Break:
      return parse_break_continue(true);
    case Tok::Return:
      return parse_return();
    case Tok::With:
      return parse_with();
    case Tok::Switch:
      return parse_switch();
    case Tok::Throw:
      return parse_throw();
    case Tok::Try:
      return parse_try();
    case Tok::Debugger:
      next();
      semicolon();
      return make<DebuggerStatement>(span_from(s));
    case Tok::Function:
      if (single) {
        early(diag::function_declaration_position(Span{s, tok().end}));
        return parse_function(s, false, FunctionType::Declaration, true, false);
      }
      return parse_function(s, false, FunctionType::Declaration, true, false);
    case Tok::Class:
      if (single) {
        fatal(diag::lexical_declaration_position(Span{s, tok().end}));
        return make<EmptyStatement>(span_from(s));
      }
      return parse_class(s, ClassType::Declaration, {}, false, false);
    case Tok::Const:
    case Tok::Import:
    case Tok::Export:
    case Tok::Enum:
    case Tok::At:
      if (single) {
        if (cur() == Tok::Import) {
          Token t = lx_.peek();
          // A dynamic import or `import.meta` is an expression even in a single position.
          if (t.kind == Tok::LParen || t.kind == Tok::Dot) break;
        }
        fatal(cur() == Tok::Const ? diag::lexical_declaration_position(Span{s, tok().end})
                                  : diag::unexpected_token(Span{s, tok().end}));
        return make<EmptyStatement>(span_from(s));
      }
      if (cur() == Tok::Import) {
        Token t = lx_.peek();
        // Without this break, parse_statement_list_item would send `import(` straight back here,
        // and the two methods would recurse endlessly.
        if (t.kind == Tok::LParen || t.kind == Tok::Dot) break;
      }
      return parse_statement_list_item();
    case Tok::Identifier:
      if (!tok().escaped) {
        if (single && at_let_declaration(true)) {
          fatal(diag::lexical_declaration_position(Span{s, tok().end}));
          return make<EmptyStatement>(span_from(s));
        }
        // An `async function` that reaches this point is fatal whatever `single` is.
        // parse_statement_list_item handles it before calling here with false.
        if (tok().value == "async") {
          Token t = lx_.peek();
          if (t.kind == Tok::Function && !t.nl_before) {
            fatal(diag::function_declaration_position(Span{s, tok().end}));
            return make<EmptyStatement>(span_from(s));
          }
        }
        if (single && (at_using_declaration() || at_await_using_declaration())) {
          fatal(diag::using_declaration_position(Span{s, tok().end}));
          return make<EmptyStatement>(span_from(s));
        }
      }
      break;
    default:
      break;
  }
  // Everything else is an expression statement or a labeled statement.
  return parse_labeled_or_expression();
}

Node* Parser::parse_block_statement_node() { return parse_block(); }

BlockStatement* Parser::parse_block() {
  std::uint32_t s = start();
  expect(Tok::LBrace);
  std::size_t m = mark();
  // scope_depth_ is raised only while the block's items are parsed.
  ++scope_depth_;
  while (cur() != Tok::RBrace && cur() != Tok::Eof) scratch_.push_back(parse_statement_list_item());
  --scope_depth_;
  expect(Tok::RBrace);
  auto* b = make<BlockStatement>(span_from(s));
  b->body = finish_list(m);
  return b;
}

// Parses the declarator list after the keyword, which the caller has already consumed; s is the
// keyword's start. With in_for set, no semicolon is read and missing initializers are left for
// parse_for, since `for (const x of a)` is valid. declare, or ctx_.in_ambient, also allows missing
// initializers.
Node* Parser::parse_variable_declaration(std::uint32_t s, VariableKind k, bool in_for,
                                         bool declare) {
  auto* decl = make<VariableDeclaration>(Span{s, s});
  decl->kind_of = k;
  decl->declare = declare;
  std::size_t m = mark();
  for (;;) {
    std::uint32_t ds = start();
    auto* d = make<VariableDeclarator>(Span{ds, ds});
    // `let let = 1` and `const let = 1` are early errors, but the binding is still parsed.
    if ((k == VariableKind::Let || k == VariableKind::Const) && at_contextual("let"))
      early(diag::let_binding(Span{ds, tok().end}));
    // using declarations bind plain identifiers only. A pattern is fatal and ends the list before
    // a declarator is pushed.
    if (k == VariableKind::Using || k == VariableKind::AwaitUsing) {
      if (cur() != Tok::Identifier) {
        fatal(diag::using_pattern(Span{ds, tok().end}));
        break;
      }
    }
    d->id = parse_binding_target();
    // TypeScript definite assignment, `let x!: number`. The `!` must be on the binding's line.
    if (ts_ && cur() == Tok::Bang && !tok().nl_before) {
      next();
      d->definite = true;
    }
    // A type annotation in plain JavaScript is fatal and ends the list.
    if (!ts_ && cur() == Tok::Colon) {
      fatal(diag::type_syntax_in_javascript(Span{tok().start, tok().end}));
      break;
    }
    // The type is attached to the binding node only when it is one of these three kinds.
    if (ts_ && cur() == Tok::Colon) {
      Node* type = parse_type_annotation_opt();
      if (is<BindingIdentifier>(d->id)) as<BindingIdentifier>(d->id)->type_annotation = type;
      else if (is<ObjectPattern>(d->id)) as<ObjectPattern>(d->id)->type_annotation = type;
      else if (is<ArrayPattern>(d->id)) as<ArrayPattern>(d->id)->type_annotation = type;
    }
    if (eat(Tok::Eq)) {
      d->init = parse_assignment();
    } else if (!in_for && !declare && !ctx_.in_ambient) {
      if (k == VariableKind::Const || k == VariableKind::Using || k == VariableKind::AwaitUsing)
        early(diag::const_without_initializer(d->id->span));
      else if (!is<BindingIdentifier>(d->id))
        early(diag::destructuring_without_initializer(d->id->span));
    }
    d->span = span_from(ds);
    scratch_.push_back(d);
    if (!eat(Tok::Comma)) break;
  }
  decl->declarations = finish_list<VariableDeclarator>(m);
  // In a for head the caller handles the `;` or `of`/`in` that follows.
  if (!in_for) semicolon();
  decl->span = span_from(s);
  return decl;
}

// Both branches use the same body lambda. The consequent's own parse takes any `else` first, so a
// dangling else binds to the nearest if.
Node* Parser::parse_if() {
  std::uint32_t s = start();
  next();
  expect(Tok::LParen);
  Node* test = parse_expression();
  flush_cover_errors(0);
  expect(Tok::RParen);
  auto* n = make<IfStatement>(Span{s, s});
  n->test = test;
  auto body = [&]() -> Node* {
    // Annex B: `if (x) function f() {}` in sloppy code.
    if (cur() == Tok::Function && !ctx_.strict) {
      Token t = lx_.peek();
      // `function*` is excluded from the Annex B form. parse_statement(true) then reports the
      // declaration as misplaced.
      if (t.kind != Tok::Star) {
        return parse_function(start(), false, FunctionType::Declaration, true, false);
      }
    }
    return parse_statement(true);
  };
  n->consequent = body();
  if (eat(Tok::Else)) n->alternate = body();
  n->span = span_from(s);
  return n;
}

// in_iteration lets an unlabeled break or continue in the body pass parse_break_continue's check.
Node* Parser::parse_while() {
  std::uint32_t s = start();
  next();
  expect(Tok::LParen);
  Node* test = parse_expression();
  flush_cover_errors(0);
  expect(Tok::RParen);
  ++ctx_.in_iteration;
  Node* body = parse_statement(true);
  --ctx_.in_iteration;
  auto* n = make<WhileStatement>(span_from(s));
  n->test = test;
  n->body = body;
  return n;
}

// Only the body is counted as iteration; the test after it is not.
Node* Parser::parse_do_while() {
  std::uint32_t s = start();
  next();
  ++ctx_.in_iteration;
  Node* body = parse_statement(true);
  --ctx_.in_iteration;
  expect(Tok::While);
  expect(Tok::LParen);
  Node* test = parse_expression();
  flush_cover_errors(0);
  expect(Tok::RParen);
  eat(Tok::Semicolon);  // always optional after do-while
  auto* n = make<DoWhileStatement>(span_from(s));
  n->body = body;
  n->test = test;
  return n;
}

// The head is parsed once, as a declaration or an expression, with `in` disabled. The token that
// follows decides the form: `of` or `in` give a for-in/of whose left side is validated or
// converted, and anything else gives a three-part loop. scope_depth_ is lowered after the body on
// both paths.
Node* Parser::parse_for() {
  std::uint32_t s = start();
  next();  // for
  bool is_await = false;
  // `for await` outside an async function or module top level is an early error, but it is still
  // parsed and recorded as top-level await.
  if (at_contextual("await")) {
    if (!(ctx_.is_async || (module_ && !ctx_.in_function)))
      early(diag::for_await_outside_async(Span{tok().start, tok().end}));
    if (!ctx_.in_function) saw_top_level_await_ = true;
    is_await = true;
    next();
  }
  expect(Tok::LParen);
  ++scope_depth_;
  Node* init = nullptr;
  bool init_is_decl = false;
  bool starts_with_let = false;
  bool starts_with_async = false;
  std::uint32_t init_start = start();
  // With no_in_ set, `in` ends the head instead of acting as an operator, so `for (x in o)` parses
  // `x` alone.
  bool saved_no_in = no_in_;
  // Cover errors recorded after this point can be dropped if the head turns out to be a
  // destructuring target.
  std::size_t cover_mark = cover_errors_.size();
  if (cur() == Tok::Semicolon) {
    // no init
  } else if (cur() == Tok::Var || cur() == Tok::Const ||
             (at_contextual("let") && [&] {
               // `for (let in o)` and `for (let.x of y)` take the expression path, because `let`
               // must be followed by an identifier, `[` or `{`.
               Token t = lx_.peek();
               return t.kind == Tok::Identifier || t.kind == Tok::LBracket ||
                      t.kind == Tok::LBrace;
             }()) ||
             (at_contextual("using") && [&] {
               // `for (using of x)` loops over a variable named using, and `using in` starts a
               // for-in, so neither begins a declaration.
               Token t = lx_.peek();
               return t.kind == Tok::Identifier && !t.nl_before &&
                      !(t.value == "of" && !t.escaped) && t.value != "in";
             }()) ||
             at_await_using_declaration()) {
    VariableKind k = cur() == Tok::Var     ? VariableKind::Var
                     : cur() == Tok::Const ? VariableKind::Const
                     : at_contextual("let") ? VariableKind::Let
                     : at_contextual("using") ? VariableKind::Using
                                               : VariableKind::AwaitUsing;
    // `await using` is two tokens, and both are consumed here.
    if (k == VariableKind::AwaitUsing) next();
    next();
    no_in_ = true;
    init = parse_variable_declaration(init_start, k, true, false);
    no_in_ = saved_no_in;
    init_is_decl = true;
  } else {
    // This is recorded before parsing, since the node no longer shows its first token. `for (let.x
    // of y)` is then an early error.
    starts_with_let = at_contextual("let");
    // `for (async of x)` is rejected below unless it is a `for await` loop or `async` is
    // parenthesized.
    starts_with_async = at_contextual("async") && !tok().escaped;
    no_in_ = true;
    init = parse_expression();
    no_in_ = saved_no_in;
  }
  auto body = [&]() {
    ++ctx_.in_iteration;
    Node* b = parse_statement(true);
    --ctx_.in_iteration;
    return b;
  };
  bool is_of = at_contextual("of");
  if (is_of || cur() == Tok::In) {
    // `for await` only works with `of`.
    if (is_await && !is_of) unexpected();
    if (init_is_decl) {
      auto* decl = as<VariableDeclaration>(init);
      // A for-in/of declaration must bind exactly one name, so `for (let a, b of c)` is an error.
      if (decl->declarations.size != 1) {
        early(diag::for_in_of_multiple(decl->span, is_of));
      } else if (decl->declarations[0]->init) {
        VariableDeclarator* d = decl->declarations[0];
        // Annex B allows `for (var x = 1 in o)` in sloppy code.
        if (is_of || ctx_.strict || decl->kind_of != VariableKind::Var || !is<BindingIdentifier>(d->id))
          early(diag::for_in_of_initializer(d->span, is_of));
      }
    } else if (init) {
      if (is_of && starts_with_let) early(diag::for_of_let(init->span));
      if (is_of && starts_with_async && is<IdentifierReference>(init) && !is_await &&
          !is_parenthesized(init))
        early(diag::for_of_async(init->span));
      // An unparenthesized object or array literal becomes a destructuring target. Cover errors
      // since cover_mark are discarded, because a form like `{a = 1}` is invalid only as an
      // expression.
      if ((is<ObjectExpression>(init) || is<ArrayExpression>(init)) && !is_parenthesized(init)) {
        init = to_assignment_target(init, false);
        cover_errors_.resize(cover_mark);
      } else if (!is_simple_target(init)) {
        early(diag::invalid_assignment_target(init->span));
      } else {
        init = to_assignment_target(init, true);
      }
    }
    next();
    // A for-of right side is an AssignmentExpression, so `for (x of a, b)` stops at the comma. A
    // for-in right side may contain commas.
    Node* right = is_of ? parse_assignment() : parse_expression();
    flush_cover_errors(0);
    expect(Tok::RParen);
    Node* b = body();
    --scope_depth_;
    if (is_of) {
      auto* n = make<ForOfStatement>(span_from(s));
      n->await = is_await;
      n->left = init;
      n->right = right;
      n->body = b;
      return n;
    }
    auto* n = make<ForInStatement>(span_from(s));
    n->left = init;
    n->right = right;
    n->body = b;
    return n;
  }
  // In a classic loop the head stays an expression, so its cover errors are reported now.
  flush_cover_errors(0);
  if (is_await) unexpected();
  // These initializer checks were skipped while the head was parsed. `for (const x; ;)` is an
  // early error.
  if (init_is_decl) {
    for (VariableDeclarator* d : as<VariableDeclaration>(init)->declarations) {
      if (d->init) continue;
      VariableKind k = as<VariableDeclaration>(init)->kind_of;
      if (k == VariableKind::Const || k == VariableKind::Using || k == VariableKind::AwaitUsing)
        early(diag::const_without_initializer(d->id->span));
      else if (!is<BindingIdentifier>(d->id))
        early(diag::destructuring_without_initializer(d->id->span));
    }
  }
  expect(Tok::Semicolon);
  // A missing test or update is nullptr, so `for (;;)` has all three parts null.
  Node* test = cur() == Tok::Semicolon ? nullptr : parse_expression();
  expect(Tok::Semicolon);
  Node* update = cur() == Tok::RParen ? nullptr : parse_expression();
  flush_cover_errors(0);
  expect(Tok::RParen);
  Node* b = body();
  --scope_depth_;
  auto* n = make<ForStatement>(span_from(s));
  n->init = init;
  n->test = test;
  n->update = update;
  n->body = b;
  return n;
}

// Outside a function this is an early error, but the statement is still built. The argument is
// parsed only when no semicolon could be inserted, so a line break right after `return` ends the
// statement.
Node* Parser::parse_return() {
  std::uint32_t s = start();
  if (!ctx_.allow_return) early(diag::return_outside_function(Span{s, tok().end}));
  next();
  auto* n = make<ReturnStatement>(Span{s, s});
  if (!can_insert_semicolon()) {
    n->argument = parse_expression();
    flush_cover_errors(0);
  }
  semicolon();
  n->span = span_from(s);
  return n;
}

// A label must be on the same line and is searched for in labels_, the stack of enclosing labels.
// `continue` needs a label marked as a loop. An unlabeled `break` needs a loop or switch, and an
// unlabeled `continue` needs a loop.
Node* Parser::parse_break_continue(bool is_break) {
  std::uint32_t s = start();
  next();
  IdentifierName* label = nullptr;
  if (cur() == Tok::Identifier && !tok().nl_before) {
    label = make<IdentifierName>(Span{start(), tok().end});
    label->name = tok().value;
    next();
    const LabelEntry* found = nullptr;
    // The innermost match wins; duplicate labels are already reported elsewhere.
    for (const LabelEntry& l : labels_)
      if (l.name == label->name) found = &l;
    if (!found) early(diag::label_not_found(label->span, label->name));
    else if (!is_break && !found->loop) early(diag::continue_to_non_loop(label->span, label->name));
  } else if (is_break) {
    // prev_end_ is the keyword's end here, so the diagnostic covers just `break`.
    if (ctx_.in_iteration == 0 && ctx_.in_switch == 0) early(diag::break_outside_loop(Span{s, prev_end_}));
  } else {
    if (ctx_.in_iteration == 0) early(diag::continue_outside_loop(Span{s, prev_end_}));
  }
  if (!is_break && label == nullptr) {
  }
  semicolon();
  if (is_break) {
    auto* n = make<BreakStatement>(span_from(s));
    n->label = label;
    return n;
  }
  auto* n = make<ContinueStatement>(span_from(s));
  n->label = label;
  return n;
}

// A line break right after `throw` is fatal, because a semicolon cannot be inserted there.
Node* Parser::parse_throw() {
  std::uint32_t s = start();
  next();
  if (tok().nl_before) {
    fatal(diag::newline_after_throw(Span{s, prev_end_}));
    return make<EmptyStatement>(span_from(s));
  }
  auto* n = make<ThrowStatement>(Span{s, s});
  n->argument = parse_expression();
  flush_cover_errors(0);
  semicolon();
  n->span = span_from(s);
  return n;
}

// The catch parameter is optional, as in `catch {}`, may be a pattern, and with ts_ may carry a
// type. An initializer on it is fatal.
Node* Parser::parse_try() {
  std::uint32_t s = start();
  next();
  auto* n = make<TryStatement>(Span{s, s});
  n->block = parse_block();
  if (cur() == Tok::Catch) {
    std::uint32_t cs = start();
    next();
    auto* c = make<CatchClause>(Span{cs, cs});
    if (eat(Tok::LParen)) {
      c->param = parse_binding_target();
      if (ts_ && cur() == Tok::Colon) {
        Node* type = parse_type_annotation_opt();
        if (is<BindingIdentifier>(c->param)) as<BindingIdentifier>(c->param)->type_annotation = type;
        else if (is<ObjectPattern>(c->param)) as<ObjectPattern>(c->param)->type_annotation = type;
        else if (is<ArrayPattern>(c->param)) as<ArrayPattern>(c->param)->type_annotation = type;
      }
      if (cur() == Tok::Eq) {
        fatal(diag::catch_parameter_initializer(Span{tok().start, tok().end}));
      }
      expect(Tok::RParen);
    }
    c->body = parse_block();
    c->span = span_from(cs);
    n->handler = c;
  }
  if (eat(Tok::Finally)) n->finalizer = parse_block();
  if (!n->handler && !n->finalizer) {
    // The missing-clause error is raised only if nothing fatal has been reported yet.
    if (!failed_) fatal(diag::expected(Span{tok().start, tok().end}, "catch", token_text(cur())));
  }
  n->span = span_from(s);
  return n;
}

// All case bodies share the single scope_depth_ level raised here. in_switch allows an unlabeled
// break inside. The case loop stops at any token other than case or default.
Node* Parser::parse_switch() {
  std::uint32_t s = start();
  next();
  expect(Tok::LParen);
  Node* disc = parse_expression();
  flush_cover_errors(0);
  expect(Tok::RParen);
  expect(Tok::LBrace);
  std::size_t m = mark();
  bool has_default = false;
  ++ctx_.in_switch;
  ++scope_depth_;
  while (cur() == Tok::Case || cur() == Tok::Default) {
    std::uint32_t cs = start();
    auto* c = make<SwitchCase>(Span{cs, cs});
    if (eat(Tok::Case)) {
      c->test = parse_expression();
      flush_cover_errors(0);
    } else {
      // A second default is an early error, but it is still parsed as a case.
      if (has_default) early(diag::multiple_defaults(Span{cs, tok().end}));
      has_default = true;
      next();
    }
    expect(Tok::Colon);
    std::size_t cm = mark();
    // A case's statements run until the next case, default, closing brace or end of input.
    while (cur() != Tok::Case && cur() != Tok::Default && cur() != Tok::RBrace && cur() != Tok::Eof)
      scratch_.push_back(parse_statement_list_item());
    c->consequent = finish_list(cm);
    c->span = span_from(cs);
    scratch_.push_back(c);
  }
  --scope_depth_;
  --ctx_.in_switch;
  expect(Tok::RBrace);
  auto* n = make<SwitchStatement>(span_from(s));
  n->discriminant = disc;
  n->cases = finish_list<SwitchCase>(m);
  return n;
}

// `with` in strict code is an early error, but it is still parsed.
Node* Parser::parse_with() {
  std::uint32_t s = start();
  if (ctx_.strict) early(diag::with_in_strict(Span{s, tok().end}));
  next();
  expect(Tok::LParen);
  Node* obj = parse_expression();
  flush_cover_errors(0);
  expect(Tok::RParen);
  Node* body = parse_statement(true);
  auto* n = make<WithStatement>(span_from(s));
  n->object = obj;
  n->body = body;
  return n;
}

// The whole expression is parsed first. It becomes a label only when the statement started with an
// identifier, the result is an IdentifierReference covering exactly that token, and a colon
// follows. `(a): x` is not a label.
Node* Parser::parse_labeled_or_expression() {
  std::uint32_t s = start();
  bool ident = cur() == Tok::Identifier;
  std::uint32_t ident_end = tok().end;
  Node* e = parse_expression();
  if (ident && cur() == Tok::Colon && is<IdentifierReference>(e) && e->span.start == s &&
      e->span.end == ident_end) {
    next();
    auto* label = make<IdentifierName>(e->span);
    label->name = as<IdentifierReference>(e)->name;
    // Every enclosing label is compared, so `a: { a: x; }` is a duplicate.
    for (const LabelEntry& l : labels_)
      if (l.name == label->name) early(diag::duplicate_label(label->span, l.span, label->name));
    bool loop = cur() == Tok::For || cur() == Tok::While || cur() == Tok::Do;
    // `a: b: while (...)`: every label of the set names the loop.
    if (loop)
      for (std::size_t i = labels_.size(); i-- > 0 && labels_[i].body_start == s;) {
        labels_[i].loop = true;
        s = labels_[i].span.start;
      }
    // Worked example for `a: b: while (1)`. Label a is pushed with body_start at `b`. While
    // parsing b, s equals that body_start, so a is marked as a loop and s moves back to a's start
    // to catch earlier labels. s is then reset to this label's start.
    s = label->span.start;
    // Storing where the body starts lets a label that directly follows find this one.
    labels_.push_back(LabelEntry{label->name, label->span, loop, start()});
    Node* body;
    // A labeled function is an error in strict code and, as a generator, in any code. It is parsed
    // either way.
    if (cur() == Tok::Function) {
      if (ctx_.strict) early(diag::label_function(Span{start(), tok().end}));
      Token t = lx_.peek();
      if (t.kind == Tok::Star) early(diag::function_declaration_position(Span{start(), t.end}));
      body = parse_function(start(), false, FunctionType::Declaration, true, false);
    } else {
      body = parse_statement(true);
    }
    labels_.pop_back();
    auto* n = make<LabeledStatement>(span_from(s));
    n->label = label;
    n->body = body;
    return n;
  }
  return parse_expression_statement(s, e);
}

// e can no longer become a pattern, so pending cover errors are reported. A semicolon is then
// required or inserted.
Node* Parser::parse_expression_statement(std::uint32_t s, Node* e) {
  flush_cover_errors(0);
  semicolon();
  auto* n = make<ExpressionStatement>(span_from(s));
  n->expression = e;
  return n;
}

// ---------------------------------------------------------------------------------------------
// Binding patterns

Node* Parser::parse_binding_target() {
  DepthScope depth(*this);
  std::uint32_t s = start();
  if (!depth.ok) return make<BindingIdentifier>(span_from(s));
  if (cur() == Tok::LBracket) return parse_array_pattern();
  if (cur() == Tok::LBrace) return parse_object_pattern();
  return parse_binding_identifier();
}

// no_in_ is cleared while the default value is parsed, so in `for (var [a = b in c] of d)` the
// default is `b in c`. The previous value is restored afterwards.
Node* Parser::parse_binding_element() {
  std::uint32_t s = start();
  Node* target = parse_binding_target();
  if (cur() == Tok::Eq) {
    next();
    bool saved = no_in_;
    no_in_ = false;
    auto* ap = make<AssignmentPattern>(Span{s, s});
    ap->left = target;
    ap->right = parse_assignment();
    no_in_ = saved;
    ap->span = span_from(s);
    return ap;
  }
  return target;
}

// Each hole pushes nullptr, so `[, a]` gives elements {nullptr, a}. A rest element may itself be a
// pattern and must be last.
Node* Parser::parse_array_pattern() {
  std::uint32_t s = start();
  next();  // [
  std::size_t m = mark();
  while (cur() != Tok::RBracket && cur() != Tok::Eof) {
    if (cur() == Tok::Comma) {
      next();
      // The comma is consumed here, so the loop never calls expect for a hole.
      scratch_.push_back(nullptr);
      continue;
    }
    if (cur() == Tok::Ellipsis) {
      std::uint32_t rs = start();
      next();
      auto* rest = make<RestElement>(Span{rs, rs});
      rest->argument = parse_binding_target();
      rest->span = span_from(rs);
      scratch_.push_back(rest);
      // `[...a = 1]` is an early error. Any token other than `]` after the rest is fatal, with its
      // own message for a trailing comma.
      if (cur() == Tok::Eq) early(diag::rest_initializer(Span{tok().start, tok().end}));
      if (cur() != Tok::RBracket) {
        fatal(cur() == Tok::Comma ? diag::rest_trailing_comma(Span{tok().start, tok().end})
                                  : diag::invalid_rest(rest->span));
      }
      break;
    }
    scratch_.push_back(parse_binding_element());
    if (cur() == Tok::RBracket) break;
    expect(Tok::Comma);
  }
  expect(Tok::RBracket);
  auto* p = make<ArrayPattern>(span_from(s));
  p->elements = finish_list(m);
  return p;
}

// The rest element in an object pattern must be a plain identifier and must come last.
Node* Parser::parse_object_pattern() {
  std::uint32_t s = start();
  next();  // {
  std::size_t m = mark();
  while (cur() != Tok::RBrace && cur() != Tok::Eof) {
    std::uint32_t ps = start();
    if (cur() == Tok::Ellipsis) {
      next();
      auto* rest = make<RestElement>(Span{ps, ps});
      rest->argument = parse_binding_identifier();
      rest->span = span_from(ps);
      scratch_.push_back(rest);
      if (cur() != Tok::RBrace) {
        fatal(cur() == Tok::Comma ? diag::rest_trailing_comma(Span{tok().start, tok().end})
                                  : diag::invalid_rest(rest->span));
      }
      break;
    }
    // The key token's details are saved before parse_property_key consumes it. Shorthand
    // properties build their binding from them.
    Tok key_tok = cur();
    bool escaped = tok().escaped;
    std::string_view name = tok().value;
    Span key_span{tok().start, tok().end};
    bool computed = false;
    Node* key = parse_property_key(&computed);
    // A private name like `#x` is reported, but the property is still built.
    if (is<PrivateIdentifier>(key)) early(diag::unexpected_token(key->span));
    auto* prop = make<Property>(Span{ps, ps});
    prop->key = key;
    prop->computed = computed;
    if (eat(Tok::Colon)) {
      prop->value = parse_binding_element();
    } else if (key_tok == Tok::Identifier) {
      auto* id = make<BindingIdentifier>(key_span);
      id->name = name;
      check_binding_name(name, key_span, escaped);
      prop->shorthand = true;
      if (cur() == Tok::Eq) {
        next();
        auto* ap = make<AssignmentPattern>(Span{key_span.start, key_span.start});
        ap->left = id;
        bool saved = no_in_;
        no_in_ = false;
        ap->right = parse_assignment();
        no_in_ = saved;
        ap->span = span_from(key_span.start);
        prop->value = ap;
      } else {
        prop->value = id;
      }
    } else {
      // A reserved word such as `{if}` is fatal. Strings, numbers and computed keys need a colon.
      if (is_keyword(key_tok)) fatal(diag::reserved_word(key_span, token_text(key_tok)));
      else expect(Tok::Colon);
    }
    prop->span = span_from(ps);
    scratch_.push_back(prop);
    if (!eat(Tok::Comma)) break;
  }
  expect(Tok::RBrace);
  auto* p = make<ObjectPattern>(span_from(s));
  p->properties = finish_list(m);
  return p;
}

// Appends each name bound by a pattern to out, with its span, depth first in source order. Holes
// are skipped, defaults are not visited, and a Property contributes its value. Unlisted node kinds
// add nothing, and duplicates are appended as found.
void Parser::collect_bound_names(Node* n, std::vector<std::pair<std::string_view, Span>>& out) {
  if (!n) return;
  switch (n->kind) {
    case NodeKind::BindingIdentifier:
      out.emplace_back(as<BindingIdentifier>(n)->name, n->span);
      break;
    case NodeKind::ArrayPattern:
      for (Node* e : as<ArrayPattern>(n)->elements) collect_bound_names(e, out);
      break;
    case NodeKind::ObjectPattern:
      for (Node* p : as<ObjectPattern>(n)->properties) {
        if (is<Property>(p)) collect_bound_names(as<Property>(p)->value, out);
        else collect_bound_names(p, out);
      }
      break;
    case NodeKind::AssignmentPattern:
      collect_bound_names(as<AssignmentPattern>(n)->left, out);
      break;
    case NodeKind::RestElement:
      collect_bound_names(as<RestElement>(n)->argument, out);
      break;
    case NodeKind::FormalParameter:
      collect_bound_names(as<FormalParameter>(n)->pattern, out);
      break;
    default:
      break;
  }
}

}  // namespace zoruze::js
