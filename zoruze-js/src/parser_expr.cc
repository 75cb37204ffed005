// Expressions: assignment, conditional, binary (precedence climbing), unary, calls and members,
// primary expressions, literals, templates, arrow functions, and the cover grammar that turns
// an object or array literal into a pattern.
#include "parser_impl.h"

namespace zoruze::js {

namespace {

int binary_precedence(Tok k, bool no_in) {
  switch (k) {
    case Tok::QuestionQuestion: return 1;
    case Tok::PipePipe: return 2;
    case Tok::AmpAmp: return 3;
    case Tok::Pipe: return 4;
    case Tok::Caret: return 5;
    case Tok::Amp: return 6;
    case Tok::EqEq: case Tok::NotEq: case Tok::EqEqEq: case Tok::NotEqEq: return 7;
    case Tok::Lt: case Tok::Gt: case Tok::LtEq: case Tok::GtEq: case Tok::Instanceof: return 8;
    case Tok::In: return no_in ? 0 : 8;
    case Tok::Shl: case Tok::Shr: case Tok::Ushr: return 9;
    case Tok::Plus: case Tok::Minus: return 10;
    case Tok::Star: case Tok::Slash: case Tok::Percent: return 11;
    case Tok::StarStar: return 12;
    default: return 0;
  }
}

BinaryOp binary_op(Tok k) {
  switch (k) {
    case Tok::EqEq: return BinaryOp::Eq;
    case Tok::NotEq: return BinaryOp::NotEq;
    case Tok::EqEqEq: return BinaryOp::StrictEq;
    case Tok::NotEqEq: return BinaryOp::StrictNotEq;
    case Tok::Lt: return BinaryOp::Less;
    case Tok::LtEq: return BinaryOp::LessEq;
    case Tok::Gt: return BinaryOp::Greater;
    case Tok::GtEq: return BinaryOp::GreaterEq;
    case Tok::Shl: return BinaryOp::ShiftLeft;
    case Tok::Shr: return BinaryOp::ShiftRight;
    case Tok::Ushr: return BinaryOp::ShiftRightUnsigned;
    case Tok::Plus: return BinaryOp::Add;
    case Tok::Minus: return BinaryOp::Sub;
    case Tok::Star: return BinaryOp::Mul;
    case Tok::Slash: return BinaryOp::Div;
    case Tok::Percent: return BinaryOp::Mod;
    case Tok::StarStar: return BinaryOp::Exp;
    case Tok::Pipe: return BinaryOp::BitOr;
    case Tok::Caret: return BinaryOp::BitXor;
    case Tok::Amp: return BinaryOp::BitAnd;
    case Tok::In: return BinaryOp::In;
    default: return BinaryOp::Instanceof;
  }
}

// Writes the assignment operator for k through op and returns true, or returns false without
// touching op when k is not an assignment token. Callers use the false result to decide that no
// assignment follows.
bool assign_op(Tok k, AssignOp* op) {
  switch (k) {
    case Tok::Eq: *op = AssignOp::Assign; return true;
    case Tok::PlusEq: *op = AssignOp::Add; return true;
    case Tok::MinusEq: *op = AssignOp::Sub; return true;
    case Tok::StarEq: *op = AssignOp::Mul; return true;
    case Tok::SlashEq: *op = AssignOp::Div; return true;
    case Tok::PercentEq: *op = AssignOp::Mod; return true;
    case Tok::StarStarEq: *op = AssignOp::Exp; return true;
    case Tok::ShlEq: *op = AssignOp::ShiftLeft; return true;
    case Tok::ShrEq: *op = AssignOp::ShiftRight; return true;
    case Tok::UshrEq: *op = AssignOp::ShiftRightUnsigned; return true;
    case Tok::PipeEq: *op = AssignOp::BitOr; return true;
    case Tok::CaretEq: *op = AssignOp::BitXor; return true;
    case Tok::AmpEq: *op = AssignOp::BitAnd; return true;
    case Tok::PipePipeEq: *op = AssignOp::LogicalOr; return true;
    case Tok::AmpAmpEq: *op = AssignOp::LogicalAnd; return true;
    case Tok::QuestionQuestionEq: *op = AssignOp::Coalesce; return true;
    default: return false;
  }
}

// Operands that may not appear unparenthesized on the left of '**'. For example, `-a ** b` and
// `await x ** 2` are rejected, while `(-a) ** b` is accepted.
bool is_unary_like(const Node* n) {
  return is<UnaryExpression>(n) || is<AwaitExpression>(n) ||
         (is<TSTypeAssertion>(n));
}

}  // namespace

// Parses a comma-separated expression. A single operand is returned unwrapped, so `a` stays `a`
// while `a, b` becomes a SequenceExpression.
Node* Parser::parse_expression() {
  std::uint32_t s = start();
  Node* first = parse_assignment();
  if (cur() != Tok::Comma) return first;
  // Operands are gathered on scratch_ from this mark. finish_list(m) then collects every entry
  // pushed since the mark into the sequence's list.
  std::size_t m = mark();
  scratch_.push_back(first);
  while (eat(Tok::Comma)) scratch_.push_back(parse_assignment());
  auto* seq = make<SequenceExpression>(span_from(s));
  seq->expressions = finish_list(m);
  return seq;
}

// Deferred cover-grammar errors are kept in order. Every error at index from or later is reported
// as an early error, then the vector is cut back to from. Entries below from, which belong to
// enclosing literals, remain deferred.
void Parser::flush_cover_errors_from(std::size_t from) {
  for (std::size_t i = from; i < cover_errors_.size(); ++i) early(std::move(cover_errors_[i]));
  cover_errors_.resize(from);
}

// The current token is 'yield'. Its start is kept for the error span, then it is consumed.
Node* Parser::parse_yield() {
  std::uint32_t s = start();
  if (ctx_.in_params) early(diag::yield_in_parameters(Span{s, tok().end}));
  next();
  auto* y = make<YieldExpression>(Span{s, s});
  // A line break after 'yield' ends the expression, so `yield\nx` yields nothing and `x` becomes
  // the next statement.
  if (!tok().nl_before) {
    if (eat(Tok::Star)) {
      y->delegate = true;
      y->argument = parse_assignment();
    } else {
      // A token that can only close or continue an enclosing construct means the yield has no
      // argument, as in `f(yield)`, `[yield]` or `a ? yield : b`.
      switch (cur()) {
        case Tok::RParen: case Tok::RBracket: case Tok::RBrace: case Tok::Comma:
        case Tok::Semicolon: case Tok::Colon: case Tok::Eof: case Tok::Question:
        case Tok::TemplateMiddle: case Tok::TemplateTail: case Tok::In:
          break;
        default:
          // A following contextual 'of' also means no argument, as in `for (yield of xs)`.
          if (at_contextual("of")) break;
          y->argument = parse_assignment();
      }
    }
  }
  // The node was created with an empty span before its argument was parsed. The span is widened
  // here to cover the whole expression.
  y->span = span_from(s);
  return y;
}

// s is the start of the 'await' token, which the caller has not yet consumed. The argument is
// parsed at unary level, so `await a + b` is `(await a) + b`.
Node* Parser::parse_await(std::uint32_t s) {
  if (ctx_.in_params) early(diag::await_in_parameters(Span{s, tok().end}));
  // An await reached outside any function marks the program as using top-level await.
  if (!ctx_.in_function) saw_top_level_await_ = true;
  next();
  auto* aw = make<AwaitExpression>(Span{s, s});
  aw->argument = parse_unary();
  aw->span = span_from(s);
  return aw;
}

// Parses AssignmentExpression. It tries the arrow forms first, then conditional or binary
// expressions, then an optional assignment operator whose right side recurses here, which makes `a
// = b = c` right-associative.
Node* Parser::parse_assignment() {
  DepthScope depth(*this);
  std::uint32_t s = start();
  // When the depth guard is not ok, a placeholder expression is returned instead of recursing
  // further.
  if (!depth.ok) return dummy_expression(s);
  // Records how many cover errors existed before this expression. Errors added while parsing it
  // can then be discarded or flushed as a group.
  std::size_t cover_mark = cover_errors_.size();

  if (cur() == Tok::Identifier) {
    std::string_view name = tok().value;
    // 'yield' is parsed as a yield expression only inside a generator and only when written
    // without escapes. Elsewhere it falls through and is parsed as an identifier.
    if (name == "yield" && !tok().escaped && (ctx_.is_generator || (ctx_.strict && ctx_.in_function && ctx_.is_generator))) {
      return parse_yield();
    }
    // An unescaped 'async' followed on the same line by an identifier, '(' or, in TypeScript, '<'
    // may start an async arrow. A line break after 'async' rules the arrow out.
    if (name == "async" && !tok().escaped) {
      Token t = lx_.peek();
      if (!t.nl_before) {
        // For `async x => ...`, the parser steps past 'async' to check that '=>' follows the
        // identifier. If it does not, the snapshot is restored and 'async' is parsed as a plain
        // identifier.
        if (t.kind == Tok::Identifier) {
          // async x => ...
          auto st = snapshot();
          next();
          Token t2 = lx_.peek();
          if (t2.kind == Tok::Arrow) return parse_arrow_from_identifier(s, true);
          rewind(st);
        } else if (t.kind == Tok::LParen) {
          // try_parse_arrow returns null when the parenthesized text is not an arrow parameter
          // list. The async call `async(a, b)` then continues as an ordinary call.
          if (Node* arrow = try_parse_arrow(s, true)) return arrow;
        } else if (t.kind == Tok::Lt && ts_) {
          if (Node* arrow = try_parse_generic_arrow(s, true)) return arrow;
        }
      }
    }
    // x => ...
    std::uint32_t p = tok().end;
    while (p < src_.size() && (src_[p] == ' ' || src_[p] == '\t')) ++p;
    // The raw source after the identifier is scanned, skipping spaces and tabs, to detect `x =>
    // ...` cheaply without asking the lexer. For `x  => 1`, p lands on '=' and the next character
    // is '>'.
    if (p + 1 < src_.size() && src_[p] == '=' && src_[p + 1] == '>') {
      return parse_arrow_from_identifier(s, false);
    }
    // A '/', which may begin a comment, or a line break between the identifier and '=>' defeats
    // the raw scan. In those cases only, the lexer's real next token is checked.
    if (p < src_.size() && (src_[p] == '/' || src_[p] == '\n' || src_[p] == '\r')) {
      Token t = lx_.peek();
      if (t.kind == Tok::Arrow) return parse_arrow_from_identifier(s, false);
    }
  } else if (cur() == Tok::LParen) {
    if (Node* arrow = try_parse_arrow(s, false)) return arrow;
  } else if (cur() == Tok::Lt && ts_) {
    if (Node* arrow = try_parse_generic_arrow(s, false)) return arrow;
  }

  // Precedence climbing starts at level 0, so every binary operator is accepted.
  Node* left = parse_binary(0);
  // A '?' after the binary operand starts a conditional. Otherwise a '>' token is re-read by the
  // lexer before the assignment operator check below.
  if (cur() == Tok::Question) left = parse_conditional(s, left);
  else if (cur() == Tok::Gt) lx_.rescan_greater();

  AssignOp op;
  if (assign_op(cur(), &op)) {
    // An unparenthesized object or array literal before '=' is destructuring, as in `[a, b] =
    // pair` or `({a = 1} = o)`. Cover errors recorded while parsing the literal, such as shorthand
    // initializers or a repeated __proto__, are valid in a pattern and are dropped. A
    // parenthesized literal like `([a]) = x` takes the other branch and is rejected.
    if (op == AssignOp::Assign && (is<ObjectExpression>(left) || is<ArrayExpression>(left)) &&
        !is_parenthesized(left)) {
      left = to_assignment_target(left, false);
      cover_errors_.resize(cover_mark);
    } else {
      if (!is_simple_target(left)) early(diag::invalid_assignment_target(left->span));
      else left = to_assignment_target(left, true);
    }
    next();
    // Recursion makes assignment right-associative. For `a = b += c`, the right side is `b += c`.
    Node* right = parse_assignment();
    auto* as = make<AssignmentExpression>(span_from(s));
    as->op = op;
    as->left = left;
    as->right = right;
    return as;
  }
  // An '=>' after something that could not become an arrow is an error. A line break before it
  // gets its own diagnostic. Nothing is reported if parsing has already failed.
  if (cur() == Tok::Arrow) {
    if (!failed_) {
      if (tok().nl_before) fatal(diag::line_break_before_arrow(Span{tok().start, tok().end}));
      else unexpected();
    }
    return left;
  }
  // A bare object or array literal may still become a pattern in an enclosing context, as in `[{a
  // = 1}] = x` or arrow parameters, so its deferred errors are left pending. Any other result
  // makes the errors final.
  if (!((is<ObjectExpression>(left) || is<ArrayExpression>(left)) && !is_parenthesized(left)))
    flush_cover_errors(cover_mark);
  return left;
}

// Called with the '?' still current and test already parsed. The branches are
// AssignmentExpressions, so `a ? b : c ? d : e` nests to the right through the alternate.
Node* Parser::parse_conditional(std::uint32_t s, Node* test) {
  next();  // ?
  bool saved_no_in = no_in_;
  bool saved_rt = no_arrow_return_type_;
  // 'in' is always allowed between '?' and ':', even inside a for-loop head. The alternate keeps
  // the caller's no_in_ setting.
  no_in_ = false;
  // In TypeScript, an arrow in the consequent must not take the conditional's ':' as its
  // return-type annotation. try_parse_arrow reads this flag.
  no_arrow_return_type_ = ts_;
  Node* consequent = parse_assignment();
  no_arrow_return_type_ = saved_rt;
  no_in_ = saved_no_in;
  expect(Tok::Colon);
  Node* alternate = parse_assignment();
  auto* c = make<ConditionalExpression>(span_from(s));
  c->test = test;
  c->consequent = consequent;
  c->alternate = alternate;
  return c;
}

// Parses an operand, then hands it to parse_binary_rest, which absorbs operators binding at least
// as tightly as min_prec.
Node* Parser::parse_binary(int min_prec) {
  std::uint32_t s = start();
  Node* left;
  // A private name can only start `#x in obj`. Its use is recorded on the innermost class so that
  // undeclared names can be checked against the class body.
  if (cur() == Tok::PrivateName) {
    // #x in obj
    auto* id = make<PrivateIdentifier>(Span{s, tok().end});
    id->name = tok().value;
    if (!classes_.empty()) classes_.back().used.push_back(id);
    else early(diag::undeclared_private_name(id->span, id->name));
    next();
    // The form is valid only when 'in' follows, 'in' is currently allowed, and the caller accepts
    // relational level 8.
    if (cur() != Tok::In || no_in_ || min_prec > 8) {
      unexpected();
      return id;
    }
    next();
    // The right side starts at level 9, so shifts and tighter operators bind into it. In `#x in a
    // << b`, the right operand is `a << b`.
    Node* right = parse_binary(9);
    auto* pin = make<PrivateInExpression>(span_from(s));
    pin->left = id;
    pin->right = right;
    left = pin;
  } else {
    left = parse_unary();
  }
  return parse_binary_rest(min_prec, left, s);
}

// Precedence-climbing loop. Each pass takes one operator whose level is at least min_prec and
// parses its right operand at a stricter level. For `a - b - c`, the right operand of the first
// '-' is parsed at level 11, so it stops at the second '-' and the result is `(a - b) - c`. In `a
// + b * c`, the right operand at level 11 absorbs `b * c`.
Node* Parser::parse_binary_rest(int min_prec, Node* left, std::uint32_t s) {
  for (;;) {
    // Lets the lexer re-read a '>' token before its precedence is looked up.
    if (cur() == Tok::Gt) lx_.rescan_greater();
    // TypeScript 'as' and 'satisfies' bind at relational level. They apply only when the caller
    // accepts level 8 and no line break precedes them, so `x\nas` is not treated as a cast.
    if (ts_ && cur() == Tok::Identifier && !tok().nl_before && min_prec <= 8 &&
        (tok().value == "as" || tok().value == "satisfies") && !tok().escaped) {
      bool is_as = tok().value == "as";
      next();
      Node* type;
      // `x as const` is represented as a type reference whose name is the identifier "const".
      if (is_as && cur() == Tok::Const) {
        auto* ref = make<TSTypeReference>(Span{start(), tok().end});
        auto* name = make<IdentifierReference>(Span{start(), tok().end});
        name->name = "const";
        ref->type_name = name;
        next();
        type = ref;
      } else {
        type = parse_type();
      }
      if (is_as) {
        auto* n = make<TSAsExpression>(span_from(s));
        n->expression = left;
        n->type = type;
        left = n;
      } else {
        auto* n = make<TSSatisfiesExpression>(span_from(s));
        n->expression = left;
        n->type = type;
        left = n;
      }
      // The loop continues after building the cast, so `x as A as B` and `x as T + 1` keep
      // extending the left operand.
      continue;
    }
    Tok k = cur();
    // Level 0 ends the expression. This covers non-operators and 'in' while no_in_ is set.
    int prec = binary_precedence(k, no_in_);
    // An operator looser than the caller's minimum is left for an outer level of the recursion.
    if (prec == 0 || prec < min_prec) return left;
    // An unparenthesized unary or await operand on the left of '**' is reported, but parsing
    // continues.
    if (k == Tok::StarStar && is_unary_like(left) && !is_parenthesized(left)) {
      early(diag::exponent_unary(left->span));
    }
    next();
    // '**' is right-associative. Its right side is parsed at its own level 12, so `2 ** 3 ** 2`
    // groups as `2 ** (3 ** 2)`. Every other operator uses prec + 1, which makes it
    // left-associative.
    Node* right = k == Tok::StarStar ? parse_binary(12) : parse_binary(prec + 1);
    if (k == Tok::QuestionQuestion || k == Tok::PipePipe || k == Tok::AmpAmp) {
      LogicalOp op = k == Tok::QuestionQuestion ? LogicalOp::Coalesce
                     : k == Tok::PipePipe       ? LogicalOp::Or
                                                : LogicalOp::And;
      auto mixes = [&](Node* side) {
        if (!is<LogicalExpression>(side) || is_parenthesized(side)) return false;
        LogicalOp o = as<LogicalExpression>(side)->op;
        return (op == LogicalOp::Coalesce) != (o == LogicalOp::Coalesce);
      };
      if (mixes(left) || mixes(right)) early(diag::mixed_coalesce(span_from(s)));
      auto* n = make<LogicalExpression>(span_from(s));
      n->op = op;
      n->left = left;
      n->right = right;
      left = n;
    } else {
      auto* n = make<BinaryExpression>(span_from(s));
      n->op = binary_op(k);
      n->left = left;
      n->right = right;
      left = n;
    }
  }
}

// Parses prefix operators and then defers to postfix updates and left-hand-side expressions. The
// switch either returns directly or sets op and breaks to the shared unary path below.
Node* Parser::parse_unary() {
  DepthScope depth(*this);
  std::uint32_t s = start();
  if (!depth.ok) return dummy_expression(s);
  UnaryOp op;
  switch (cur()) {
    case Tok::Delete: op = UnaryOp::Delete; break;
    case Tok::Void: op = UnaryOp::Void; break;
    case Tok::Typeof: op = UnaryOp::Typeof; break;
    case Tok::Plus: op = UnaryOp::Plus; break;
    case Tok::Minus: op = UnaryOp::Minus; break;
    case Tok::Bang: op = UnaryOp::Not; break;
    case Tok::Tilde: op = UnaryOp::BitNot; break;
    // A prefix '++' or '--' applies to a further unary operand. That operand must be a simple
    // target, so `++a.b` is accepted and `++(a + b)` is reported.
    case Tok::PlusPlus:
    case Tok::MinusMinus: {
      UpdateOp uop = cur() == Tok::PlusPlus ? UpdateOp::Increment : UpdateOp::Decrement;
      next();
      Node* arg = parse_unary();
      if (!is_simple_target(arg)) early(diag::invalid_update_target(arg->span));
      else arg = to_assignment_target(arg, true);
      auto* u = make<UpdateExpression>(span_from(s));
      u->op = uop;
      u->prefix = true;
      u->argument = arg;
      return u;
    }
    // In TypeScript without JSX, a leading '<' is a type assertion such as `<T>x`. When JSX is on,
    // it is left for element parsing.
    case Tok::Lt:
      if (ts_ && !jsx_) return parse_type_assertion(s);
      return parse_update_or_lhs();
    case Tok::Identifier:
      if (tok().value == "await" && !tok().escaped) {
        // 'await' is an operator inside async functions and at module top level. Function bodies,
        // static blocks and class fields do not count as top level here.
        if (ctx_.is_async || (module_ && !ctx_.in_function && !ctx_.in_static_block && !ctx_.in_class_field)) {
          return parse_await(s);
        }
        // Static blocks, and class fields in modules, forbid 'await' as an identifier.
        if (ctx_.in_static_block || (ctx_.in_class_field && module_)) {
          early(diag::await_identifier(Span{s, tok().end}));
        }
        // `await x` outside an async function: say so, and read it as an await expression.
        Token t = lx_.peek();
        // Outside async code, 'await' followed on the same line by something that starts an
        // operand is most likely a misplaced await. It is reported and parsed as one.
        bool operand = !t.nl_before &&
                       (t.kind == Tok::Identifier || t.kind == Tok::Number || t.kind == Tok::String ||
                        t.kind == Tok::BigInt || t.kind == Tok::This || t.kind == Tok::Null ||
                        t.kind == Tok::True || t.kind == Tok::False || t.kind == Tok::New ||
                        t.kind == Tok::Function || t.kind == Tok::Class || t.kind == Tok::Typeof ||
                        t.kind == Tok::Void || t.kind == Tok::Delete || t.kind == Tok::Bang ||
                        t.kind == Tok::Tilde || t.kind == Tok::PrivateName);
        // An identifier spelled in, of, instanceof, as or satisfies continues the expression
        // instead. In that case 'await' stays a plain identifier.
        if (operand && !(t.kind == Tok::Identifier && (t.value == "in" || t.value == "of" ||
                                                       t.value == "instanceof" || t.value == "as" ||
                                                       t.value == "satisfies"))) {
          early(diag::await_outside_async(Span{s, tok().end}));
          next();
          auto* aw = make<AwaitExpression>(Span{s, s});
          aw->argument = parse_unary();
          aw->span = span_from(s);
          return aw;
        }
      }
      return parse_update_or_lhs();
    default:
      return parse_update_or_lhs();
  }
  // Shared path for delete, void, typeof, '+', '-', '!' and '~'. Recursing into parse_unary nests
  // prefixes, so `!!x` is `!(!x)`.
  next();
  Node* arg = parse_unary();
  // In strict code, `delete x` on a bare identifier is reported. `delete this.#p` and `delete
  // a?.#p` are also reported; the ChainExpression is unwrapped first so the optional form is
  // recognized.
  if (op == UnaryOp::Delete) {
    Node* inner = arg;
    if (is<ChainExpression>(inner)) inner = as<ChainExpression>(inner)->expression;
    if (ctx_.strict && is<IdentifierReference>(arg)) early(diag::delete_identifier(arg->span));
    if (is<PrivateFieldExpression>(inner)) early(diag::private_delete(arg->span));
  }
  auto* u = make<UnaryExpression>(span_from(s));
  u->op = op;
  u->argument = arg;
  return u;
}

// Parses a left-hand-side expression and an optional postfix '++' or '--'.
Node* Parser::parse_update_or_lhs() {
  std::uint32_t s = start();
  Node* e = parse_lhs();
  // A line break before '++' blocks the postfix reading, so `a\n++b` parses `a` and leaves `++b`
  // for the next statement.
  if ((cur() == Tok::PlusPlus || cur() == Tok::MinusMinus) && !tok().nl_before) {
    if (!is_simple_target(e)) early(diag::invalid_update_target(e->span));
    else e = to_assignment_target(e, true);
    auto* u = make<UpdateExpression>(Span{s, tok().end});
    u->op = cur() == Tok::PlusPlus ? UpdateOp::Increment : UpdateOp::Decrement;
    u->prefix = false;
    u->argument = e;
    next();
    return u;
  }
  return e;
}

// Dispatches on new, super and import, which need special handling, and on primaries. Member, call
// and template suffixes are then applied by parse_call_tail.
Node* Parser::parse_lhs() {
  std::uint32_t s = start();
  // The pure flag belongs to the first token. It is read before any token is consumed and passed
  // on so that the outermost call can carry it.
  bool pure = tok().pure;
  Node* e;
  switch (cur()) {
    case Tok::New:
      e = parse_new();
      break;
    case Tok::Super: {
      auto* sup = make<Super>(Span{s, tok().end});
      next();
      // 'super' must be followed by '(' or a member access. Each form is reported where the
      // context does not allow it.
      if (cur() == Tok::LParen) {
        if (!ctx_.allow_super_call) early(diag::super_call_outside_constructor(sup->span));
      } else if (cur() == Tok::Dot || cur() == Tok::LBracket) {
        if (!ctx_.allow_super_prop) early(diag::super_property_outside_method(sup->span));
      } else {
        unexpected();
      }
      e = sup;
      break;
    }
    case Tok::Import:
      e = parse_import_expression(s);
      break;
    default:
      e = parse_primary();
      break;
  }
  return parse_call_tail(e, s, false, pure);
}

// Parses `( args )` with optional spreads and a trailing comma. Inside the parentheses 'in' is
// allowed and the conditional return-type restriction is lifted. Both settings are restored
// afterwards.
NodeList<Node*> Parser::parse_arguments() {
  expect(Tok::LParen);
  bool saved_no_in = no_in_;
  bool saved_rt = no_arrow_return_type_;
  no_in_ = false;
  no_arrow_return_type_ = false;
  std::size_t m = mark();
  // After a comma, a ')' ends the loop, which accepts `f(a, b,)`. A missing comma breaks out and
  // leaves expect to report the unclosed list.
  while (cur() != Tok::RParen && cur() != Tok::Eof) {
    if (cur() == Tok::Ellipsis) {
      std::uint32_t s = start();
      next();
      auto* sp = make<SpreadElement>(Span{s, s});
      sp->argument = parse_assignment();
      sp->span = span_from(s);
      scratch_.push_back(sp);
    } else {
      scratch_.push_back(parse_assignment());
    }
    if (!eat(Tok::Comma)) break;
  }
  expect(Tok::RParen);
  no_in_ = saved_no_in;
  no_arrow_return_type_ = saved_rt;
  return finish_list(m);
}

// Applies member accesses, calls, tagged templates and TypeScript suffixes to e in a loop until no
// suffix matches. no_call is set by parse_new so that '(' is left for the NewExpression, as in
// `new a.b()`. If any '?.' occurred, the whole result is wrapped in one ChainExpression.
Node* Parser::parse_call_tail(Node* e, std::uint32_t s, bool no_call, bool pure) {
  bool chain = false;
  CallExpression* last_call = nullptr;
  for (;;) {
    switch (cur()) {
      case Tok::Dot: {
        next();
        if (cur() == Tok::PrivateName) {
          auto* id = make<PrivateIdentifier>(Span{start(), tok().end});
          id->name = tok().value;
          if (!classes_.empty()) classes_.back().used.push_back(id);
          else early(diag::undeclared_private_name(id->span, id->name));
          next();
          auto* m = make<PrivateFieldExpression>(span_from(s));
          m->object = e;
          m->field = id;
          e = m;
        } else {
          IdentifierName* name = parse_identifier_name();
          auto* m = make<StaticMemberExpression>(span_from(s));
          m->object = e;
          m->property = name;
          e = m;
        }
        continue;
      }
      // '?.' is not allowed inside a `new` callee. After it, the suffix may be a call, an index, a
      // private field, a template (rejected) or a name, and that suffix is marked optional.
      case Tok::QuestionDot: {
        if (no_call) {
          early(diag::optional_chain_new(Span{tok().start, tok().end}));
        }
        next();
        chain = true;
        TSTypeParameterInstantiation* targs = nullptr;
        // TypeScript type arguments may follow '?.' before a call, as in `f?.<T>()`. Both '<' and
        // '<<' can open them.
        if (ts_ && (cur() == Tok::Lt || cur() == Tok::Shl)) {
          targs = try_parse_type_arguments_in_expression();
        }
        if (cur() == Tok::LParen) {
          NodeList<Node*> args = parse_arguments();
          auto* c = make<CallExpression>(span_from(s));
          c->callee = e;
          c->type_arguments = targs;
          c->arguments = args;
          c->optional = true;
          e = last_call = c;
        } else if (cur() == Tok::LBracket) {
          next();
          bool saved = no_in_;
          no_in_ = false;
          Node* prop = parse_expression();
          no_in_ = saved;
          expect(Tok::RBracket);
          auto* m = make<ComputedMemberExpression>(span_from(s));
          m->object = e;
          m->expression = prop;
          m->optional = true;
          e = m;
        } else if (cur() == Tok::PrivateName) {
          auto* id = make<PrivateIdentifier>(Span{start(), tok().end});
          id->name = tok().value;
          if (!classes_.empty()) classes_.back().used.push_back(id);
          else early(diag::undeclared_private_name(id->span, id->name));
          next();
          auto* m = make<PrivateFieldExpression>(span_from(s));
          m->object = e;
          m->field = id;
          m->optional = true;
          e = m;
        } else if (cur() == Tok::NoSubstitutionTemplate || cur() == Tok::TemplateHead) {
          // A template directly after '?.' is a fatal error. The chain built so far is returned
          // without a ChainExpression wrapper.
          fatal(diag::optional_chain_template(Span{tok().start, tok().end}));
          return e;
        } else {
          IdentifierName* name = parse_identifier_name();
          auto* m = make<StaticMemberExpression>(span_from(s));
          m->object = e;
          m->property = name;
          m->optional = true;
          e = m;
        }
        continue;
      }
      case Tok::LBracket: {
        next();
        bool saved = no_in_;
        no_in_ = false;
        Node* prop = parse_expression();
        no_in_ = saved;
        expect(Tok::RBracket);
        auto* m = make<ComputedMemberExpression>(span_from(s));
        m->object = e;
        m->expression = prop;
        e = m;
        continue;
      }
      case Tok::LParen: {
        // In a `new` callee, '(' belongs to the NewExpression, so the loop stops here.
        if (no_call) break;
        NodeList<Node*> args = parse_arguments();
        auto* c = make<CallExpression>(span_from(s));
        c->callee = e;
        c->arguments = args;
        e = last_call = c;
        continue;
      }
      case Tok::NoSubstitutionTemplate:
      case Tok::TemplateHead: {
        // Tagged templates are also forbidden anywhere later in an optional chain, as in a?.b`x`.
        if (chain) {
          fatal(diag::optional_chain_template(Span{tok().start, tok().end}));
          return e;
        }
        e = parse_template(e, s, nullptr);
        continue;
      }
      // A TypeScript non-null assertion `x!` applies only on the same line. After a line break,
      // '!' is left to start the next statement.
      case Tok::Bang:
        if (ts_ && !tok().nl_before) {
          next();
          auto* nn = make<TSNonNullExpression>(span_from(s));
          nn->expression = e;
          e = nn;
          continue;
        }
        break;
      // In TypeScript, '<' or '<<' may begin type arguments.
      // try_parse_type_arguments_in_expression returns null when they cannot be read as such, and
      // the token is then left for parse_binary_rest as an operator.
      case Tok::Lt:
      case Tok::Shl:
        if (ts_) {
          TSTypeParameterInstantiation* targs = try_parse_type_arguments_in_expression();
          if (!targs) break;
          if (no_call) {
            // new C<T>(...) or new C<T>: the caller takes the type arguments.
            auto* inst = make<TSInstantiationExpression>(span_from(s));
            inst->expression = e;
            inst->type_arguments = targs;
            return inst;
          }
          // Type arguments followed by '(' form a generic call. Followed by a template they form a
          // generic tagged template. Otherwise they form an instantiation expression such as
          // `f<T>`.
          if (cur() == Tok::LParen) {
            NodeList<Node*> args = parse_arguments();
            auto* c = make<CallExpression>(span_from(s));
            c->callee = e;
            c->type_arguments = targs;
            c->arguments = args;
            e = last_call = c;
          } else if (cur() == Tok::NoSubstitutionTemplate || cur() == Tok::TemplateHead) {
            e = parse_template(e, s, targs);
          } else {
            auto* inst = make<TSInstantiationExpression>(span_from(s));
            inst->expression = e;
            inst->type_arguments = targs;
            e = inst;
          }
          continue;
        }
        break;
      default:
        break;
    }
    break;
  }
  // Only the last call built, which is the outermost one, gets the pure mark. For `a().b()` that
  // is the `.b()` call.
  if (pure && last_call) last_call->pure = true;
  // A single ChainExpression wraps the whole suffix sequence, so the optional short-circuit covers
  // `a?.b.c()` as a unit.
  if (chain) {
    auto* ch = make<ChainExpression>(span_from(s));
    ch->expression = e;
    return ch;
  }
  return e;
}

// Parses `new.target` or `new Callee[<T>][(args)]`. The callee is built with calls disabled, so
// the first argument list belongs to this NewExpression.
Node* Parser::parse_new() {
  DepthScope depth(*this);
  std::uint32_t s = start();
  if (!depth.ok) return dummy_expression(s);
  bool pure = tok().pure;
  next();  // new
  // `new.target` is a MetaProperty. Any other name after 'new.' is reported, and the bare "new"
  // name node is returned.
  if (cur() == Tok::Dot) {
    next();
    // The meta name spans the three characters of "new" starting at s.
    auto* meta = make<IdentifierName>(Span{s, s + 3});
    meta->name = "new";
    std::uint32_t ps = start();
    if (!at_contextual("target")) {
      unexpected();
      return meta;
    }
    next();
    auto* prop = make<IdentifierName>(span_from(ps));
    prop->name = "target";
    auto* mp = make<MetaProperty>(span_from(s));
    mp->meta = meta;
    mp->property = prop;
    if (!ctx_.allow_new_target) early(diag::new_target_outside_function(mp->span));
    return mp;
  }
  std::uint32_t cs = start();
  Node* callee;
  // Nested new recurses, so `new new X()()` gives the inner new the first argument list and the
  // outer new the second.
  if (cur() == Tok::New) {
    callee = parse_new();
  } else if (cur() == Tok::Import) {
    // `new import(...)` is fatal, and a placeholder expression is returned.
    fatal(diag::unexpected_token(Span{tok().start, tok().end}));
    return dummy_expression(s);
  } else if (cur() == Tok::Super) {
    callee = make<Super>(Span{cs, tok().end});
    next();
    if (cur() != Tok::Dot && cur() != Tok::LBracket) unexpected();
    else if (!ctx_.allow_super_prop) early(diag::super_property_outside_method(callee->span));
  } else {
    callee = parse_primary();
  }
  // cs is used as the suffix start, so the callee's members and type arguments span from the
  // callee, not from 'new'.
  callee = parse_call_tail(callee, cs, true, false);
  TSTypeParameterInstantiation* targs = nullptr;
  // `new C<T>()` comes back from parse_call_tail as an instantiation covering the whole callee,
  // detected by its start at cs. It is unwrapped so that the type arguments sit on the
  // NewExpression.
  if (is<TSInstantiationExpression>(callee) && callee->span.start == cs) {
    auto* inst = as<TSInstantiationExpression>(callee);
    targs = inst->type_arguments;
    callee = inst->expression;
  }
  auto* n = make<NewExpression>(Span{s, s});
  n->callee = callee;
  n->type_arguments = targs;
  n->pure = pure;
  // has_arguments separates `new X` from `new X()`, since both can have an empty argument list.
  if (cur() == Tok::LParen) {
    n->arguments = parse_arguments();
    n->has_arguments = true;
  } else {
    n->has_arguments = false;
  }
  n->span = span_from(s);
  return n;
}

// Called with 'import' current and s at its start. It handles `import.meta` and dynamic
// `import(source[, options][,])`.
Node* Parser::parse_import_expression(std::uint32_t s) {
  next();  // import
  if (cur() == Tok::Dot) {
    next();
    // The meta name spans the six characters of "import" starting at s.
    auto* meta = make<IdentifierName>(Span{s, s + 6});
    meta->name = "import";
    std::uint32_t ps = start();
    if (!at_contextual("meta")) {
      unexpected();
      return meta;
    }
    next();
    auto* prop = make<IdentifierName>(span_from(ps));
    prop->name = "meta";
    auto* mp = make<MetaProperty>(span_from(s));
    mp->meta = meta;
    mp->property = prop;
    if (!module_) early(diag::import_meta_outside_module(mp->span));
    // import.meta marks the file as using module syntax, even when it was already reported outside
    // a module.
    saw_module_syntax_ = true;
    return mp;
  }
  if (cur() != Tok::LParen) {
    unexpected();
    return dummy_expression(s);
  }
  next();
  bool saved = no_in_;
  no_in_ = false;
  auto* ie = make<ImportExpression>(Span{s, s});
  ie->source = parse_assignment();
  // The second argument is optional, and a trailing comma is accepted after either argument:
  // `import(a,)` and `import(a, b,)` both close correctly.
  if (eat(Tok::Comma) && cur() != Tok::RParen) {
    ie->options = parse_assignment();
    eat(Tok::Comma);
  }
  no_in_ = saved;
  expect(Tok::RParen);
  ie->span = span_from(s);
  return ie;
}

// Reached when '/' or '/=' begins an operand. The lexer re-reads that token as a regular
// expression literal before it is consumed.
Node* Parser::parse_regexp() {
  lx_.rescan_regexp();
  auto* re = make<RegExpLiteral>(Span{tok().start, tok().end});
  re->pattern = tok().value;
  re->flags = tok().flags;
  // The pattern is checked only when no error has been recorded yet, or the latest error has no
  // labels, or its first label ends at or before the regex starts. If that label reaches into or
  // past the regex, the pattern check is skipped.
  if (std::uint32_t errors = static_cast<std::uint32_t>(errors_.size());
      errors == 0 || errors_.back().labels.empty() || errors_.back().labels[0].span.end <= re->span.start) {
    if (const char* why = check_regexp_pattern(re->pattern, re->flags))
      early(diag::regular_expression_invalid(re->span, why));
  }
  next();
  return re;
}

// Dispatches on the current token to build a primary expression. Each literal branch consumes
// exactly its own token. Unexpected tokens report an error and return a placeholder expression.
Node* Parser::parse_primary() {
  std::uint32_t s = start();
  switch (cur()) {
    case Tok::Identifier: {
      if (tok().value == "async" && !tok().escaped) {
        Token t = lx_.peek();
        // `async function` on one line is an async function expression. Any other 'async' is an
        // identifier reference, and async arrows were already tried in parse_assignment.
        if (t.kind == Tok::Function && !t.nl_before) return parse_function_expression(s, true);
      }
      return parse_identifier_reference();
    }
    case Tok::This: {
      next();
      return make<ThisExpression>(span_from(s));
    }
    case Tok::Null:
      next();
      return make<NullLiteral>(span_from(s));
    case Tok::True:
    case Tok::False: {
      auto* b = make<BooleanLiteral>(Span{s, tok().end});
      b->value = cur() == Tok::True;
      next();
      return b;
    }
    case Tok::Number: {
      auto* n = make<NumericLiteral>(Span{s, tok().end});
      n->value = tok().number;
      n->raw = tok().value;
      if (ctx_.strict && tok().legacy_octal) early(diag::legacy_octal_number(n->span));
      next();
      return n;
    }
    case Tok::BigInt: {
      auto* n = make<BigIntLiteral>(Span{s, tok().end});
      n->raw = tok().value;
      next();
      return n;
    }
    case Tok::String:
      return parse_string_literal();
    case Tok::NoSubstitutionTemplate:
    case Tok::TemplateHead:
      return parse_template_literal(false);
    case Tok::Slash:
    case Tok::SlashEq:
      return parse_regexp();
    case Tok::LParen:
      return parse_paren_expression();
    case Tok::LBracket:
      return parse_array_literal();
    case Tok::LBrace:
      return parse_object_literal();
    case Tok::Function:
      return parse_function_expression(s, false);
    case Tok::Class:
      return parse_class(s, ClassType::Expression, {}, false, false);
    case Tok::At: {
      NodeList<Decorator*> decorators = parse_decorators();
      if (cur() != Tok::Class) {
        unexpected();
        return dummy_expression(s);
      }
      return parse_class(s, ClassType::Expression, decorators, false, false);
    }
    // With JSX enabled, '<' starts an element or fragment. In plain JavaScript, '<' followed by a
    // name, '>' or a keyword looks like JSX and gets a specific fatal diagnostic.
    case Tok::Lt:
      if (jsx_) return parse_jsx_element_or_fragment(s, false);
      if (!ts_) {
        Token t = lx_.peek();
        if (t.kind == Tok::Identifier || t.kind == Tok::Gt || is_keyword(t.kind)) {
          fatal(diag::jsx_in_javascript(Span{s, tok().end}));
          return dummy_expression(s);
        }
      }
      unexpected();
      return dummy_expression(s);
    case Tok::New:
      return parse_new();
    default:
      unexpected();
      return dummy_expression(s);
  }
}

Node* Parser::parse_function_expression(std::uint32_t s, bool is_async) {
  return parse_function(s, is_async, FunctionType::Expression, false, false);
}

// Parses `( expression )` and returns the inner node itself rather than a wrapper node. 'in' and
// arrow return types are allowed again inside the parentheses.
Node* Parser::parse_paren_expression() {
  std::uint32_t s = start();
  next();  // (
  bool saved_no_in = no_in_;
  bool saved_rt = no_arrow_return_type_;
  no_in_ = false;
  no_arrow_return_type_ = false;
  Node* e = parse_expression();
  no_in_ = saved_no_in;
  no_arrow_return_type_ = saved_rt;
  expect(Tok::RParen);
  (void)s;
  if (is<ObjectExpression>(e) || is<ArrayExpression>(e) || is<LogicalExpression>(e) ||
      is<UnaryExpression>(e) || is<AwaitExpression>(e) || is<TSTypeAssertion>(e) ||
      is<IdentifierReference>(e) || is<AssignmentExpression>(e))
    parenthesized_.insert(span_key(e));
  return e;
}

// Parses an array literal with holes, spreads and a trailing comma. 'in' and arrow return types
// are allowed inside the brackets.
Node* Parser::parse_array_literal() {
  std::uint32_t s = start();
  next();  // [
  bool saved_no_in = no_in_;
  bool saved_rt = no_arrow_return_type_;
  no_in_ = false;
  no_arrow_return_type_ = false;
  std::size_t m = mark();
  while (cur() != Tok::RBracket && cur() != Tok::Eof) {
    // A comma seen where an element should start is a hole, stored as nullptr. `[a,,b]` yields a,
    // null, b, while the single comma in `[a,]` is consumed by expect and adds no hole.
    if (cur() == Tok::Comma) {
      next();
      scratch_.push_back(nullptr);
      continue;
    }
    Node* el;
    if (cur() == Tok::Ellipsis) {
      std::uint32_t es = start();
      next();
      auto* sp = make<SpreadElement>(Span{es, es});
      sp->argument = parse_assignment();
      sp->span = span_from(es);
      el = sp;
    } else {
      el = parse_assignment();
    }
    scratch_.push_back(el);
    if (cur() == Tok::RBracket) break;
    // A spread followed by a comma is remembered by its start. If the literal later becomes a
    // pattern, `[...a,] = x` can then be rejected as a rest element with a trailing comma.
    if (is<SpreadElement>(el) && cur() == Tok::Comma) spread_with_comma_.push_back(el->span.start);
    expect(Tok::Comma);
  }
  expect(Tok::RBracket);
  no_in_ = saved_no_in;
  no_arrow_return_type_ = saved_rt;
  auto* arr = make<ArrayExpression>(span_from(s));
  arr->elements = finish_list(m);
  return arr;
}

// Parses a property name: a string, number, bigint, identifier or keyword, private name, or
// `[expr]`. *computed is true only for the bracket form, and in that case the inner expression is
// returned.
Node* Parser::parse_property_key(bool* computed) {
  std::uint32_t s = start();
  *computed = false;
  switch (cur()) {
    case Tok::String:
      return parse_string_literal();
    case Tok::Number: {
      auto* n = make<NumericLiteral>(Span{s, tok().end});
      n->value = tok().number;
      n->raw = tok().value;
      if (ctx_.strict && tok().legacy_octal) early(diag::legacy_octal_number(n->span));
      next();
      return n;
    }
    case Tok::BigInt: {
      auto* n = make<BigIntLiteral>(Span{s, tok().end});
      n->raw = tok().value;
      next();
      return n;
    }
    case Tok::LBracket: {
      next();
      *computed = true;
      bool saved = no_in_;
      no_in_ = false;
      Node* e = parse_assignment();
      no_in_ = saved;
      expect(Tok::RBracket);
      return e;
    }
    case Tok::PrivateName: {
      auto* id = make<PrivateIdentifier>(Span{s, tok().end});
      id->name = tok().value;
      next();
      return id;
    }
    default:
      // Keywords are valid property names, as in `{ if: 1 }` or `o.class`. Any other token is
      // reported and an empty name is returned.
      if (cur() == Tok::Identifier || is_keyword(cur())) return parse_identifier_name();
      unexpected();
      return make<IdentifierName>(Span{s, s});
  }
}

// Parses an object literal: spreads, get/set/async/generator methods, key: value pairs and
// shorthands. Problems that are legal only in a destructuring pattern go to cover_errors_ instead
// of being reported.
Node* Parser::parse_object_literal() {
  std::uint32_t s = start();
  next();  // {
  bool saved_no_in = no_in_;
  bool saved_rt = no_arrow_return_type_;
  no_in_ = false;
  no_arrow_return_type_ = false;
  std::size_t m = mark();
  // proto holds the span of the first `__proto__: value` entry, so that a duplicate can point back
  // to it.
  Span proto{0, 0};
  bool has_proto = false;
  while (cur() != Tok::RBrace && cur() != Tok::Eof) {
    std::uint32_t ps = start();
    if (cur() == Tok::Ellipsis) {
      next();
      auto* sp = make<SpreadElement>(Span{ps, ps});
      sp->argument = parse_assignment();
      sp->span = span_from(ps);
      scratch_.push_back(sp);
      // For objects, a trailing comma after a spread is recorded only when '}' follows. `{...a,
      // b}` still fails later because the rest element is not last.
      if (cur() == Tok::Comma) {
        Token t = lx_.peek();
        if (t.kind == Tok::RBrace) spread_with_comma_.push_back(sp->span.start);
      }
      if (!eat(Tok::Comma)) break;
      continue;
    }
    bool is_async = false, is_gen = false;
    PropertyKind pk = PropertyKind::Init;
    // get, set and async act as modifiers only when the next token cannot end the property. In `{
    // get: 1 }` and `{ get() {} }`, get is the key. In `{ get x() {} }`, it makes a getter.
    if (cur() == Tok::Identifier && !tok().escaped &&
        (tok().value == "async" || tok().value == "get" || tok().value == "set")) {
      Token t = lx_.peek();
      bool modifier = t.kind != Tok::Comma && t.kind != Tok::Colon && t.kind != Tok::LParen &&
                      t.kind != Tok::RBrace && t.kind != Tok::Eq && t.kind != Tok::Lt &&
                      t.kind != Tok::Eof;
      // A line break after async makes async the key, as in a shorthand `{ async\n }`.
      if (tok().value == "async" && t.nl_before) modifier = false;
      if (modifier) {
        if (tok().value == "async") is_async = true;
        else pk = tok().value == "get" ? PropertyKind::Get : PropertyKind::Set;
        next();
      }
    }
    // A '*' marks a generator method. Combined with get or set it is reported.
    if (cur() == Tok::Star) {
      if (pk != PropertyKind::Init) unexpected();
      is_gen = true;
      next();
    }
    Tok key_tok = cur();
    bool key_escaped = tok().escaped;
    std::string_view key_name = tok().value;
    Span key_span{tok().start, tok().end};
    bool computed = false;
    Node* key = parse_property_key(&computed);
    if (is<PrivateIdentifier>(key)) early(diag::unexpected_token(key->span));
    auto* prop = make<Property>(Span{ps, ps});
    prop->key = key;
    prop->computed = computed;
    prop->kind_of = pk;
    // '(' or, in TypeScript, '<' starts a method. The Function node covers the parameters and
    // body, and method is set only for plain methods, not accessors.
    if (cur() == Tok::LParen || (ts_ && cur() == Tok::Lt)) {
      Function* f = make<Function>(Span{start(), start()});
      f->type = FunctionType::Expression;
      std::uint32_t fs = start();
      parse_function_params_and_body(f, is_async, is_gen, true, false, false, false);
      f->span = span_from(fs);
      f->async = is_async;
      f->generator = is_gen;
      prop->value = f;
      prop->method = pk == PropertyKind::Init;
      // A getter takes no parameters. A setter takes exactly one parameter, which may not be a
      // rest parameter.
      if (pk == PropertyKind::Get && !f->params.empty())
        early(diag::getter_parameters(f->span));
      if (pk == PropertyKind::Set &&
          (f->params.size != 1 || is<RestElement>(f->params[0]->pattern)))
        early(diag::setter_parameters(f->span));
    } else if (is_async || is_gen || pk != PropertyKind::Init) {
      // A modifier was consumed, so only a method can follow. This reports the missing '('.
      expect(Tok::LParen);
    } else if (cur() == Tok::Colon) {
      next();
      prop->value = parse_assignment();
      // A non-computed __proto__ key, written as a name or a string, is tracked. A duplicate is
      // deferred because `({__proto__: a, __proto__: b} = o)` is a valid pattern.
      if (!computed && ((is<IdentifierName>(key) && as<IdentifierName>(key)->name == "__proto__") ||
                        (is<StringLiteral>(key) && as<StringLiteral>(key)->value == "__proto__"))) {
        if (has_proto) cover_errors_.push_back(diag::duplicate_proto(key->span, proto));
        has_proto = true;
        proto = key->span;
      }
    } else if (key_tok == Tok::Identifier &&
               (cur() == Tok::Comma || cur() == Tok::RBrace || cur() == Tok::Eq)) {
      auto* ref = make<IdentifierReference>(key_span);
      ref->name = key_name;
      check_identifier_reference(key_name, key_span, key_escaped);
      if (key_name == "await" && (ctx_.is_async || (module_ && !ctx_.in_function)))
        early(diag::await_identifier(key_span));
      if (key_name == "yield" && ctx_.is_generator) early(diag::yield_identifier(key_span));
      prop->shorthand = true;
      // `{ a = 1 }` builds an assignment as the value and records a cover error. The error is
      // discarded only if the object becomes a pattern, as in `({ a = 1 } = o)`.
      if (cur() == Tok::Eq) {
        next();
        Node* init = parse_assignment();
        auto* as = make<AssignmentExpression>(span_from(key_span.start));
        as->op = AssignOp::Assign;
        as->left = ref;
        as->right = init;
        prop->value = as;
        cover_errors_.push_back(diag::cover_initializer(as->span));
      } else {
        prop->value = ref;
      }
    } else {
      // A keyword used as shorthand, such as `{ if }`, is fatal. Any other case reports the
      // missing ':'.
      if (is_keyword(key_tok) && (cur() == Tok::Comma || cur() == Tok::RBrace))
        fatal(diag::reserved_word(key_span, token_text(key_tok)));
      else expect(Tok::Colon);
    }
    prop->span = span_from(ps);
    scratch_.push_back(prop);
    if (!eat(Tok::Comma)) break;
  }
  expect(Tok::RBrace);
  no_in_ = saved_no_in;
  no_arrow_return_type_ = saved_rt;
  auto* obj = make<ObjectExpression>(span_from(s));
  obj->properties = finish_list(m);
  return obj;
}

// Parses a template from its head token. It alternates elements and `${}` expressions until the
// tail. The quasis go through scratch_, while the expressions are collected in a local vector.
TemplateLiteral* Parser::parse_template_literal(bool tagged) {
  std::uint32_t s = start();
  auto* tl = make<TemplateLiteral>(Span{s, s});
  std::size_t mq = mark();
  std::vector<Node*> exprs;
  auto element = [&](bool tail) {
    const Token& t = tok();
    // The raw text skips the opening '`' or '}' and drops the closer: 1 character for a tail
    // ('`'), 2 for a head or middle ('${'). A head token "`ab${" at offsets 10..15 gives raw
    // 11..13, the text "ab".
    std::uint32_t raw_start = t.start + 1;
    // An unterminated token can be too short for this arithmetic, hence the clamp below.
    std::uint32_t raw_end = t.end - (tail ? 1 : 2);
    if (raw_end < raw_start) raw_end = raw_start;  // unterminated
    auto* el = make<TemplateElement>(Span{raw_start, raw_end});
    el->raw = src_.substr(raw_start, raw_end - raw_start);
    // has_cooked is false when the lexer found an invalid escape. Tagged templates accept this
    // silently, and untagged ones report it.
    el->cooked = t.value;
    el->has_cooked = !t.invalid_escape;
    el->tail = tail;
    if (t.invalid_escape && !tagged) {
      // A nonzero legacy_octal is stored one past the error position. Zero means the lexer gave no
      // position, and the token start is used instead. The reported span is two characters wide.
      std::uint32_t at = t.legacy_octal ? t.legacy_octal - 1 : t.start;
      early(diag::template_invalid_escape(Span{at, at + 2}));
    }
    scratch_.push_back(el);
  };
  if (cur() == Tok::NoSubstitutionTemplate) {
    element(true);
    next();
  } else {
    element(false);
    bool saved = no_in_;
    no_in_ = false;
    // Each pass consumes the token that opened the substitution, parses the expression, requires
    // '}', then has the lexer re-read from that '}' as a template middle or tail.
    for (;;) {
      next();
      DepthScope depth(*this);
      if (!depth.ok) break;
      exprs.push_back(parse_expression());
      if (cur() != Tok::RBrace) {
        expect(Tok::RBrace);
        break;
      }
      // After the '}', the lexer must continue in template mode, not as a plain brace.
      lx_.rescan_template_continuation();
      bool tail = cur() == Tok::TemplateTail;
      element(tail);
      if (tail) {
        next();
        break;
      }
    }
    no_in_ = saved;
  }
  // quasis always has one more entry than expressions when the template completes. An early break
  // can leave them unbalanced.
  tl->quasis = finish_list<TemplateElement>(mq);
  tl->expressions = make_list(a_, exprs);
  tl->span = span_from(s);
  return tl;
}

// Builds a TaggedTemplateExpression spanning from s, the start of the tag, through the template.
// targs holds TypeScript type arguments written between tag and template, or null.
Node* Parser::parse_template(Node* tag, std::uint32_t s, TSTypeParameterInstantiation* targs) {
  TemplateLiteral* quasi = parse_template_literal(true);
  auto* tt = make<TaggedTemplateExpression>(span_from(s));
  tt->tag = tag;
  tt->type_arguments = targs;
  tt->quasi = quasi;
  return tt;
}

// ---------------------------------------------------------------------------------------------
// Arrow functions

Node* Parser::parse_arrow_from_identifier(std::uint32_t s, bool is_async) {
  // Handles `x => ...` and `async x => ...`. The identifier is current, except that 'async' has
  // already been consumed by the caller in the async case.
  auto* arrow = make<ArrowFunctionExpression>(Span{s, s});
  // The async flag is raised while reading the binding name, so that `async await => 1` is
  // reported, and then restored before the body.
  Context saved = ctx_;
  if (is_async) ctx_.is_async = true;
  BindingIdentifier* id = parse_binding_identifier();
  if (is_async && id->name == "await") early(diag::await_identifier(id->span));
  ctx_ = saved;
  auto* param = make<FormalParameter>(id->span);
  param->pattern = id;
  std::size_t m = mark();
  scratch_.push_back(param);
  arrow->params = finish_list<FormalParameter>(m);
  // A line break before '=>' is fatal, and the parameter-only arrow is returned.
  if (tok().nl_before) {
    fatal(diag::line_break_before_arrow(Span{tok().start, tok().end}));
    return arrow;
  }
  expect(Tok::Arrow);
  return parse_arrow_body(arrow, s, is_async, true);
}

// Speculatively parses `(params) [: type] =>` from a snapshot. It returns the arrow, or null after
// rewinding when the text is not an arrow.
Node* Parser::try_parse_arrow(std::uint32_t s, bool is_async) {
  // Start positions that already failed as arrows are skipped. Without this memo, nested
  // parentheses would repeat the speculation at every level.
  if (not_arrow_.count(s)) return nullptr;
  if (!is_async) {
    // Cheap look at the token after '(' to skip most parenthesized expressions.
    Token t = lx_.peek();
    // Only tokens that can open a parameter list, or keywords, justify a full attempt. `(1 + 2)`
    // is rejected here without a snapshot.
    switch (t.kind) {
      case Tok::RParen: case Tok::Ellipsis: case Tok::Identifier: case Tok::LBracket:
      case Tok::LBrace: case Tok::This: case Tok::At:
        break;
      default:
        if (!is_keyword(t.kind)) return nullptr;
        break;
    }
  }
  // speculating_ counts nested attempts while they run. speculation_failed(snap) later tells
  // whether errors arose after the snapshot.
  Snapshot snap = snapshot();
  ++speculating_;
  Context saved = ctx_;
  bool saved_no_in = no_in_;
  bool saved_rt = no_arrow_return_type_;
  no_in_ = false;
  if (is_async) {
    next();  // async
    ctx_.is_async = true;
  }
  ctx_.in_params = true;
  no_arrow_return_type_ = false;
  Node* this_type = nullptr;
  bool simple = true;
  NodeList<FormalParameter*> params = parse_formal_parameters(&this_type, &simple);
  ctx_ = saved;
  Node* return_type = nullptr;
  // `a ? (b): c => d : e`: in the consequent of a conditional, an arrow with a return type
  // must be followed by the conditional's ':' (checked after its body).
  bool check_colon_after = false;
  // A ':' after the parameters is read as a TypeScript return type. If this arrow sits in a
  // conditional's consequent, the check after the body must find the conditional's ':'.
  if (ts_ && cur() == Tok::Colon) {
    check_colon_after = saved_rt;
    return_type = parse_return_type_opt(true);
  }
  no_in_ = saved_no_in;
  no_arrow_return_type_ = saved_rt;
  // The attempt succeeds only when '=>' follows on the same line and the speculation recorded no
  // failure.
  bool ok = cur() == Tok::Arrow && !tok().nl_before && !speculation_failed(snap);
  --speculating_;
  if (!ok) {
    // When '=>' follows after a line break, the text is an arrow that is invalid, not a
    // parenthesized expression, so a fatal error replaces the fallback.
    bool line_break = cur() == Tok::Arrow && tok().nl_before && !speculation_failed(snap);
    rewind(snap);
    if (line_break) {
      fatal(diag::line_break_before_arrow(Span{s, s + 1}));
      return dummy_expression(s);
    }
    // The start is memoized as not-an-arrow. A later call at the same position returns null at
    // once.
    not_arrow_.insert(s);
    return nullptr;
  }
  next();  // =>
  auto* arrow = make<ArrowFunctionExpression>(Span{s, s});
  arrow->params = params;
  arrow->return_type = return_type;
  if (this_type) early(diag::arrow_this_parameter(this_type->span));
  Node* result = parse_arrow_body(arrow, s, is_async, simple);
  // In `a ? (b): c => d : e`, `(b): c => d` parses as an arrow, but without a following ':' the
  // conditional has no alternate. The parse is undone so the ':' can belong to the conditional
  // instead.
  if (check_colon_after && (cur() != Tok::Colon || speculation_failed(snap))) {
    rewind(snap);
    return nullptr;
  }
  return result;
}

// Parses a concise or block body under a fresh function context, then validates the parameters
// against the body's strictness. The context and labels are restored at the end.
Node* Parser::parse_arrow_body(ArrowFunctionExpression* arrow, std::uint32_t s, bool is_async,
                               bool simple_params) {
  arrow->async = is_async;
  Context saved = ctx_;
  // Labels are swapped out, so `break` or `continue` inside the body cannot target labels outside
  // the arrow.
  std::vector<LabelEntry> saved_labels;
  saved_labels.swap(labels_);
  ctx_.in_function = true;
  ctx_.is_async = is_async;
  ctx_.is_generator = false;
  ctx_.allow_return = true;
  ctx_.in_params = false;
  ctx_.top_level = false;
  // Loop and switch depths reset, so a bare `break` in the body does not bind to an enclosing
  // loop.
  ctx_.in_iteration = 0;
  ctx_.in_switch = 0;
  ctx_.in_static_block = false;
  bool saved_rt = no_arrow_return_type_;
  bool saved_no_in = no_in_;
  Span use_strict{};
  bool became_strict = false;
  // A block body resets 'in' and arrow return-type restrictions. A concise body inherits them from
  // the surrounding expression.
  if (cur() == Tok::LBrace) {
    no_arrow_return_type_ = false;
    no_in_ = false;
    arrow->expression = false;
    arrow->body = parse_function_body(&became_strict, &use_strict);
  } else {
    arrow->expression = true;
    arrow->body = parse_assignment();
  }
  no_in_ = saved_no_in;
  no_arrow_return_type_ = saved_rt;
  // Strictness is read before ctx_ is restored, so a "use strict" in the body applies to the
  // parameters. With non-simple parameters, the directive's span is passed so it can be reported.
  check_params(arrow->params, ctx_.strict, false, became_strict && !simple_params ? use_strict : Span{});
  ctx_ = saved;
  labels_.swap(saved_labels);
  arrow->span = span_from(s);
  return arrow;
}

// ---------------------------------------------------------------------------------------------
// Assignment targets

bool Parser::is_simple_target(Node* e) const {
  // Simple targets can be assigned by compound operators and updates. TypeScript wrappers are
  // looked through, so `(x as any) = 1` and `y! += 2` are accepted, while `(a + b) as any` is not.
  switch (e->kind) {
    case NodeKind::IdentifierReference:
    case NodeKind::StaticMemberExpression:
    case NodeKind::ComputedMemberExpression:
    case NodeKind::PrivateFieldExpression:
      return true;
    // Each TypeScript wrapper defers to the expression it wraps.
    case NodeKind::TSAsExpression:
      return is_simple_target(as<TSAsExpression>(e)->expression);
    case NodeKind::TSSatisfiesExpression:
      return is_simple_target(as<TSSatisfiesExpression>(e)->expression);
    case NodeKind::TSNonNullExpression:
      return is_simple_target(as<TSNonNullExpression>(e)->expression);
    case NodeKind::TSTypeAssertion:
      return is_simple_target(as<TSTypeAssertion>(e)->expression);
    default:
      return false;
  }
}

// Converts a parsed expression into an assignment target, in place where possible. With
// simple_only false, unparenthesized array, object and assignment expressions are rewritten
// recursively into patterns. Other expressions are reported and returned unchanged.
Node* Parser::to_assignment_target(Node* e, bool simple_only) {
  switch (e->kind) {
    case NodeKind::IdentifierReference: {
      auto* id = as<IdentifierReference>(e);
      if (ctx_.strict && (id->name == "eval" || id->name == "arguments"))
        early(diag::eval_arguments_binding(id->span, id->name));
      return e;
    }
    case NodeKind::StaticMemberExpression:
    case NodeKind::ComputedMemberExpression:
    case NodeKind::PrivateFieldExpression:
    case NodeKind::TSAsExpression:
    case NodeKind::TSSatisfiesExpression:
    case NodeKind::TSNonNullExpression:
    case NodeKind::TSTypeAssertion:
      return e;
    default:
      break;
  }
  // Compound assignments and updates reach here with simple_only. Parenthesized literals such as
  // `([a]) = x` are also rejected.
  if (simple_only || is_parenthesized(e)) {
    early(diag::invalid_assignment_target(e->span));
    return e;
  }
  if (is<ArrayExpression>(e)) {
    auto* arr = as<ArrayExpression>(e);
    auto* pat = make<ArrayPattern>(e->span);
    // Holes stay null. A spread must be the last element, with no trailing comma, and cannot carry
    // a default (`[...a = 1] = x`). It becomes a RestElement whose argument is converted
    // recursively.
    for (std::uint32_t i = 0; i < arr->elements.size; ++i) {
      Node*& el = arr->elements[i];
      if (!el) continue;
      if (is<SpreadElement>(el)) {
        auto* sp = as<SpreadElement>(el);
        bool trailing = false;
        for (std::uint32_t at : spread_with_comma_) trailing |= at == el->span.start;
        if (i + 1 != arr->elements.size || trailing) early(diag::invalid_rest(el->span));
        if (is<AssignmentExpression>(sp->argument)) early(diag::rest_initializer(sp->argument->span));
        auto* rest = make<RestElement>(el->span);
        rest->argument = to_assignment_target(sp->argument, false);
        el = rest;
      } else {
        el = to_assignment_target(el, false);
      }
    }
    // The pattern reuses the array's element list, which was rewritten in place.
    pat->elements = arr->elements;
    return pat;
  }
  if (is<ObjectExpression>(e)) {
    auto* obj = as<ObjectExpression>(e);
    auto* pat = make<ObjectPattern>(e->span);
    for (std::uint32_t i = 0; i < obj->properties.size; ++i) {
      Node*& p = obj->properties[i];
      if (is<SpreadElement>(p)) {
        auto* sp = as<SpreadElement>(p);
        bool trailing = false;
        for (std::uint32_t at : spread_with_comma_) trailing |= at == p->span.start;
        if (i + 1 != obj->properties.size || trailing) early(diag::invalid_rest(p->span));
        // An object rest only accepts a simple target, so `({...[a]} = o)` is reported.
        if (!is_simple_target(sp->argument)) early(diag::invalid_assignment_target(sp->argument->span));
        auto* rest = make<RestElement>(p->span);
        rest->argument = to_assignment_target(sp->argument, true);
        p = rest;
        continue;
      }
      auto* prop = as<Property>(p);
      // Methods, getters and setters cannot be destructuring targets.
      if (prop->method || prop->kind_of != PropertyKind::Init) {
        early(diag::invalid_assignment_target(prop->span));
        continue;
      }
      if (prop->shorthand && is<IdentifierReference>(prop->value)) {
        auto* id = as<IdentifierReference>(prop->value);
        if (ctx_.strict && (id->name == "eval" || id->name == "arguments"))
          early(diag::eval_arguments_binding(id->span, id->name));
      }
      // Each property value is converted recursively. `{a: [b]}` and `{a = 1}` become nested
      // patterns or defaults.
      prop->value = to_assignment_target(prop->value, false);
    }
    pat->properties = obj->properties;
    return pat;
  }
  // `x = 1` inside a pattern is a default value and becomes an AssignmentPattern. A compound form
  // like `[a += 1] = x` is reported.
  if (is<AssignmentExpression>(e)) {
    auto* as_ = as<AssignmentExpression>(e);
    if (as_->op != AssignOp::Assign) {
      early(diag::invalid_assignment_target(e->span));
      return e;
    }
    auto* ap = make<AssignmentPattern>(e->span);
    ap->left = to_assignment_target(as_->left, false);
    ap->right = as_->right;
    return ap;
  }
  // Nodes already converted, for example when an inner literal was turned into a pattern earlier,
  // are returned unchanged.
  if (is<ArrayPattern>(e) || is<ObjectPattern>(e) || is<AssignmentPattern>(e)) return e;
  early(diag::invalid_assignment_target(e->span));
  return e;
}

}  // namespace zoruze::js
