// TypeScript: types, type parameters and arguments, interfaces, type aliases, enums,
// namespaces and modules, `declare`, import-equals, generic arrows and type assertions.
#include <algorithm>

#include "parser_impl.h"

namespace zoruze::js {

namespace {

// Switches on the spelling's length and then compares. *k is written only when true is returned.
// `void` and `null` are separate tokens and are handled in parse_primary_type.
bool keyword_type(std::string_view v, TSKeyword* k) {
  switch (v.size()) {
    case 3: if (v == "any") { *k = TSKeyword::Any; return true; } break;
    case 5: if (v == "never") { *k = TSKeyword::Never; return true; } break;
    case 6:
      if (v == "number") { *k = TSKeyword::Number; return true; }
      if (v == "string") { *k = TSKeyword::String; return true; }
      if (v == "bigint") { *k = TSKeyword::BigInt; return true; }
      if (v == "symbol") { *k = TSKeyword::Symbol; return true; }
      if (v == "object") { *k = TSKeyword::Object; return true; }
      break;
    case 7:
      if (v == "unknown") { *k = TSKeyword::Unknown; return true; }
      if (v == "boolean") { *k = TSKeyword::Boolean; return true; }
      break;
    case 9:
      if (v == "undefined") { *k = TSKeyword::Undefined; return true; }
      if (v == "intrinsic") { *k = TSKeyword::Intrinsic; return true; }
      break;
    default: break;
  }
  return false;
}

// Tokens that can begin an expression. Slash and SlashEq are included because they may start a
// regular expression.
bool starts_expression(Tok k) {
  switch (k) {
    case Tok::Identifier: case Tok::PrivateName: case Tok::Number: case Tok::BigInt:
    case Tok::String: case Tok::NoSubstitutionTemplate: case Tok::TemplateHead: case Tok::RegExp:
    case Tok::LParen: case Tok::LBracket: case Tok::LBrace: case Tok::Bang: case Tok::Tilde:
    case Tok::Plus: case Tok::Minus: case Tok::PlusPlus: case Tok::MinusMinus: case Tok::Slash:
    case Tok::SlashEq: case Tok::Lt: case Tok::At: case Tok::Hash:
    case Tok::This: case Tok::Null: case Tok::True: case Tok::False: case Tok::Function:
    case Tok::Class: case Tok::New: case Tok::Typeof: case Tok::Void: case Tok::Delete:
    case Tok::Super: case Tok::Import:
      return true;
    default:
      return false;
  }
}

// After type arguments in an expression, one of these tokens, as in `f<T> || g`, confirms the type
// arguments.
bool is_binary_operator_token(Tok k) {
  switch (k) {
    case Tok::QuestionQuestion: case Tok::PipePipe: case Tok::AmpAmp: case Tok::Pipe:
    case Tok::Caret: case Tok::Amp: case Tok::EqEq: case Tok::NotEq: case Tok::EqEqEq:
    case Tok::NotEqEq: case Tok::Lt: case Tok::Gt: case Tok::LtEq: case Tok::GtEq:
    case Tok::Instanceof: case Tok::In: case Tok::Shl: case Tok::Shr: case Tok::Ushr:
    case Tok::Plus: case Tok::Minus: case Tok::Star: case Tok::Slash: case Tok::Percent:
    case Tok::StarStar:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Returns nullptr without consuming anything unless the current token is a colon.
Node* Parser::parse_type_annotation_opt() {
  if (cur() != Tok::Colon) return nullptr;
  next();
  return parse_type();
}

// The unnamed flag is ignored. The return type may be a type predicate.
Node* Parser::parse_return_type_opt(bool) {
  if (cur() != Tok::Colon) return nullptr;
  next();
  return parse_type_or_predicate();
}

// Handles `asserts x`, `asserts x is T`, `asserts this`, `x is T` and `this is T`. The word after
// `asserts`, or the `is`, must be on the same line, and `is` must be unescaped. Otherwise the
// tokens form an ordinary type, so `asserts;` is a type reference.
Node* Parser::parse_type_or_predicate() {
  std::uint32_t s = start();
  if (at_contextual("asserts")) {
    Token t = lx_.peek();
    if ((t.kind == Tok::Identifier || t.kind == Tok::This) && !t.nl_before) {
      next();
      auto* p = make<TSTypePredicate>(Span{s, s});
      p->asserts = true;
      if (cur() == Tok::This) {
        p->parameter_name = make<TSThisType>(Span{start(), tok().end});
        next();
      } else {
        p->parameter_name = parse_identifier_name();
      }
      // Without `is`, as in `asserts x`, type_annotation stays null.
      if (at_contextual("is") && !tok().nl_before) {
        next();
        p->type_annotation = parse_type();
      }
      p->span = span_from(s);
      return p;
    }
  }
  // The peek spots `is` before the name is consumed, so a lone `x` falls through to parse_type.
  if (cur() == Tok::Identifier || cur() == Tok::This) {
    Token t = lx_.peek();
    if (t.kind == Tok::Identifier && t.value == "is" && !t.escaped && !t.nl_before) {
      auto* p = make<TSTypePredicate>(Span{s, s});
      if (cur() == Tok::This) {
        p->parameter_name = make<TSThisType>(Span{start(), tok().end});
        next();
      } else {
        p->parameter_name = parse_identifier_name();
      }
      next();  // is
      p->type_annotation = parse_type();
      p->span = span_from(s);
      return p;
    }
  }
  return parse_type();
}

// Decides whether a function type starts here rather than a parenthesized type. `<` always starts
// one. For `(`, `()` and `(...` start one. Otherwise modifiers and one parameter are skipped, and
// then `:`, `,`, `?`, `=`, or `)` followed by `=>`, confirm it. In `(string)[]`, `)` is followed
// by `[`, so it is a parenthesized type. The lexer is always rewound.
bool Parser::at_start_of_function_type() {
  if (cur() == Tok::Lt) return true;
  if (cur() != Tok::LParen) return false;
  Snapshot snap = snapshot();
  ++speculating_;
  next();
  bool result = false;
  if (cur() == Tok::RParen || cur() == Tok::Ellipsis) {
    result = true;
  } else {
    // Skip modifiers and one parameter.
    while (cur() == Tok::Identifier &&
           (tok().value == "public" || tok().value == "private" || tok().value == "protected" ||
            tok().value == "readonly")) {
      Token t = lx_.peek();
      // A modifier word is skipped only before a name or a pattern, so `(readonly: T) => U` keeps
      // readonly as the parameter name.
      if (t.kind != Tok::Identifier && t.kind != Tok::LBrace && t.kind != Tok::LBracket) break;
      next();
    }
    bool param = false;
    if (cur() == Tok::Identifier || cur() == Tok::This) {
      next();
      param = true;
    } else if (cur() == Tok::LBracket || cur() == Tok::LBrace) {
      parse_binding_target();
      // A pattern counts as a parameter only if parsing it raised no error since the snapshot.
      param = !speculation_failed(snap);
    }
    if (param) {
      if (cur() == Tok::Colon || cur() == Tok::Comma || cur() == Tok::Question || cur() == Tok::Eq) {
        result = true;
      } else if (cur() == Tok::RParen) {
        next();
        result = cur() == Tok::Arrow;
      }
    }
  }
  --speculating_;
  rewind(snap);
  return result;
}

// Function and constructor types are tried first, then a union, then an optional `extends` on the
// same line that makes a conditional type. no_conditional_type_ is cleared and restored by the
// Restore destructor on every return, so nested types may contain conditionals again.
Node* Parser::parse_type() {
  DepthScope depth(*this);
  std::uint32_t s = start();
  if (!depth.ok) return make<TSKeywordType>(span_from(s));
  bool saved_nc = no_conditional_type_;
  no_conditional_type_ = false;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{no_conditional_type_, saved_nc};
  if (at_start_of_function_type()) return parse_function_type(s, false, false);
  if (cur() == Tok::New) return parse_function_type(s, true, false);
  if (at_contextual("abstract")) {
    Token t = lx_.peek();
    if (t.kind == Tok::New) {
      next();
      return parse_function_type(s, true, true);
    }
  }
  Node* t = parse_union_type();
  if (cur() == Tok::Extends && !tok().nl_before) {
    next();
    auto* c = make<TSConditionalType>(Span{s, s});
    c->check_type = t;
    // The extends clause is parsed without conditionals, so its `?` belongs to this conditional.
    // The branches are full types, so chained conditionals nest to the right.
    c->extends_type = parse_type_no_conditional();
    expect(Tok::Question);
    c->true_type = parse_type();
    expect(Tok::Colon);
    c->false_type = parse_type();
    c->span = span_from(s);
    return c;
  }
  return t;
}

// A type where `extends` does not start a conditional type (the extends clause of one).
Node* Parser::parse_type_no_conditional() {
  DepthScope depth(*this);
  std::uint32_t s = start();
  if (!depth.ok) return make<TSKeywordType>(span_from(s));
  bool saved_nc = no_conditional_type_;
  // With this flag set, `infer U extends C ? ...` inside the clause keeps C as U's constraint.
  no_conditional_type_ = true;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{no_conditional_type_, saved_nc};
  if (at_start_of_function_type()) return parse_function_type(s, false, false);
  if (cur() == Tok::New) return parse_function_type(s, true, false);
  if (at_contextual("abstract") && lx_.peek().kind == Tok::New) {
    next();
    return parse_function_type(s, true, true);
  }
  return parse_union_type();
}

// `new` is consumed here when constructor is set; the caller has already consumed `abstract`.
// Optional type parameters come before the parameter list. this_type is stored only on
// TSFunctionType.
Node* Parser::parse_function_type(std::uint32_t s, bool constructor, bool abstract) {
  if (constructor) next();  // new
  TSTypeParameterDeclaration* tps = nullptr;
  if (cur() == Tok::Lt) tps = parse_type_parameters_opt();
  Node* this_type = nullptr;
  bool simple = true;
  NodeList<FormalParameter*> params = parse_formal_parameters(&this_type, &simple);
  expect(Tok::Arrow);
  Node* ret = parse_type_or_predicate();
  if (constructor) {
    auto* f = make<TSConstructorType>(span_from(s));
    f->abstract = abstract;
    f->type_parameters = tps;
    f->params = params;
    f->return_type = ret;
    return f;
  }
  auto* f = make<TSFunctionType>(span_from(s));
  f->type_parameters = tps;
  f->this_type = this_type;
  f->params = params;
  f->return_type = ret;
  return f;
}

// `A | B | C` becomes one flat union of three members. Members are intersections, so `&` binds
// more tightly.
Node* Parser::parse_union_type() {
  std::uint32_t s = start();
  // A leading `|` is allowed; `| A` on its own still gives a union with one member.
  bool leading = eat(Tok::Pipe);
  Node* first = parse_intersection_type();
  if (cur() != Tok::Pipe) {
    if (leading) {
      auto* u = make<TSUnionType>(span_from(s));
      std::size_t m = mark();
      scratch_.push_back(first);
      u->types = finish_list(m);
      return u;
    }
    return first;
  }
  std::size_t m = mark();
  scratch_.push_back(first);
  while (eat(Tok::Pipe)) scratch_.push_back(parse_intersection_type());
  auto* u = make<TSUnionType>(span_from(s));
  u->types = finish_list(m);
  return u;
}

// Mirrors parse_union_type one level down: a flat list, an optional leading `&`, and a lone member
// returned as is.
Node* Parser::parse_intersection_type() {
  std::uint32_t s = start();
  bool leading = eat(Tok::Amp);
  Node* first = parse_type_operator();
  if (cur() != Tok::Amp) {
    if (leading) {
      auto* u = make<TSIntersectionType>(span_from(s));
      std::size_t m = mark();
      scratch_.push_back(first);
      u->types = finish_list(m);
      return u;
    }
    return first;
  }
  std::size_t m = mark();
  scratch_.push_back(first);
  while (eat(Tok::Amp)) scratch_.push_back(parse_type_operator());
  auto* u = make<TSIntersectionType>(span_from(s));
  u->types = finish_list(m);
  return u;
}

// The operand is parsed recursively by this method, so operators stack, and postfix forms bind
// tighter: `keyof T[]` is keyof applied to T[].
Node* Parser::parse_type_operator() {
  DepthScope depth(*this);
  std::uint32_t s = start();
  if (!depth.ok) return make<TSKeywordType>(span_from(s));
  if (cur() == Tok::Identifier && !tok().escaped) {
    std::string_view v = tok().value;
    if (v == "keyof" || v == "unique" || v == "readonly") {
      Token t = lx_.peek();
      // The word stays a type name when the next token could end or continue a type, as in `{ a:
      // keyof }` or `keyof.X`.
      bool op = !(t.kind == Tok::Dot || t.kind == Tok::Comma || t.kind == Tok::RParen ||
                  t.kind == Tok::RBracket || t.kind == Tok::Gt || t.kind == Tok::Semicolon ||
                  t.kind == Tok::Eq || t.kind == Tok::Pipe || t.kind == Tok::Amp ||
                  t.kind == Tok::RBrace || t.kind == Tok::Eof || t.kind == Tok::LBracket);
      // `readonly [` is always an operator, giving a readonly tuple or array, while `keyof[]` is
      // an array of a type named keyof.
      if (v == "readonly" && t.kind == Tok::LBracket) op = true;
      if (op) {
        next();
        auto* o = make<TSTypeOperator>(Span{s, s});
        o->op = v == "keyof" ? TSTypeOperatorKind::Keyof
                : v == "unique" ? TSTypeOperatorKind::Unique
                                : TSTypeOperatorKind::Readonly;
        o->type = parse_type_operator();
        o->span = span_from(s);
        return o;
      }
    } else if (v == "infer") {
      Token t = lx_.peek();
      if (t.kind == Tok::Identifier) {
        next();
        auto* inf = make<TSInferType>(Span{s, s});
        auto* tp = make<TSTypeParameter>(Span{start(), tok().end});
        auto* name = make<BindingIdentifier>(Span{start(), tok().end});
        name->name = tok().value;
        next();
        tp->name = name;
        if (cur() == Tok::Extends) {
          Snapshot snap = snapshot();
          ++speculating_;
          next();
          Node* c = parse_type_no_conditional();
          --speculating_;
          // The constraint is dropped, and the lexer rewound to `extends`, when parsing failed or
          // a `?` follows while conditionals are allowed. In that case `extends` starts a
          // conditional type. In `T extends infer U extends string ? A : B` the flag is set, so U
          // gets the constraint string.
          if (speculation_failed(snap) || (cur() == Tok::Question && !no_conditional_type_)) {
            rewind(snap);
          } else {
            tp->constraint = c;
          }
        }
        // tp's span began at the name, so this extends it over any constraint.
        tp->span = span_from(tp->span.start);
        inf->type_parameter = tp;
        inf->span = span_from(s);
        return inf;
      }
    }
  }
  return parse_postfix_type();
}

Node* Parser::parse_postfix_type() {
  std::uint32_t s = start();
  Node* t = parse_primary_type();
  // Postfix forms apply left to right, so `A[][K]` indexes into an array of A. A `[` on a new line
  // is not taken.
  while (cur() == Tok::LBracket && !tok().nl_before) {
    next();
    if (eat(Tok::RBracket)) {
      auto* a = make<TSArrayType>(span_from(s));
      a->element_type = t;
      t = a;
    } else {
      Node* index = parse_type();
      expect(Tok::RBracket);
      auto* ia = make<TSIndexedAccessType>(span_from(s));
      ia->object_type = t;
      ia->index_type = index;
      t = ia;
    }
  }
  return t;
}

// `a.b.c` becomes ((a.b).c) through TSQualifiedName nodes. With allow_reserved, a keyword may be
// the first part. A bad first token is reported, and an empty reference is returned without
// consuming anything.
Node* Parser::parse_entity_name(bool allow_reserved) {
  std::uint32_t s = start();
  Node* e;
  if (cur() == Tok::This) {
    auto* id = make<IdentifierReference>(Span{s, tok().end});
    id->name = "this";
    next();
    e = id;
  } else if (cur() == Tok::Identifier || (allow_reserved && is_keyword(cur()))) {
    auto* id = make<IdentifierReference>(Span{s, tok().end});
    // For a keyword the name is its token text.
    id->name = cur() == Tok::Identifier ? tok().value : token_text(cur());
    next();
    e = id;
  } else {
    unexpected();
    return make<IdentifierReference>(Span{s, s});
  }
  while (cur() == Tok::Dot) {
    next();
    IdentifierName* right = parse_identifier_name();
    auto* q = make<TSQualifiedName>(span_from(s));
    q->left = e;
    q->right = right;
    e = q;
  }
  return e;
}

Node* Parser::parse_type_reference() {
  std::uint32_t s = start();
  auto* ref = make<TSTypeReference>(Span{s, s});
  ref->type_name = parse_entity_name(false);
  // `<<` is accepted so that `A<<T>() => T>` works, where the first argument is a generic function
  // type.
  if ((cur() == Tok::Lt || cur() == Tok::Shl) && !tok().nl_before) ref->type_arguments = parse_type_arguments();
  ref->span = span_from(s);
  return ref;
}

// Past type_args_limit_ a fatal error is raised and an empty instantiation returned. The Leave
// guard lowers the depth on every later exit. `<>` gives an empty list, and a trailing comma is
// accepted.
TSTypeParameterInstantiation* Parser::parse_type_arguments() {
  std::uint32_t s = start();
  auto* ta = make<TSTypeParameterInstantiation>(Span{s, s});
  if (type_args_depth_ >= type_args_limit_) {
    fatal(diag::too_much_nesting(Span{s, tok().end}));
    return ta;
  }
  ++type_args_depth_;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{type_args_depth_};
  // The current token is rescanned for type context before `<` is expected, which lets callers
  // arrive at a `<<` token.
  lx_.rescan_lt_in_type();
  expect(Tok::Lt);
  std::size_t m = mark();
  while (cur() != Tok::Gt && cur() != Tok::Eof) {
    scratch_.push_back(parse_type());
    if (!eat(Tok::Comma)) break;
  }
  ta->params = finish_list(m);
  expect(Tok::Gt);
  ta->span = span_from(s);
  return ta;
}

// Tries to read `<...>` in an expression as type arguments, as in `f<T>(x)`. On rejection
// everything is rewound and nullptr returned, so the `<` is parsed as less-than.
TSTypeParameterInstantiation* Parser::try_parse_type_arguments_in_expression() {
  constexpr int speculative_type_args_limit = 100;
  Snapshot snap = snapshot();
  ++speculating_;
  int saved_limit = type_args_limit_;
  // During speculation nesting may go at most 100 levels past the current depth, and never past
  // the existing limit.
  type_args_limit_ = std::min(type_args_limit_, type_args_depth_ + speculative_type_args_limit);
  TSTypeParameterInstantiation* ta = parse_type_arguments();
  type_args_limit_ = saved_limit;
  --speculating_;
  bool ok = !speculation_failed(snap);
  if (ok) {
    Tok k = cur();
    // A call or a tagged template after `>` confirms the type arguments.
    if (k == Tok::LParen || k == Tok::NoSubstitutionTemplate || k == Tok::TemplateHead) {
      ok = true;
    } else if (k == Tok::Lt || k == Tok::Gt || k == Tok::Plus || k == Tok::Minus) {
      ok = false;
    } else {
      // A line break, a binary operator or a token that cannot start an expression confirms the
      // type arguments, as in `a<b>;`. `a < b > c` fails this test. `as` and `satisfies` also
      // confirm.
      ok = tok().nl_before || is_binary_operator_token(k) || !starts_expression(k);
      if (k == Tok::Identifier && !tok().nl_before &&
          (tok().value == "as" || tok().value == "satisfies"))
        ok = true;
    }
  }
  if (!ok) {
    rewind(snap);
    return nullptr;
  }
  return ta;
}

// Modifiers const, in and out may come in any order. Then an optional `extends` constraint and an
// optional `=` default follow.
TSTypeParameter* Parser::parse_type_parameter() {
  std::uint32_t s = start();
  auto* tp = make<TSTypeParameter>(Span{s, s});
  for (;;) {
    if (cur() == Tok::Const) {
      tp->is_const = true;
      next();
      continue;
    }
    if (cur() == Tok::In) {
      tp->in = true;
      next();
      continue;
    }
    // `out` is a modifier only before an identifier, `in` or `const`, so `<out>` names a parameter
    // out.
    if (at_contextual("out")) {
      Token t = lx_.peek();
      if (t.kind == Tok::Identifier || t.kind == Tok::In || t.kind == Tok::Const) {
        tp->out = true;
        next();
        continue;
      }
    }
    break;
  }
  tp->name = parse_binding_identifier();
  if (eat(Tok::Extends)) tp->constraint = parse_type();
  if (eat(Tok::Eq)) tp->default_type = parse_type();
  tp->span = span_from(s);
  return tp;
}

TSTypeParameterDeclaration* Parser::parse_type_parameters_opt() {
  if (cur() != Tok::Lt) return nullptr;
  std::uint32_t s = start();
  next();
  auto* d = make<TSTypeParameterDeclaration>(Span{s, s});
  std::size_t m = mark();
  while (cur() != Tok::Gt && cur() != Tok::Eof) {
    scratch_.push_back(parse_type_parameter());
    if (!eat(Tok::Comma)) break;
  }
  // `<>` is an early error, but the empty declaration is still returned.
  if (scratch_.size() == m) early(diag::empty_type_parameters(Span{s, tok().end}));
  d->params = finish_list<TSTypeParameter>(m);
  expect(Tok::Gt);
  d->span = span_from(s);
  return d;
}

// Elements may be named (`n: T`, `n?: T`), plain, or optional (`T?`), and any of them may be
// preceded by `...`. A rest wraps the whole element, so `...r: T[]` is a TSRestType around a named
// member.
Node* Parser::parse_tuple_type() {
  std::uint32_t s = start();
  next();  // [
  std::size_t m = mark();
  while (cur() != Tok::RBracket && cur() != Tok::Eof) {
    std::uint32_t es = start();
    bool rest = eat(Tok::Ellipsis);
    Node* el = nullptr;
    if (cur() == Tok::Identifier || is_keyword(cur())) {
      Token t = lx_.peek();
      bool named = t.kind == Tok::Colon;
      // Recognising `n?:` needs two tokens of lookahead, so the lexer advances and then rewinds.
      if (t.kind == Tok::Question) {
        auto snap = snapshot();
        next();
        next();
        named = cur() == Tok::Colon;
        rewind(snap);
      }
      if (named) {
        auto* nm = make<TSNamedTupleMember>(Span{es, es});
        nm->label = parse_identifier_name();
        if (eat(Tok::Question)) nm->optional = true;
        expect(Tok::Colon);
        nm->element_type = parse_type();
        nm->span = span_from(es);
        el = nm;
      }
    }
    if (!el) {
      el = parse_type();
      if (cur() == Tok::Question) {
        next();
        auto* opt = make<TSOptionalType>(span_from(es));
        opt->type = el;
        el = opt;
      }
    }
    if (rest) {
      auto* r = make<TSRestType>(span_from(es));
      r->type = el;
      el = r;
    }
    scratch_.push_back(el);
    if (!eat(Tok::Comma)) break;
  }
  expect(Tok::RBracket);
  auto* t = make<TSTupleType>(span_from(s));
  t->element_types = finish_list(m);
  return t;
}

// Parses a type such as `` `a${T}b${U}c` `` into the quasis a, b, c and the types T, U. The
// current token must be the template head.
Node* Parser::parse_template_literal_type() {
  std::uint32_t s = start();
  auto* t = make<TSTemplateLiteralType>(Span{s, s});
  std::size_t mq = mark();
  // The types go into a local vector because parse_type uses scratch_ between the quasi pushes,
  // and storing them there too would interleave them with the quasis.
  std::vector<Node*> types;
  auto element = [&](bool tail) {
    // Skips the opening backtick or `}`, plus the closing `${`, or the closing backtick for the
    // tail. A head `` `ab${ `` spanning 0..5 gives 1..3, which is "ab".
    std::uint32_t rs = tok().start + 1;
    std::uint32_t re = tok().end - (tail ? 1 : 2);
    if (re < rs) re = rs;
    auto* el = make<TemplateElement>(Span{rs, re});
    el->raw = src_.substr(rs, re - rs);
    el->cooked = tok().value;
    el->has_cooked = !tok().invalid_escape;
    el->tail = tail;
    scratch_.push_back(el);
  };
  element(false);
  for (;;) {
    next();
    types.push_back(parse_type());
    // If no `}` follows the type, expect reports it and the loop ends without a tail element.
    if (cur() != Tok::RBrace) {
      expect(Tok::RBrace);
      break;
    }
    // The lexer re-reads from the `}` as a template middle or tail.
    lx_.rescan_template_continuation();
    bool tail = cur() == Tok::TemplateTail;
    element(tail);
    if (tail) {
      next();
      break;
    }
  }
  t->quasis = finish_list<TemplateElement>(mq);
  t->types = make_list(a_, types);
  t->span = span_from(s);
  return t;
}

// Parses `import("m")` with an optional options expression and trailing comma, then an optional
// `.Qualified.Name` in which keywords are allowed, then type arguments on the same line.
Node* Parser::parse_import_type(std::uint32_t s) {
  next();  // import
  auto* it = make<TSImportType>(Span{s, s});
  expect(Tok::LParen);
  std::uint32_t as_ = start();
  auto* lit = make<TSLiteralType>(Span{as_, as_});
  lit->literal = parse_string_literal();
  lit->span = span_from(as_);
  it->argument = lit;
  if (eat(Tok::Comma) && cur() != Tok::RParen) {
    it->options = parse_assignment();
    eat(Tok::Comma);
  }
  expect(Tok::RParen);
  if (eat(Tok::Dot)) it->qualifier = parse_entity_name(true);
  if ((cur() == Tok::Lt || cur() == Tok::Shl) && !tok().nl_before) it->type_arguments = parse_type_arguments();
  it->span = span_from(s);
  return it;
}

// Handles `typeof a.b` and `typeof import("m")`, followed by optional type arguments on the same
// line.
Node* Parser::parse_type_query(std::uint32_t s) {
  next();  // typeof
  auto* q = make<TSTypeQuery>(Span{s, s});
  if (cur() == Tok::Import) q->expr_name = parse_import_type(start());
  else q->expr_name = parse_entity_name(true);
  if ((cur() == Tok::Lt || cur() == Tok::Shl) && !tok().nl_before) q->type_arguments = parse_type_arguments();
  q->span = span_from(s);
  return q;
}

// Parentheses leave no node: `(A)` returns A itself.
Node* Parser::parse_primary_type() {
  std::uint32_t s = start();
  switch (cur()) {
    case Tok::Identifier: {
      TSKeyword k;
      if (!tok().escaped && keyword_type(tok().value, &k)) {
        // The spelling is a keyword type only when no `.` follows. next_char() is checked, and if
        // it gives '\0' the next token is peeked, so `number.X` becomes a type reference.
        char c = next_char();
        if (c != '.' && (c != '\0' || lx_.peek().kind != Tok::Dot)) {
          next();
          auto* kw = make<TSKeywordType>(span_from(s));
          kw->keyword = k;
          return kw;
        }
      }
      return parse_type_reference();
    }
    case Tok::Void: {
      next();
      auto* kw = make<TSKeywordType>(span_from(s));
      kw->keyword = TSKeyword::Void;
      return kw;
    }
    case Tok::Null: {
      next();
      auto* kw = make<TSKeywordType>(span_from(s));
      kw->keyword = TSKeyword::Null;
      return kw;
    }
    case Tok::This: {
      next();
      return make<TSThisType>(span_from(s));
    }
    case Tok::Typeof:
      return parse_type_query(s);
    case Tok::Import:
      return parse_import_type(s);
    case Tok::String:
    case Tok::Number:
    case Tok::BigInt:
    case Tok::True:
    case Tok::False:
    case Tok::NoSubstitutionTemplate: {
      auto* lit = make<TSLiteralType>(Span{s, s});
      if (cur() == Tok::NoSubstitutionTemplate) lit->literal = parse_template_literal(false);
      else lit->literal = parse_primary();
      lit->span = span_from(s);
      return lit;
    }
    // `-1` and `-1n` are kept as a UnaryExpression inside TSLiteralType. A `-` before any other
    // token is unexpected.
    case Tok::Minus: {
      next();
      if (cur() != Tok::Number && cur() != Tok::BigInt) {
        unexpected();
        return make<TSKeywordType>(span_from(s));
      }
      auto* u = make<UnaryExpression>(Span{s, s});
      u->op = UnaryOp::Minus;
      u->argument = parse_primary();
      u->span = span_from(s);
      auto* lit = make<TSLiteralType>(span_from(s));
      lit->literal = u;
      return lit;
    }
    case Tok::TemplateHead:
      return parse_template_literal_type();
    case Tok::LBrace:
      return parse_type_literal_or_mapped();
    case Tok::LBracket:
      return parse_tuple_type();
    case Tok::LParen: {
      next();
      Node* t = parse_type();
      expect(Tok::RParen);
      return t;
    }
    default:
      unexpected();
      return make<TSKeywordType>(span_from(s));
  }
}

// A speculative scan over `{`, an optional sign, an optional `readonly`, `[` and a name checks
// whether `in` follows. Only then is the type mapped. `{ [k: string]: T }` is a type literal
// holding an index signature. The scan always rewinds.
Node* Parser::parse_type_literal_or_mapped() {
  std::uint32_t s = start();
  // Mapped type: { readonly? [K in T as N]?: V }
  {
    Snapshot snap = snapshot();
    next();
    if (cur() == Tok::Plus || cur() == Tok::Minus) next();
    if (at_contextual("readonly")) next();
    bool mapped = false;
    if (cur() == Tok::LBracket) {
      next();
      if (cur() == Tok::Identifier || is_keyword(cur())) {
        next();
        mapped = cur() == Tok::In;
      }
    }
    rewind(snap);
    if (mapped) {
      next();  // {
      auto* mt = make<TSMappedType>(Span{s, s});
      // `+readonly` and `-readonly` need the word after the sign. A bare `readonly` is stored as
      // True.
      if (cur() == Tok::Plus || cur() == Tok::Minus) {
        mt->readonly = cur() == Tok::Plus ? TSMappedModifier::Plus : TSMappedModifier::Minus;
        next();
        expect_contextual("readonly");
      } else if (eat_contextual("readonly")) {
        mt->readonly = TSMappedModifier::True;
      }
      expect(Tok::LBracket);
      std::uint32_t ps = start();
      auto* tp = make<TSTypeParameter>(Span{ps, ps});
      auto* name = make<BindingIdentifier>(Span{ps, tok().end});
      // The key name may be a keyword, stored by its text.
      name->name = cur() == Tok::Identifier ? tok().value : token_text(cur());
      next();
      tp->name = name;
      expect(Tok::In);
      tp->constraint = parse_type();
      tp->span = span_from(ps);
      mt->type_parameter = tp;
      // `as N` renames the mapped keys.
      if (eat_contextual("as")) mt->name_type = parse_type();
      expect(Tok::RBracket);
      if (cur() == Tok::Plus || cur() == Tok::Minus) {
        mt->optional = cur() == Tok::Plus ? TSMappedModifier::Plus : TSMappedModifier::Minus;
        next();
        expect(Tok::Question);
      } else if (eat(Tok::Question)) {
        mt->optional = TSMappedModifier::True;
      }
      if (eat(Tok::Colon)) mt->type_annotation = parse_type();
      // The single member may be followed by one `;` or `,`.
      if (!eat(Tok::Semicolon)) eat(Tok::Comma);
      expect(Tok::RBrace);
      mt->span = span_from(s);
      return mt;
    }
  }
  next();  // {
  std::size_t m = mark();
  // Members are separated by `;`, `,` or a line break. Other tokens get a missing-semicolon error.
  while (cur() != Tok::RBrace && cur() != Tok::Eof) {
    scratch_.push_back(parse_type_member());
    if (eat(Tok::Semicolon) || eat(Tok::Comma)) continue;
    if (cur() == Tok::RBrace || cur() == Tok::Eof || tok().nl_before) continue;
    expect(Tok::Semicolon);
  }
  expect(Tok::RBrace);
  auto* tl = make<TSTypeLiteral>(span_from(s));
  tl->members = finish_list(m);
  return tl;
}

// Requires `[`, then a name, then `:`. Otherwise nullptr is returned without consuming, so
// `[Symbol.iterator]` is left for parse_property_key. The caller sets readonly.
TSIndexSignature* Parser::try_parse_index_signature(std::uint32_t s) {
  if (cur() != Tok::LBracket) return nullptr;
  Token t = lx_.peek();
  if (t.kind != Tok::Identifier && !is_keyword(t.kind)) return nullptr;
  Snapshot snap = snapshot();
  next();
  next();
  bool is_sig = cur() == Tok::Colon;
  rewind(snap);
  if (!is_sig) return nullptr;
  next();  // [
  auto* sig = make<TSIndexSignature>(Span{s, s});
  std::size_t m = mark();
  while (cur() != Tok::RBracket && cur() != Tok::Eof) {
    auto* id = make<BindingIdentifier>(Span{start(), tok().end});
    id->name = cur() == Tok::Identifier ? tok().value : token_text(cur());
    next();
    id->type_annotation = parse_type_annotation_opt();
    id->span = span_from(id->span.start);
    scratch_.push_back(id);
    if (!eat(Tok::Comma)) break;
  }
  expect(Tok::RBracket);
  sig->parameters = finish_list<BindingIdentifier>(m);
  sig->type_annotation = parse_type_annotation_opt();
  sig->span = span_from(s);
  return sig;
}

// `new`, `readonly`, `get` and `set` act as modifiers only when the next token cannot follow a
// member name. So `new: T`, `readonly?: T` and `get(): T` are members with those names.
Node* Parser::parse_type_member() {
  DepthScope depth(*this);
  std::uint32_t s = start();
  if (!depth.ok) return make<TSPropertySignature>(span_from(s));
  if (cur() == Tok::LParen || cur() == Tok::Lt) {
    auto* cs = make<TSCallSignatureDeclaration>(Span{s, s});
    cs->type_parameters = parse_type_parameters_opt();
    bool simple = true;
    cs->params = parse_formal_parameters(&cs->this_type, &simple);
    cs->return_type = parse_return_type_opt(false);
    cs->span = span_from(s);
    return cs;
  }
  if (cur() == Tok::New) {
    Token t = lx_.peek();
    if (t.kind == Tok::LParen || t.kind == Tok::Lt) {
      next();
      auto* cs = make<TSConstructSignatureDeclaration>(Span{s, s});
      cs->type_parameters = parse_type_parameters_opt();
      Node* this_type = nullptr;
      bool simple = true;
      cs->params = parse_formal_parameters(&this_type, &simple);
      cs->return_type = parse_return_type_opt(false);
      cs->span = span_from(s);
      return cs;
    }
  }
  // readonly is kept only on property and index signatures.
  bool readonly = false;
  if (at_contextual("readonly")) {
    Token t = lx_.peek();
    if (t.kind != Tok::Colon && t.kind != Tok::Question && t.kind != Tok::LParen &&
        t.kind != Tok::Semicolon && t.kind != Tok::Comma && t.kind != Tok::RBrace &&
        t.kind != Tok::Lt && !t.nl_before) {
      next();
      readonly = true;
    }
  }
  if (TSIndexSignature* sig = try_parse_index_signature(s)) {
    sig->readonly = readonly;
    return sig;
  }
  MethodKind mk = MethodKind::Method;
  // get/set change mk only for method signatures; a property signature does not record it.
  if ((at_contextual("get") || at_contextual("set"))) {
    Token t = lx_.peek();
    if (t.kind != Tok::Colon && t.kind != Tok::Question && t.kind != Tok::LParen &&
        t.kind != Tok::Semicolon && t.kind != Tok::Comma && t.kind != Tok::RBrace &&
        t.kind != Tok::Lt && !t.nl_before) {
      mk = tok().value == "get" ? MethodKind::Get : MethodKind::Set;
      next();
    }
  }
  bool computed = false;
  Node* key = parse_property_key(&computed);
  // A `?` after the key marks the method or property optional.
  bool optional = eat(Tok::Question);
  if (cur() == Tok::LParen || cur() == Tok::Lt) {
    auto* ms = make<TSMethodSignature>(Span{s, s});
    ms->key = key;
    ms->computed = computed;
    ms->optional = optional;
    ms->kind_of = mk;
    ms->type_parameters = parse_type_parameters_opt();
    bool simple = true;
    ms->params = parse_formal_parameters(&ms->this_type, &simple);
    ms->return_type = parse_return_type_opt(false);
    ms->span = span_from(s);
    return ms;
  }
  auto* ps = make<TSPropertySignature>(Span{s, s});
  ps->key = key;
  ps->computed = computed;
  ps->optional = optional;
  ps->readonly = readonly;
  ps->type_annotation = parse_type_annotation_opt();
  ps->span = span_from(s);
  return ps;
}

// ---------------------------------------------------------------------------------------------
// Declarations

Node* Parser::parse_interface(std::uint32_t s, bool declare) {
  next();  // interface
  auto* d = make<TSInterfaceDeclaration>(Span{s, s});
  d->declare = declare;
  d->id = parse_binding_identifier();
  d->type_parameters = parse_type_parameters_opt();
  if (eat(Tok::Extends)) {
    std::size_t m = mark();
    do {
      std::uint32_t hs = start();
      auto* h = make<TSInterfaceHeritage>(Span{hs, hs});
      Node* e = parse_identifier_reference();
      while (eat(Tok::Dot)) {
        IdentifierName* name = parse_identifier_name();
        auto* mem = make<StaticMemberExpression>(span_from(hs));
        mem->object = e;
        mem->property = name;
        e = mem;
      }
      h->expression = e;
      if (cur() == Tok::Lt || cur() == Tok::Shl) h->type_arguments = parse_type_arguments();
      h->span = span_from(hs);
      scratch_.push_back(h);
    } while (eat(Tok::Comma));
    d->extends = finish_list<TSInterfaceHeritage>(m);
  }
  std::uint32_t bs = start();
  Node* body = parse_type_literal_or_mapped();
  (void)bs;
  // The body is stored only when it parsed as a TSTypeLiteral.
  if (is<TSTypeLiteral>(body)) d->body = as<TSTypeLiteral>(body)->members;
  d->span = span_from(s);
  return d;
}

Node* Parser::parse_type_alias(std::uint32_t s, bool declare) {
  next();  // type
  auto* d = make<TSTypeAliasDeclaration>(Span{s, s});
  d->declare = declare;
  d->id = parse_binding_identifier();
  d->type_parameters = parse_type_parameters_opt();
  expect(Tok::Eq);
  d->type = parse_type();
  semicolon();
  d->span = span_from(s);
  return d;
}

// The current token must be `enum`; the caller has consumed any `const`. A member name may be a
// string, a computed `[expr]` or an identifier name. A numeric name is fatal and ends the list. A
// trailing comma is accepted.
Node* Parser::parse_enum(std::uint32_t s, bool is_const, bool declare) {
  expect(Tok::Enum);
  auto* d = make<TSEnumDeclaration>(Span{s, s});
  d->is_const = is_const;
  d->declare = declare;
  d->id = parse_binding_identifier();
  expect(Tok::LBrace);
  std::size_t m = mark();
  while (cur() != Tok::RBrace && cur() != Tok::Eof) {
    std::uint32_t ms = start();
    auto* mem = make<TSEnumMember>(Span{ms, ms});
    if (cur() == Tok::String) {
      mem->id = parse_string_literal();
    } else if (cur() == Tok::LBracket) {
      next();
      mem->id = parse_assignment();
      expect(Tok::RBracket);
    } else if (cur() == Tok::Number) {
      fatal(diag::numeric_enum_member(Span{ms, tok().end}));
      break;
    } else {
      mem->id = parse_identifier_name();
    }
    if (eat(Tok::Eq)) mem->initializer = parse_assignment();
    mem->span = span_from(ms);
    scratch_.push_back(mem);
    if (!eat(Tok::Comma)) break;
  }
  expect(Tok::RBrace);
  d->members = finish_list<TSEnumMember>(m);
  d->span = span_from(s);
  return d;
}

// Parses a namespace body with isolated state: scope_depth_ is 0, module_ is on, exported_ is
// fresh, labels_ is empty, and return, break and continue are disallowed. After `}` all of these
// are restored, including saw_module_syntax_ and the whole of ctx_.
Node* Parser::parse_module_block() {
  std::uint32_t s = start();
  expect(Tok::LBrace);
  int saved_depth = scope_depth_;
  bool saved_module_syntax = saw_module_syntax_;
  bool saved_module = module_;
  auto saved_exports = std::move(exported_);
  exported_.clear();
  scope_depth_ = 0;
  module_ = true;
  // ctx_ is copied before its fields are cleared, so the outer loop counters come back afterwards.
  Context saved = ctx_;
  std::vector<LabelEntry> saved_labels;
  saved_labels.swap(labels_);
  ctx_.allow_return = false;
  ctx_.in_iteration = 0;
  ctx_.in_switch = 0;
  std::size_t m = mark();
  while (cur() != Tok::RBrace && cur() != Tok::Eof) scratch_.push_back(parse_statement_list_item());
  expect(Tok::RBrace);
  ctx_ = saved;
  labels_.swap(saved_labels);
  module_ = saved_module;
  scope_depth_ = saved_depth;
  saw_module_syntax_ = saved_module_syntax;
  exported_ = std::move(saved_exports);
  auto* b = make<TSModuleBlock>(span_from(s));
  b->body = finish_list(m);
  return b;
}

// With declare, ctx_.in_ambient is set for the body and restored on every return path.
Node* Parser::parse_module_declaration(std::uint32_t s, bool declare) {
  auto* d = make<TSModuleDeclaration>(Span{s, s});
  d->declare = declare;
  bool saved_ambient = ctx_.in_ambient;
  if (declare) ctx_.in_ambient = true;
  // The branch for `global` consumes the word itself, while the other branch consumes `namespace`
  // or `module` with next().
  if (at_contextual("global")) {
    d->kind_of = ModuleDeclarationKind::Global;
    auto* id = make<BindingIdentifier>(Span{start(), tok().end});
    id->name = "global";
    next();
    d->id = id;
  } else {
    bool is_module = at_contextual("module");
    next();  // namespace / module
    d->kind_of = is_module ? ModuleDeclarationKind::Module : ModuleDeclarationKind::Namespace;
    if (cur() == Tok::String) {
      d->id = parse_string_literal();
      // `module "x";` with no block is a declaration without a body.
      if (cur() != Tok::LBrace) {
        semicolon();
        ctx_.in_ambient = saved_ambient;
        d->span = span_from(s);
        return d;
      }
    } else {
      d->id = parse_binding_identifier();
      // `namespace A.B.C {}` becomes A, whose body is B, whose body is C, whose body is the block.
      // Only the outer node keeps declare.
      if (cur() == Tok::Dot) {
        // namespace A.B { } : the rest is a nested declaration
        next();
        std::uint32_t ns = start();
        auto* inner = make<TSModuleDeclaration>(Span{ns, ns});
        inner->kind_of = d->kind_of;
        inner->declare = false;
        TSModuleDeclaration* cur_decl = inner;
        cur_decl->id = parse_binding_identifier();
        while (eat(Tok::Dot)) {
          std::uint32_t is = start();
          auto* deeper = make<TSModuleDeclaration>(Span{is, is});
          deeper->kind_of = d->kind_of;
          deeper->id = parse_binding_identifier();
          cur_decl->body = deeper;
          cur_decl = deeper;
        }
        cur_decl->body = parse_module_block();
        // Spans of nested parts run to the end of the block.
        for (Node* n = inner; n && is<TSModuleDeclaration>(n); n = as<TSModuleDeclaration>(n)->body)
          n->span.end = prev_end_;
        d->body = inner;
        ctx_.in_ambient = saved_ambient;
        d->span = span_from(s);
        return d;
      }
    }
  }
  d->body = parse_module_block();
  ctx_.in_ambient = saved_ambient;
  d->span = span_from(s);
  return d;
}

// The caller has already parsed the name, and the current token must be `=`. The right side is
// `require("m")` when `(` follows `require` directly; otherwise it is an entity name.
Node* Parser::parse_import_equals(std::uint32_t s, BindingIdentifier* id, ImportExportKind kind,
                                  bool is_export) {
  expect(Tok::Eq);
  auto* d = make<TSImportEqualsDeclaration>(Span{s, s});
  d->id = id;
  d->import_kind = kind;
  d->is_export = is_export;
  if (at_contextual("require") && lx_.peek().kind == Tok::LParen) {
    std::uint32_t rs = start();
    next();
    next();
    auto* ext = make<TSExternalModuleReference>(Span{rs, rs});
    ext->expression = parse_string_literal();
    expect(Tok::RParen);
    ext->span = span_from(rs);
    d->module_reference = ext;
  } else {
    d->module_reference = parse_entity_name(false);
  }
  semicolon();
  d->span = span_from(s);
  return d;
}

// The word must be unescaped, with the next token on the same line. *handled is set only when
// tokens are consumed. Otherwise nullptr is returned and the word can be parsed as an identifier,
// so `type = 1` stays an expression.
Node* Parser::parse_ts_declaration(std::uint32_t s, bool declare, bool* handled) {
  *handled = false;
  if (cur() != Tok::Identifier || tok().escaped) return nullptr;
  std::string_view v = tok().value;
  Token t = lx_.peek();
  if (t.nl_before) return nullptr;
  // ctx_.in_ambient is set while the inner declaration is parsed. The result is then marked
  // declare and its span starts at `declare`.
  if (v == "declare") {
    bool ok = t.kind == Tok::Identifier || t.kind == Tok::Var || t.kind == Tok::Const ||
              t.kind == Tok::Function || t.kind == Tok::Class || t.kind == Tok::Enum ||
              t.kind == Tok::Import || t.kind == Tok::Export;
    if (!ok) return nullptr;
    *handled = true;
    next();
    bool saved_ambient = ctx_.in_ambient;
    ctx_.in_ambient = true;
    Node* d = nullptr;
    std::uint32_t ds = s;
    switch (cur()) {
      case Tok::Var:
        next();
        d = parse_variable_declaration(ds, VariableKind::Var, false, true);
        break;
      case Tok::Const:
        next();
        if (cur() == Tok::Enum) {
          d = parse_enum(ds, true, true);
        } else {
          d = parse_variable_declaration(ds, VariableKind::Const, false, true);
        }
        break;
      case Tok::Function:
        d = parse_function(ds, false, FunctionType::Declaration, true, true);
        break;
      case Tok::Class:
        d = parse_class(ds, ClassType::Declaration, {}, true, false);
        break;
      case Tok::Enum:
        d = parse_enum(ds, false, true);
        break;
      default:
        if (at_contextual("let")) {
          next();
          d = parse_variable_declaration(ds, VariableKind::Let, false, true);
        } else if (at_contextual("abstract") && lx_.peek().kind == Tok::Class) {
          next();
          d = parse_class(ds, ClassType::Declaration, {}, true, true);
        } else if (at_contextual("async") && lx_.peek().kind == Tok::Function) {
          d = parse_function(ds, true, FunctionType::Declaration, true, true);
        } else if (at_contextual("global")) {
          d = parse_module_declaration(ds, true);
        } else {
          // Forms such as `declare interface` or `declare namespace` are handled by recursing with
          // declare set. If nothing matches, the token is unexpected and an empty statement is
          // returned.
          bool inner = false;
          d = parse_ts_declaration(ds, true, &inner);
          if (!inner) {
            unexpected();
            d = make<EmptyStatement>(span_from(s));
          }
        }
        break;
    }
    ctx_.in_ambient = saved_ambient;
    if (d) {
      if (is<VariableDeclaration>(d)) as<VariableDeclaration>(d)->declare = true;
      else if (is<Function>(d)) as<Function>(d)->declare = true;
      else if (is<Class>(d)) as<Class>(d)->declare = true;
      else if (is<TSEnumDeclaration>(d)) as<TSEnumDeclaration>(d)->declare = true;
      else if (is<TSInterfaceDeclaration>(d)) as<TSInterfaceDeclaration>(d)->declare = true;
      else if (is<TSTypeAliasDeclaration>(d)) as<TSTypeAliasDeclaration>(d)->declare = true;
      else if (is<TSModuleDeclaration>(d)) as<TSModuleDeclaration>(d)->declare = true;
      d->span.start = s;
    }
    return d;
  }
  if (v == "abstract" && t.kind == Tok::Class) {
    *handled = true;
    next();
    return parse_class(s, ClassType::Declaration, {}, declare, true);
  }
  if (v == "interface" && t.kind == Tok::Identifier) {
    *handled = true;
    return parse_interface(s, declare);
  }
  if (v == "type" && t.kind == Tok::Identifier) {
    *handled = true;
    return parse_type_alias(s, declare);
  }
  if ((v == "namespace" && t.kind == Tok::Identifier) ||
      (v == "module" && (t.kind == Tok::Identifier || t.kind == Tok::String))) {
    *handled = true;
    return parse_module_declaration(s, declare);
  }
  // `global {}` is a declaration only after `declare` or inside an ambient context.
  if (v == "global" && t.kind == Tok::LBrace && (declare || ctx_.in_ambient)) {
    *handled = true;
    return parse_module_declaration(s, declare);
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Expressions

Node* Parser::try_parse_generic_arrow(std::uint32_t s, bool is_async) {
  // Failed start positions are remembered, so the same `<` is never tried twice.
  if (not_arrow_.count(s)) return nullptr;
  Snapshot snap = snapshot();
  ++speculating_;
  Context saved = ctx_;
  if (is_async) {
    next();
    ctx_.is_async = true;
  }
  std::uint32_t lt = start();
  TSTypeParameterDeclaration* tps = parse_type_parameters_opt();
  bool ok = !speculation_failed(snap) && tps;
  if (ok && jsx_) {
    // In .tsx, `<T>(x) => x` is an element: a generic arrow needs `<T,>` or `<T extends U>`.
    bool trailing_comma = false;
    // Walks back from the character before `>` over whitespace, at most as far as `<`. For `<T ,>`
    // it finds the comma.
    std::uint32_t p = prev_end_ - 1;  // at '>'
    while (p > lt) {
      --p;
      char c = src_[p];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      trailing_comma = c == ',';
      break;
    }
    // With no trailing comma, the arrow needs two or more parameters or a constraint, as in `<T
    // extends U>(x) => x`.
    ok = trailing_comma || tps->params.size > 1 || tps->params[0]->constraint;
  }
  NodeList<FormalParameter*> params;
  Node* this_type = nullptr;
  bool simple = true;
  Node* return_type = nullptr;
  if (ok && cur() == Tok::LParen) {
    ctx_.is_generator = false;
    params = parse_formal_parameters(&this_type, &simple);
    if (cur() == Tok::Colon) return_type = parse_return_type_opt(true);
    // `=>` must follow the parameters or return type on the same line.
    ok = !speculation_failed(snap) && cur() == Tok::Arrow && !tok().nl_before;
  } else {
    ok = false;
  }
  ctx_ = saved;
  --speculating_;
  if (!ok) {
    rewind(snap);
    not_arrow_.insert(s);
    return nullptr;
  }
  next();  // =>
  auto* arrow = make<ArrowFunctionExpression>(Span{s, s});
  arrow->type_parameters = tps;
  arrow->params = params;
  arrow->return_type = return_type;
  return parse_arrow_body(arrow, s, is_async, simple);
}

Node* Parser::parse_type_assertion(std::uint32_t s) {
  next();  // <
  auto* ta = make<TSTypeAssertion>(Span{s, s});
  // `const` is a keyword token that parse_type would not accept, so it is built as a reference
  // named const.
  if (cur() == Tok::Const) {
    auto* ref = make<TSTypeReference>(Span{start(), tok().end});
    auto* name = make<IdentifierReference>(Span{start(), tok().end});
    name->name = "const";
    ref->type_name = name;
    next();
    ta->type = ref;
  } else {
    ta->type = parse_type();
  }
  expect(Tok::Gt);
  // The operand is a unary expression, so `<T>a + b` asserts only `a`.
  ta->expression = parse_unary();
  ta->span = span_from(s);
  return ta;
}

}  // namespace zoruze::js
