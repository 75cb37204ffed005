// Functions (declarations, expressions, methods), parameters, classes and decorators.
#include "parser_impl.h"

namespace zoruze::js {

// Parses a function declaration or expression that starts at s. With is_async, the async word is
// still the current token and is skipped here. When TypeScript or a declare context allows it and
// no body follows, a declaration becomes a TSDeclareFunction.
Function* Parser::parse_function(std::uint32_t s, bool is_async, FunctionType type,
                                 bool id_required, bool declare) {
  auto* f = make<Function>(Span{s, s});
  f->type = type;
  f->declare = declare;
  if (is_async) next();
  expect(Tok::Function);
  bool gen = eat(Tok::Star);
  f->async = is_async;
  f->generator = gen;
  if (cur() == Tok::Identifier) {
    // A function expression's name is bound inside the function itself. The name is therefore
    // checked under that function's own async and generator flags, and the enclosing context is
    // restored right after.
    if (type == FunctionType::Expression) {
      Context saved = ctx_;
      ctx_.is_async = is_async;
      ctx_.is_generator = gen;
      ctx_.in_function = true;
      f->id = parse_binding_identifier();
      ctx_ = saved;
    } else {
      f->id = parse_binding_identifier();
    }
  } else if (id_required) {
    if (is_keyword(cur())) fatal(diag::reserved_word(Span{tok().start, tok().end}, token_text(cur())));
    else unexpected();
    return f;
  }
  // TypeScript overloads and declarations may end with ';' instead of a body, but function
  // expressions never may.
  bool allow_no_body = ts_ && type != FunctionType::Expression;
  parse_function_params_and_body(f, is_async, gen, false, false, false, allow_no_body || declare);
  if (!f->body && type != FunctionType::Expression) f->type = FunctionType::TSDeclareFunction;
  f->span = span_from(s);
  return f;
}

// Gives the function a fresh context: labels, no_in_, the arrow return-type flag, and loop and
// switch nesting are all reset. All of it is restored at the end, so nothing inside leaks out.
// Parameter errors are checked after the body, because a 'use strict' directive there applies to
// the parameters too.
void Parser::parse_function_params_and_body(Function* f, bool is_async, bool is_generator,
                                            bool is_method, bool is_constructor, bool derived,
                                            bool allow_no_body) {
  // DepthScope limits nesting; when the limit is reached, nothing is parsed and the function is
  // left without params or body.
  DepthScope depth(*this);
  if (!depth.ok) return;
  Context saved = ctx_;
  std::vector<LabelEntry> saved_labels;
  // Labels of the enclosing code are not visible inside the function, so an empty list is swapped
  // in and the old one swapped back at the end.
  saved_labels.swap(labels_);
  bool saved_no_in = no_in_;
  bool saved_rt = no_arrow_return_type_;
  no_in_ = false;
  no_arrow_return_type_ = false;
  ctx_.in_function = true;
  ctx_.is_async = is_async;
  ctx_.is_generator = is_generator;
  ctx_.allow_return = true;
  ctx_.allow_new_target = true;
  // super.x is allowed in every method, but super() only in a constructor of a class that has an
  // extends clause.
  ctx_.allow_super_prop = is_method;
  ctx_.allow_super_call = is_constructor && derived;
  ctx_.in_class_field = false;
  ctx_.in_static_block = false;
  ctx_.top_level = false;
  ctx_.in_iteration = 0;
  ctx_.in_switch = 0;
  ++scope_depth_;
  if (ts_ && cur() == Tok::Lt) f->type_parameters = parse_type_parameters_opt();
  // in_params is set only while the parameter list is parsed, so the yield and await checks can
  // tell parameters apart from the body.
  ctx_.in_params = true;
  bool simple = true;
  f->params = parse_formal_parameters(&f->this_type, &simple);
  ctx_.in_params = false;
  if (ts_ && cur() == Tok::Colon) f->return_type = parse_return_type_opt(false);
  bool became_strict = false;
  Span use_strict{};
  if (cur() == Tok::LBrace) {
    if (ctx_.in_ambient && !is_method && f->type != FunctionType::Expression && dts_) {
      // bodies are not allowed in declaration files, but parse them anyway
    }
    f->body = parse_function_body(&became_strict, &use_strict);
  } else if (allow_no_body) {
    semicolon();
  } else {
    expect(Tok::LBrace);
  }
  // Duplicate parameter names are allowed only in sloppy, non-method functions with a simple list;
  // for example, function f(a, a) {} passes, but function f(a, a = 1) {} does not.
  bool allow_dups = !ctx_.strict && simple && !is_method;
  // A use_strict span is passed only when the body's directive made the function strict and its
  // parameter list is not simple; check_params reports that combination.
  check_params(f->params, became_strict, allow_dups, became_strict && !simple ? use_strict : Span{});
  // Once the body turns out to be strict, the function's own name is checked again for eval,
  // arguments and strict-reserved words.
  if (became_strict && f->id) {
    std::string_view n = f->id->name;
    if (n == "eval" || n == "arguments") early(diag::eval_arguments_binding(f->id->span, n));
    else if (is_strict_reserved(n)) early(diag::strict_reserved_word(f->id->span, n));
  }
  --scope_depth_;
  ctx_ = saved;
  labels_.swap(saved_labels);
  no_in_ = saved_no_in;
  no_arrow_return_type_ = saved_rt;
}

// Parses a braced body together with its directive prologue. became_strict tells the caller that a
// 'use strict' directive was found, and use_strict carries the directive's span.
BlockStatement* Parser::parse_function_body(bool* became_strict, Span* use_strict) {
  std::uint32_t s = start();
  expect(Tok::LBrace);
  NodeList<Node*> body;
  bool was_strict = ctx_.strict;
  bool strict_set = false;
  parse_directives_and_body(true, &body, &strict_set, use_strict);
  *became_strict = strict_set && !was_strict;
  if (strict_set && was_strict) *use_strict = *use_strict;  // still non-simple check
  if (strict_set) *became_strict = true;
  expect(Tok::RBrace);
  auto* b = make<BlockStatement>(span_from(s));
  b->body = body;
  return b;
}

// Parameters are collected on scratch_ from mark m and turned into one list by finish_list. A
// TypeScript this parameter goes to this_type instead of into the list, and gets a TSThisType when
// it has no annotation.
NodeList<FormalParameter*> Parser::parse_formal_parameters(Node** this_type, bool* simple) {
  expect(Tok::LParen);
  std::size_t m = mark();
  while (cur() != Tok::RParen && cur() != Tok::Eof) {
    if (ts_ && cur() == Tok::This) {
      std::uint32_t ts = start();
      next();
      Node* type = parse_type_annotation_opt();
      if (!type) type = make<TSThisType>(span_from(ts));
      if (this_type) *this_type = type;
      if (!eat(Tok::Comma)) break;
      continue;
    }
    FormalParameter* p = parse_formal_parameter(simple);
    scratch_.push_back(p);
    // A rest parameter must come last: a comma after it, or any token other than ')', is fatal,
    // and the loop stops in either case.
    if (is<RestElement>(p->pattern)) {
      if (cur() == Tok::Comma) {
        fatal(diag::rest_trailing_comma(Span{tok().start, tok().end}));
      } else if (cur() != Tok::RParen) {
        fatal(diag::invalid_rest(p->span));
      }
      break;
    }
    if (!eat(Tok::Comma)) break;
  }
  expect(Tok::RParen);
  return finish_list<FormalParameter>(m);
}

// Clears simple for decorators, rest elements, destructuring patterns and defaults. In TypeScript,
// accessibility, readonly and override words that come before the pattern are read as modifiers.
FormalParameter* Parser::parse_formal_parameter(bool* simple) {
  std::uint32_t s = start();
  auto* p = make<FormalParameter>(Span{s, s});
  if (cur() == Tok::At) {
    p->decorators = parse_decorators();
    *simple = false;
  }
  if (ts_) {
    for (;;) {
      if (cur() != Tok::Identifier || tok().escaped) break;
      std::string_view v = tok().value;
      bool is_mod = v == "public" || v == "private" || v == "protected" || v == "readonly" ||
                    v == "override";
      if (!is_mod) break;
      // A modifier word counts as a modifier only when a name, a pattern, this or a keyword other
      // than in follows it; in (public) or (readonly = 1), the word is the parameter's own name.
      Token t = lx_.peek();
      if (!(t.kind == Tok::Identifier || t.kind == Tok::LBrace || t.kind == Tok::LBracket ||
            t.kind == Tok::This || (is_keyword(t.kind) && t.kind != Tok::In)))
        break;
      if (t.nl_before && false) break;
      if (v == "public") p->accessibility = Accessibility::Public;
      else if (v == "private") p->accessibility = Accessibility::Private;
      else if (v == "protected") p->accessibility = Accessibility::Protected;
      else if (v == "readonly") p->readonly = true;
      else p->override = true;
      next();
    }
  }
  if (cur() == Tok::Ellipsis) {
    *simple = false;
    std::uint32_t rs = start();
    next();
    auto* rest = make<RestElement>(Span{rs, rs});
    rest->argument = parse_binding_target();
    if (ts_ && cur() == Tok::Question) {
      next();
    }
    if (ts_ && cur() == Tok::Colon) rest->type_annotation = parse_type_annotation_opt();
    if (cur() == Tok::Eq) {
      fatal(diag::rest_initializer(Span{tok().start, tok().end}));
    }
    rest->span = span_from(rs);
    p->pattern = rest;
    p->span = span_from(s);
    return p;
  }
  Node* target = parse_binding_target();
  if (!is<BindingIdentifier>(target)) *simple = false;
  // Type syntax in JavaScript is fatal, except while speculating_ is set.
  if (!ts_ && (cur() == Tok::Colon || cur() == Tok::Question) && !speculating_) {
    fatal(diag::type_syntax_in_javascript(Span{tok().start, tok().end}));
  }
  // The optional mark and the type annotation are stored on a BindingIdentifier, ObjectPattern or
  // ArrayPattern target; any other target does not keep them.
  if (ts_ && cur() == Tok::Question) {
    next();
    if (is<BindingIdentifier>(target)) as<BindingIdentifier>(target)->optional = true;
    else if (is<ObjectPattern>(target)) as<ObjectPattern>(target)->optional = true;
    else if (is<ArrayPattern>(target)) as<ArrayPattern>(target)->optional = true;
  }
  if (ts_ && cur() == Tok::Colon) {
    Node* type = parse_type_annotation_opt();
    if (is<BindingIdentifier>(target)) as<BindingIdentifier>(target)->type_annotation = type;
    else if (is<ObjectPattern>(target)) as<ObjectPattern>(target)->type_annotation = type;
    else if (is<ArrayPattern>(target)) as<ArrayPattern>(target)->type_annotation = type;
  }
  // A default value wraps the target in an AssignmentPattern whose span starts where the target
  // starts.
  if (cur() == Tok::Eq) {
    *simple = false;
    next();
    auto* ap = make<AssignmentPattern>(Span{s, s});
    ap->left = target;
    ap->right = parse_assignment();
    ap->span = span_from(target->span.start);
    target = ap;
  }
  p->pattern = target;
  p->span = span_from(s);
  return p;
}

// Reports a non-simple 'use strict' first. Then every bound name, including names inside patterns,
// is collected into the reused param_names_ vector. Under retro_strict, eval, arguments and
// strict-reserved names are reported, and duplicate checks run even when allow_dups is set.
void Parser::check_params(NodeList<FormalParameter*> params, bool retro_strict, bool allow_dups,
                          Span use_strict) {
  if (use_strict.end != 0) early(diag::use_strict_non_simple(use_strict));
  if (params.empty()) return;
  std::vector<std::pair<std::string_view, Span>>& names = param_names_;
  names.clear();
  for (FormalParameter* p : params) collect_bound_names(p, names);
  if (retro_strict) {
    for (auto& [n, sp] : names) {
      if (n == "eval" || n == "arguments") early(diag::eval_arguments_binding(sp, n));
      else if (is_strict_reserved(n)) early(diag::strict_reserved_word(sp, n));
    }
  }
  if (allow_dups && !retro_strict) return;
  // Each name is compared with all the names before it and reported at the later occurrence, once
  // per occurrence; for example, (a, b, a) is reported at the third name.
  for (std::size_t i = 1; i < names.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (names[i].first == names[j].first) {
        early(diag::duplicate_parameter(names[i].second, names[i].first));
        break;
      }
}

// ---------------------------------------------------------------------------------------------
// Decorators

Decorator* Parser::parse_decorator() {
  // Parses '@' followed by either a parenthesized expression, or a name with dotted members or
  // private names, optional TypeScript type arguments and one call; for example, @a.b.#c<T>(x).
  std::uint32_t s = start();
  next();  // @
  auto* d = make<Decorator>(Span{s, s});
  // in_decorator_ stays set while the decorator's expression is parsed, and is restored afterwards
  // so nested decorators work.
  bool saved = in_decorator_;
  in_decorator_ = true;
  Node* e;
  if (cur() == Tok::LParen) {
    e = parse_paren_expression();
  } else {
    std::uint32_t es = start();
    e = parse_identifier_reference();
    for (;;) {
      if (cur() == Tok::Dot) {
        next();
        if (cur() == Tok::PrivateName) {
          auto* id = make<PrivateIdentifier>(Span{start(), tok().end});
          id->name = tok().value;
          // A private name used in a decorator is recorded on the innermost class, so
          // end_class_scope can check that it is declared.
          if (!classes_.empty()) classes_.back().used.push_back(id);
          next();
          auto* m = make<PrivateFieldExpression>(span_from(es));
          m->object = e;
          m->field = id;
          e = m;
          continue;
        }
        IdentifierName* name = parse_identifier_name();
        auto* m = make<StaticMemberExpression>(span_from(es));
        m->object = e;
        m->property = name;
        e = m;
        continue;
      }
      break;
    }
    TSTypeParameterInstantiation* targs = nullptr;
    if (ts_ && cur() == Tok::Lt) targs = try_parse_type_arguments_in_expression();
    if (cur() == Tok::LParen) {
      NodeList<Node*> args = parse_arguments();
      auto* c = make<CallExpression>(span_from(es));
      c->callee = e;
      c->type_arguments = targs;
      c->arguments = args;
      e = c;
    }
  }
  in_decorator_ = saved;
  d->expression = e;
  d->span = span_from(s);
  return d;
}

NodeList<Decorator*> Parser::parse_decorators() {
  std::size_t m = mark();
  while (cur() == Tok::At) scratch_.push_back(parse_decorator());
  return finish_list<Decorator>(m);
}

// ---------------------------------------------------------------------------------------------
// Classes

void Parser::declare_private(std::string_view name, int what, Span at) {
  // The low two bits of what give the member kind (1 getter, 2 setter, 3 anything else), and bit 4
  // marks static. A getter and setter with the same static bit may share a name once: get #x (1)
  // and then set #x (2) turn the entry into 3, so any third #x is a duplicate. Outside any class,
  // nothing is recorded.
  if (classes_.empty()) return;
  if (name == "constructor") {
    early(diag::private_constructor(at));
    return;
  }
  auto& declared = classes_.back().declared;
  for (auto& [n, w] : declared) {
    if (n != name) continue;
    int a = w & 3, b = what & 3;
    bool same_static = (w & 4) == (what & 4);
    if (same_static && ((a == 1 && b == 2) || (a == 2 && b == 1))) {
      w = 3 | (w & 4);  // the pair is complete
      return;
    }
    early(diag::duplicate_private_name(at, name));
    return;
  }
  declared.emplace_back(name, what);
}

// Pops the innermost class. Each private name it used but did not declare is passed to the
// enclosing class, which may declare it. It is reported only when no enclosing class is left.
void Parser::end_class_scope() {
  ClassScope scope = std::move(classes_.back());
  classes_.pop_back();
  for (PrivateIdentifier* id : scope.used) {
    bool found = false;
    for (auto& [n, w] : scope.declared)
      if (n == id->name) found = true;
    if (found) continue;
    if (!classes_.empty()) classes_.back().used.push_back(id);
    else early(diag::undeclared_private_name(id->span, id->name));
  }
}

// Class code is always strict, so ctx_.strict is set for the whole class and restored at the end.
// The private-name scope is opened after '{' and closed after '}'.
Class* Parser::parse_class(std::uint32_t s, ClassType type, NodeList<Decorator*> decorators,
                           bool declare, bool abstract) {
  auto* c = make<Class>(Span{s, s});
  c->type = type;
  c->decorators = decorators;
  c->declare = declare;
  c->abstract = abstract;
  expect(Tok::Class);
  bool saved_strict = ctx_.strict;
  ctx_.strict = true;
  // In TypeScript, a class written as class implements ... has no name, so the contextual word is
  // not taken as its id.
  if (cur() == Tok::Identifier && !(ts_ && at_contextual("implements"))) {
    c->id = parse_binding_identifier();
  } else if (type == ClassType::Declaration && !in_decorator_) {
    // A declaration needs a name, except after `export default` (the caller then passes
    // ClassType::Declaration with a nameless class, which is accepted here).
  }
  if (ts_ && cur() == Tok::Lt) c->type_parameters = parse_type_parameters_opt();
  if (eat(Tok::Extends)) {
    std::uint32_t hs = start();
    Node* sup;
    if (cur() == Tok::New || cur() == Tok::Super || cur() == Tok::Import) {
      sup = parse_lhs();
    } else {
      sup = parse_call_tail(parse_primary(), hs, false, false);
    }
    // Type arguments parsed as part of the heritage expression, as in extends Base<T>, are split
    // off into super_type_arguments, and the plain expression is kept as the superclass.
    if (is<TSInstantiationExpression>(sup)) {
      c->super_type_arguments = as<TSInstantiationExpression>(sup)->type_arguments;
      sup = as<TSInstantiationExpression>(sup)->expression;
    }
    c->super_class = sup;
    // Shl is accepted as well, since a type argument list can open with two '<' characters that
    // the lexer joined into one token.
    if (ts_ && (cur() == Tok::Lt || cur() == Tok::Shl)) c->super_type_arguments = parse_type_arguments();
  }
  if (ts_ && at_contextual("implements")) {
    next();
    std::size_t m = mark();
    do {
      std::uint32_t is = start();
      auto* impl = make<TSClassImplements>(Span{is, is});
      impl->expression = parse_entity_name(false);
      if (cur() == Tok::Lt || cur() == Tok::Shl) impl->type_arguments = parse_type_arguments();
      impl->span = span_from(is);
      scratch_.push_back(impl);
    } while (eat(Tok::Comma));
    c->implements = finish_list<TSClassImplements>(m);
  }
  expect(Tok::LBrace);
  classes_.emplace_back();
  std::size_t m = mark();
  Span ctor{0, 0};
  bool saved_ambient = ctx_.in_ambient;
  if (declare) ctx_.in_ambient = true;
  // Stray semicolons between members are skipped. A null member, returned after an error or for an
  // unfinished modifier list, is not added.
  while (cur() != Tok::RBrace && cur() != Tok::Eof) {
    if (eat(Tok::Semicolon)) continue;
    // Whether a superclass is present decides if the constructor may call super(). ctor is shared
    // across members so a second constructor can be found.
    Node* member = parse_class_member(c->super_class != nullptr, &ctor);
    if (member) scratch_.push_back(member);
  }
  ctx_.in_ambient = saved_ambient;
  c->body = finish_list(m);
  expect(Tok::RBrace);
  end_class_scope();
  ctx_.strict = saved_strict;
  c->span = span_from(s);
  return c;
}

namespace {

// True for a non-computed key that is an identifier or a string with this name; both constructor
// and 'constructor' match.
bool key_is(const Node* key, std::string_view name) {
  if (is<IdentifierName>(key)) return as<IdentifierName>(key)->name == name;
  if (is<StringLiteral>(key)) return as<StringLiteral>(key)->value == name;
  return false;
}

}  // namespace

// Reads the modifiers, then parses one member: a static block, an index signature, a method
// (including constructor, get and set), or a field. It returns null when the depth limit is
// reached or when get, set, async or * is not followed by a method. ctor_span holds the key span
// of the first constructor that has a body.
Node* Parser::parse_class_member(bool derived, Span* ctor_span) {
  DepthScope depth(*this);
  std::uint32_t s = start();
  if (!depth.ok) return nullptr;
  NodeList<Decorator*> decorators;
  if (cur() == Tok::At) decorators = parse_decorators();
  bool is_static = false, is_async = false, is_gen = false, is_abstract = false,
       is_override = false, is_readonly = false, is_declare = false, is_accessor = false;
  Accessibility access = Accessibility::None;
  MethodKind mk = MethodKind::Method;
  bool is_getset = false;
  // A modifier word counts only when no '(', '=', ';', '}', ':', '?', '!', '<' or Eof follows it;
  // in static() {} or get = 1, the word is the member's key.
  for (;;) {
    if (cur() != Tok::Identifier || tok().escaped) break;
    std::string_view v = tok().value;
    bool js_mod = v == "static" || v == "async" || v == "get" || v == "set" || v == "accessor";
    bool ts_mod = ts_ && (v == "public" || v == "private" || v == "protected" || v == "abstract" ||
                          v == "override" || v == "readonly" || v == "declare");
    if (!js_mod && !ts_mod) break;
    Token t = lx_.peek();
    bool name_follows = t.kind == Tok::LParen || t.kind == Tok::Eq || t.kind == Tok::Semicolon ||
                        t.kind == Tok::RBrace || t.kind == Tok::Colon || t.kind == Tok::Question ||
                        t.kind == Tok::Bang || t.kind == Tok::Lt || t.kind == Tok::Eof;
    if (name_follows) break;
    // static followed by '{' is a static block. Its statements are parsed in a function-like
    // context where return is not allowed, in_static_block is set for await, and the enclosing
    // labels are hidden.
    if (v == "static" && t.kind == Tok::LBrace) {
      // static { ... }
      next();
      std::uint32_t bs = start();
      next();
      Context saved = ctx_;
      std::vector<LabelEntry> saved_labels;
      saved_labels.swap(labels_);
      ctx_.in_function = true;
      ctx_.is_async = false;
      ctx_.is_generator = false;
      ctx_.allow_return = false;
      ctx_.allow_super_prop = true;
      ctx_.allow_super_call = false;
      ctx_.allow_new_target = true;
      ctx_.in_static_block = true;
      ctx_.in_class_field = true;
      ctx_.in_iteration = 0;
      ctx_.in_switch = 0;
      std::size_t m = mark();
      ++scope_depth_;
      while (cur() != Tok::RBrace && cur() != Tok::Eof) scratch_.push_back(parse_statement_list_item());
      --scope_depth_;
      expect(Tok::RBrace);
      ctx_ = saved;
      labels_.swap(saved_labels);
      auto* sb = make<StaticBlock>(span_from(s));
      sb->body = finish_list(m);
      (void)bs;
      return sb;
    }
    // async or accessor followed by a line break names a field, and so does a TypeScript modifier;
    // static continues across the line break.
    if ((v == "async" || v == "accessor") && t.nl_before) break;
    if (t.nl_before && ts_mod && v != "static") {
      // TypeScript modifiers followed by a line break name a property.
      break;
    }
    // get or set ends the modifier list, because the key comes next. A * after get or set leaves
    // the word to be parsed as the key.
    if (v == "get" || v == "set") {
      if (t.kind == Tok::Star) break;
      mk = v == "get" ? MethodKind::Get : MethodKind::Set;
      is_getset = true;
      next();
      break;  // the key follows
    }
    if (v == "static") {
      if (is_static) unexpected();
      is_static = true;
    } else if (v == "async") {
      // async also ends the modifiers; an optional * and then the key follow.
      is_async = true;
      next();
      break;
    } else if (v == "accessor") {
      is_accessor = true;
    } else if (v == "public") access = Accessibility::Public;
    else if (v == "private") access = Accessibility::Private;
    else if (v == "protected") access = Accessibility::Protected;
    else if (v == "abstract") is_abstract = true;
    else if (v == "override") is_override = true;
    else if (v == "readonly") is_readonly = true;
    else if (v == "declare") is_declare = true;
    next();
  }
  // A * after get or set is an error; otherwise it makes the method a generator.
  if (cur() == Tok::Star) {
    if (is_getset) unexpected();
    is_gen = true;
    next();
  }
  // Index signature: [key: T]: U
  if (ts_ && cur() == Tok::LBracket) {
    // Tried only in TypeScript at '['. When the try returns null, the bracket is parsed as a
    // computed key.
    if (TSIndexSignature* sig = try_parse_index_signature(s)) {
      sig->is_static = is_static;
      sig->readonly = is_readonly;
      return sig;
    }
  }
  bool computed = false;
  std::uint32_t ks = start();
  Node* key = parse_property_key(&computed);
  bool is_private = is<PrivateIdentifier>(key);
  bool optional = false, definite = false;
  if (ts_ && cur() == Tok::Question) {
    optional = true;
    next();
  }
  if (ts_ && cur() == Tok::Bang) {
    definite = true;
    next();
  }
  if (cur() == Tok::LParen || cur() == Tok::Lt) {
    // Only a non-static, non-computed, non-private key named constructor makes a constructor;
    // static constructor() is an ordinary method.
    bool is_ctor = !is_static && !computed && !is_private && key_is(key, "constructor");
    if (is_ctor) {
      mk = is_getset ? mk : MethodKind::Constructor;
      if (is_getset || is_async || is_gen) early(diag::constructor_special(key->span));
    }
    if (is_private) {
      // A private method counts as both getter and setter (3), so any other member with the same
      // name is a duplicate.
      int what = mk == MethodKind::Get ? 1 : mk == MethodKind::Set ? 2 : 3;
      declare_private(as<PrivateIdentifier>(key)->name, what | (is_static ? 4 : 0), key->span);
    }
    if (is_static && !computed && key_is(key, "prototype")) early(diag::static_prototype(key->span));
    auto* f = make<Function>(Span{start(), start()});
    f->type = FunctionType::Expression;
    std::uint32_t fs = start();
    // Passing ts_ as allow_no_body lets TypeScript methods be overload signatures without a body.
    parse_function_params_and_body(f, is_async, is_gen, true, mk == MethodKind::Constructor,
                                   derived, ts_);
    f->async = is_async;
    f->generator = is_gen;
    f->span = span_from(fs);
    // Only constructors with a body count, so TypeScript overloads followed by a single
    // implementation pass. A second implementation is reported together with the first one's key
    // span.
    if (mk == MethodKind::Constructor && f->body) {
      if (ctor_span->end != 0) early(diag::duplicate_constructor(key->span, *ctor_span));
      *ctor_span = key->span;
    }
    // A getter takes no parameters, and a setter takes exactly one that is not a rest element.
    if (mk == MethodKind::Get && !f->params.empty()) early(diag::getter_parameters(f->span));
    if (mk == MethodKind::Set && (f->params.size != 1 || is<RestElement>(f->params[0]->pattern)))
      early(diag::setter_parameters(f->span));
    auto* md = make<MethodDefinition>(span_from(s));
    md->kind_of = mk;
    md->decorators = decorators;
    md->key = key;
    md->value = f;
    md->computed = computed;
    md->is_static = is_static;
    md->override = is_override;
    md->optional = optional;
    md->abstract = is_abstract;
    md->accessibility = access;
    return md;
  }
  // A get, set, async or generator prefix requires a method, so '(' is demanded here and no member
  // is returned.
  if (is_getset || is_async || is_gen) {
    expect(Tok::LParen);
    return nullptr;
  }
  (void)ks;
  if (!computed && !is_private && key_is(key, "constructor"))
    early(diag::class_field_constructor(key->span));
  if (is_static && !computed && key_is(key, "prototype")) early(diag::static_prototype(key->span));
  if (is_private) declare_private(as<PrivateIdentifier>(key)->name, 3 | (is_static ? 4 : 0), key->span);
  auto* pd = make<PropertyDefinition>(Span{s, s});
  pd->decorators = decorators;
  pd->key = key;
  pd->computed = computed;
  pd->is_static = is_static;
  pd->declare = is_declare;
  pd->override = is_override;
  pd->optional = optional;
  pd->definite = definite;
  pd->readonly = is_readonly;
  pd->abstract = is_abstract;
  pd->accessor = is_accessor;
  pd->accessibility = access;
  if (ts_ && cur() == Tok::Colon) pd->type_annotation = parse_type_annotation_opt();
  // A field initializer is parsed in a function-like context: in_class_field bars arguments,
  // enclosing labels are hidden, and in is allowed again. Pending cover errors are flushed before
  // the context is restored, so they are checked under the field's own rules.
  if (eat(Tok::Eq)) {
    Context saved = ctx_;
    std::vector<LabelEntry> saved_labels;
    saved_labels.swap(labels_);
    ctx_.in_function = true;
    ctx_.is_async = false;
    ctx_.is_generator = false;
    ctx_.allow_super_prop = true;
    ctx_.allow_super_call = false;
    ctx_.allow_new_target = true;
    ctx_.in_class_field = true;
    ctx_.in_static_block = false;
    bool saved_no_in = no_in_;
    no_in_ = false;
    pd->value = parse_assignment();
    flush_cover_errors(0);
    no_in_ = saved_no_in;
    ctx_ = saved;
    labels_.swap(saved_labels);
  }
  // A field ends with ';', or through automatic semicolon insertion before '}', at end of file or
  // after a line break.
  semicolon();
  pd->span = span_from(s);
  return pd;
}

}  // namespace zoruze::js
