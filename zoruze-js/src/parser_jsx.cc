// JSX: elements, fragments, names, attributes and children.
#include "parser_impl.h"

namespace zoruze::js {

// Rebuilds the source-like text of a tag name by recursion: namespaced names join with ':' and
// member expressions with '.', so <a.b.c> gives "a.b.c". Null or any other node kind gives an
// empty string.
std::string jsx_name_text(const Node* n) {
  if (!n) return "";
  switch (n->kind) {
    case NodeKind::JSXIdentifier:
      return std::string(as<JSXIdentifier>(n)->name);
    case NodeKind::JSXNamespacedName:
      return jsx_name_text(as<JSXNamespacedName>(n)->ns) + ":" +
             jsx_name_text(as<JSXNamespacedName>(n)->name);
    case NodeKind::JSXMemberExpression:
      return jsx_name_text(as<JSXMemberExpression>(n)->object) + "." +
             jsx_name_text(as<JSXMemberExpression>(n)->property);
    default:
      return "";
  }
}

// Names are compared by rebuilt text, so an opening and a closing `a:b` match although they are
// distinct nodes. Two nodes of unhandled kinds both give "" and so compare equal.
bool same_jsx_name(const Node* a, const Node* b) { return jsx_name_text(a) == jsx_name_text(b); }

// The span is taken from the current token before advancing. Keywords are accepted as names (as in
// <class>) and spelled with token_text because only identifier tokens carry a value. Any other
// token is reported and an identifier with no name is returned without advancing.
JSXIdentifier* Parser::parse_jsx_identifier() {
  auto* id = make<JSXIdentifier>(Span{start(), tok().end});
  if (cur() == Tok::Identifier || is_keyword(cur())) {
    // Names with '-' parts were joined into one identifier by the lexer.
    id->name = cur() == Tok::Identifier ? tok().value : token_text(cur());
    next_tag();
  } else {
    unexpected();
  }
  return id;
}

// The namespaced and member forms exclude each other: after `a:b` the function returns at once, so
// a following '.' is left to the caller. Member chains nest to the left: `a.b.c` becomes
// Member(Member(a, b), c), and each span starts at s.
Node* Parser::parse_jsx_element_name() {
  std::uint32_t s = start();
  JSXIdentifier* first = parse_jsx_identifier();
  if (cur() == Tok::Colon) {
    next_tag();
    auto* ns = make<JSXNamespacedName>(Span{s, s});
    ns->ns = first;
    ns->name = parse_jsx_identifier();
    ns->span = span_from(s);
    return ns;
  }
  Node* e = first;
  while (cur() == Tok::Dot) {
    next_tag();
    auto* m = make<JSXMemberExpression>(Span{s, s});
    m->object = e;
    m->property = parse_jsx_identifier();
    m->span = span_from(s);
    e = m;
  }
  return e;
}

// Entered with '<' as the current token at offset s. next_tag reads the tag's first token in tag
// mode. The parse returns with the final '>' still current, and next() moves past it in ordinary
// mode so the surrounding expression parse can resume.
Node* Parser::parse_jsx_element_or_fragment(std::uint32_t s, bool in_child) {
  (void)in_child;
  next_tag();  // the token after '<'
  Node* e = parse_jsx_after_lt(s);
  next();  // after the closing '>'
  return e;
}

// Expects the token after '<' to be current. Returns with the last '>' of the element or fragment
// as the current token. DepthScope bounds nesting, and past its limit a dummy expression stands in
// for the element.
Node* Parser::parse_jsx_after_lt(std::uint32_t s) {
  DepthScope depth(*this);
  if (!depth.ok) return dummy_expression(s);
  // Set by the children loop to the start of the closing tag's '<', so the closing element's span
  // begins there and not at s.
  std::uint32_t closing_lt = s;
  // Pushes each child onto scratch_ and returns either at '</', with '/' as the current token, or
  // after reporting an error. Its argument is not read.
  auto children = [&](std::size_t) {
    // The current token is the '>' that ends the opening tag.
    for (;;) {
      // next_child lexes in child mode, where plain text arrives as one JSXText token.
      next_child();
      std::uint32_t cs = start();
      switch (cur()) {
        case Tok::JSXText: {
          auto* t = make<JSXText>(Span{cs, tok().end});
          t->value = tok().value;
          t->raw = src_.substr(cs, tok().end - cs);
          scratch_.push_back(t);
          continue;
        }
        case Tok::LBrace: {
          next();
          if (cur() == Tok::RBrace) {
            auto* c = make<JSXExpressionContainer>(Span{cs, tok().end});
            // For `{}` the empty expression spans from just after '{' to the start of '}'. For `{
            // }` at offset 10 that is 11..12.
            c->expression = make<JSXEmptyExpression>(Span{cs + 1, tok().start});
            scratch_.push_back(c);
            continue;
          }
          if (cur() == Tok::Ellipsis) {
            next();
            auto* sp = make<JSXSpreadChild>(Span{cs, cs});
            sp->expression = parse_expression();
            // When '}' is missing, expect reports it and the loop ends, leaving the children read
            // so far.
            if (cur() != Tok::RBrace) {
              expect(Tok::RBrace);
              return;
            }
            sp->span = Span{cs, tok().end};
            scratch_.push_back(sp);
            continue;
          }
          auto* c = make<JSXExpressionContainer>(Span{cs, cs});
          c->expression = parse_expression();
          flush_cover_errors(0);
          if (cur() != Tok::RBrace) {
            expect(Tok::RBrace);
            return;
          }
          c->span = Span{cs, tok().end};
          scratch_.push_back(c);
          continue;
        }
        case Tok::Lt: {
          next_tag();
          // '</' starts the closing tag. Only its start is recorded here; the caller reads the
          // name.
          if (cur() == Tok::Slash) {
            closing_lt = cs;
            return;  // closing tag: the caller reads it
          }
          // A nested element returns with its '>' current, and the next iteration's next_child
          // moves past it.
          scratch_.push_back(parse_jsx_after_lt(cs));
          continue;
        }
        default:
          // Any other token, Eof included, means the element is unterminated. This is reported
          // only if no earlier failure was recorded, so one cause yields one diagnostic.
          if (!failed_) fatal(diag::unterminated_jsx(Span{cs, cs}));
          return;
      }
    }
  };

  // A '>' right after '<' means a fragment.
  if (cur() == Tok::Gt) {
    // Fragment <>...</>
    std::size_t m = mark();
    children(m);
    auto* f = make<JSXFragment>(Span{s, s});
    f->children = finish_list(m);
    if (failed_) return f;
    // The children loop stopped on '/', so this reads what must be '>'. A name, as in
    // `<>...</div>`, is reported against the opening `<>` at s..s+2.
    next_tag();  // after '/'
    if (cur() != Tok::Gt) {
      fatal(diag::jsx_closing_mismatch(Span{tok().start, tok().end}, Span{s, s + 2}, ""));
      return f;
    }
    f->span = Span{s, tok().end};
    return f;
  }

  auto* el = make<JSXElement>(Span{s, s});
  auto* open = make<JSXOpeningElement>(Span{s, s});
  el->opening = open;
  open->name = parse_jsx_element_name();
  // In TypeScript `<Foo<T>>` has type arguments. Tag mode may have read '<' or '<<', so the token
  // is rescanned and forced to Lt so that parse_type_arguments starts on a single '<'.
  if (ts_ && (cur() == Tok::Lt || cur() == Tok::Shl)) {
    lx_.rescan_lt_in_type();
    // Type arguments are read as ordinary tokens, then the lexer goes back to tag mode.
    lx_.tok().kind = Tok::Lt;
    open->type_arguments = parse_type_arguments();
    lx_.rescan_jsx_tag();
  }
  std::size_t am = mark();
  // The loop ends at '>', '/' or Eof. Each error path breaks out, leaving the current token for
  // the checks after the loop.
  while (cur() != Tok::Gt && cur() != Tok::Slash && cur() != Tok::Eof) {
    std::uint32_t as_ = start();
    if (cur() == Tok::LBrace) {
      next();
      // A spread attribute `{...x}`. A missing '...' is reported, but the argument is still
      // parsed.
      expect(Tok::Ellipsis);
      auto* sp = make<JSXSpreadAttribute>(Span{as_, as_});
      sp->argument = parse_assignment();
      flush_cover_errors(0);
      if (cur() != Tok::RBrace) {
        expect(Tok::RBrace);
        break;
      }
      sp->span = Span{as_, tok().end};
      // Returns to tag lexing after '}' so the next attribute name is read as a tag token.
      next_tag();
      scratch_.push_back(sp);
      continue;
    }
    auto* attr = make<JSXAttribute>(Span{as_, as_});
    JSXIdentifier* name = parse_jsx_identifier();
    // Attribute names may be namespaced (`xlink:href`) but not member expressions.
    if (cur() == Tok::Colon) {
      next_tag();
      auto* ns = make<JSXNamespacedName>(Span{as_, as_});
      ns->ns = name;
      ns->name = parse_jsx_identifier();
      ns->span = span_from(as_);
      attr->name = ns;
    } else {
      attr->name = name;
    }
    // An attribute without '=' has no value, as in `<input disabled>`.
    if (cur() == Tok::Eq) {
      next_tag();
      std::uint32_t vs = start();
      if (cur() == Tok::String) {
        auto* lit = make<StringLiteral>(Span{vs, tok().end});
        lit->value = tok().value;
        lit->raw = src_.substr(vs, tok().end - vs);
        attr->value = lit;
        next_tag();
      } else if (cur() == Tok::LBrace) {
        next();
        if (cur() == Tok::RBrace) {
          // An empty `attr={}` is a fatal error and stops the attribute loop.
          fatal(diag::empty_jsx_attribute(Span{vs, tok().end}));
          break;
        }
        auto* c = make<JSXExpressionContainer>(Span{vs, vs});
        c->expression = parse_assignment();
        flush_cover_errors(0);
        if (cur() != Tok::RBrace) {
          expect(Tok::RBrace);
          break;
        }
        c->span = Span{vs, tok().end};
        attr->value = c;
        next_tag();
      } else if (cur() == Tok::Lt) {
        // An element used as a value, as in `a=<b/>`, returns with its '>' current; next_tag moves
        // past it.
        next_tag();
        attr->value = parse_jsx_after_lt(vs);
        next_tag();
      } else {
        unexpected();
        break;
      }
    }
    // The span covers the name and, when present, the value.
    attr->span = span_from(as_);
    scratch_.push_back(attr);
  }
  open->attributes = finish_list(am);
  // A self-closing `<x />` has no children and no closing element, so the element's span equals
  // the opening tag's.
  if (cur() == Tok::Slash) {
    next_tag();
    if (cur() != Tok::Gt) {
      expect(Tok::Gt);
      return el;
    }
    open->self_closing = true;
    open->span = Span{s, tok().end};
    el->span = open->span;
    return el;
  }
  if (cur() != Tok::Gt) {
    expect(Tok::Gt);
    return el;
  }
  open->span = Span{s, tok().end};
  std::size_t m = mark();
  children(m);
  el->children = finish_list(m);
  if (failed_) return el;
  // The children loop returned on '/', so next_tag reads the closing name or '>'.
  std::uint32_t cs = closing_lt;
  next_tag();
  auto* close = make<JSXClosingElement>(Span{cs, cs});
  // A bare `</>` cannot close a named element and is reported together with the opening name.
  if (cur() == Tok::Gt) {
    fatal(diag::jsx_closing_mismatch(Span{cs, tok().end}, open->name->span, jsx_name_text(open->name)));
    return el;
  }
  close->name = parse_jsx_element_name();
  if (cur() != Tok::Gt) {
    expect(Tok::Gt);
    return el;
  }
  // Text comparison rejects `<a.b></a.c>`. On a mismatch the closing element is not attached.
  if (!same_jsx_name(open->name, close->name)) {
    fatal(diag::jsx_closing_mismatch(close->name->span, open->name->span, jsx_name_text(open->name)));
    return el;
  }
  close->span = Span{cs, tok().end};
  el->closing = close;
  el->span = Span{s, tok().end};
  return el;
}

}  // namespace zoruze::js
