// Import and export declarations, import attributes, exported-name bookkeeping.
#include "parser_impl.h"

namespace zoruze::js {

namespace {

// Looks for the UTF-8-style encoding of a code point in U+D800..U+DFFF: lead byte 0xED followed by
// a byte of 0xA0 or above, so U+D800 appears as ED A0 80. The loop stops before the last byte, so
// strings shorter than two bytes give false.
bool has_lone_surrogate(std::string_view s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) == 0xED && static_cast<unsigned char>(s[i + 1]) >= 0xA0)
      return true;
  return false;
}

}  // namespace

// Module export names may be string literals, as in `export { x as "a-b" }`. A string holding a
// lone surrogate gets an early error. Otherwise any identifier name, reserved words included, is
// accepted here.
Node* Parser::parse_module_export_name() {
  if (cur() == Tok::String) {
    StringLiteral* lit = parse_string_literal();
    if (has_lone_surrogate(lit->value)) early(diag::lone_surrogate_name(lit->span));
    return lit;
  }
  return parse_identifier_name();
}

// exported_ keeps the first span stored for each name because emplace never overwrites. A repeated
// name is reported at its new span alongside the first.
void Parser::add_export_name(std::string_view name, Span at) {
  auto [it, inserted] = exported_.emplace(name, at);
  if (!inserted) early(diag::duplicate_export(at, it->second, name));
}

void Parser::check_exports() {}

// Accepts `with { ... }` and the older `assert { ... }`. `assert` counts only when no line break
// precedes it, so a following statement that starts with `assert` on a new line is left alone.
void Parser::parse_import_attributes(NodeList<ImportAttribute*>* out, bool* has_clause) {
  if (!(cur() == Tok::With || (at_contextual("assert") && !tok().nl_before))) return;
  next();
  *has_clause = true;
  expect(Tok::LBrace);
  std::size_t m = mark();
  // Keys are compared by value, so a string key and an identifier key collide: in `{ type: "a",
  // "type": "b" }` both give "type" and the second is reported.
  std::vector<std::string_view> keys;
  while (cur() != Tok::RBrace && cur() != Tok::Eof) {
    std::uint32_t s = start();
    auto* attr = make<ImportAttribute>(Span{s, s});
    std::string_view key_name;
    if (cur() == Tok::String) {
      StringLiteral* k = parse_string_literal();
      key_name = k->value;
      attr->key = k;
    } else {
      IdentifierName* k = parse_identifier_name();
      key_name = k->name;
      attr->key = k;
    }
    for (std::string_view k : keys)
      if (k == key_name) early(diag::duplicate_import_attribute(attr->key->span));
    keys.push_back(key_name);
    expect(Tok::Colon);
    attr->value = parse_string_literal();
    attr->span = span_from(s);
    scratch_.push_back(attr);
    // A trailing comma is allowed: after it, the loop condition sees '}' and stops.
    if (!eat(Tok::Comma)) break;
  }
  expect(Tok::RBrace);
  *out = finish_list<ImportAttribute>(m);
}

Node* Parser::parse_import_declaration() {
  std::uint32_t s = start();
  next();  // import
  saw_module_syntax_ = true;
  // Both a script and a nested scope get the same diagnostic. The span covers the six characters
  // of `import`.
  if (!module_) early(diag::module_syntax_in_script(Span{s, s + 6}));
  else if (scope_depth_ > 0) early(diag::module_syntax_in_script(Span{s, s + 6}));
  auto* decl = make<ImportDeclaration>(Span{s, s});
  // import type X from / import type { X } / import type * as X
  if (ts_ && at_contextual("type")) {
    // One token of lookahead decides whether `type` is a modifier. It is one before '{' or '*',
    // and before an identifier other than an unescaped `from`.
    Token t = lx_.peek();
    if (t.kind == Tok::LBrace || t.kind == Tok::Star) {
      next();
      decl->import_kind = ImportExportKind::Type;
    } else if (t.kind == Tok::Identifier && !(t.value == "from" && !t.escaped)) {
      next();
      decl->import_kind = ImportExportKind::Type;
    } else if (t.kind == Tok::Identifier) {
      // `import type from "x"` (default import named type) or `import type from from "x"`
      auto snap = snapshot();
      next();
      next();
      bool type_import = at_contextual("from") || cur() == Tok::Eq;
      rewind(snap);
      if (type_import) {
        next();
        decl->import_kind = ImportExportKind::Type;
      }
    }
  }
  // A bare `import "x"` has no specifiers.
  if (cur() == Tok::String) {
    decl->source = parse_string_literal();
    parse_import_attributes(&decl->attributes, &decl->has_attributes_clause);
    semicolon();
    decl->span = span_from(s);
    return decl;
  }
  std::size_t m = mark();
  if (cur() == Tok::Identifier) {
    std::uint32_t ds = start();
    BindingIdentifier* local = parse_binding_identifier();
    // TypeScript `import x = ...` is handed to parse_import_equals. scratch_ is first cut back to
    // the mark so this list leaves nothing behind.
    if (ts_ && cur() == Tok::Eq) {
      scratch_.resize(m);
      return parse_import_equals(s, local, decl->import_kind, false);
    }
    auto* specifier = make<ImportDefaultSpecifier>(span_from(ds));
    specifier->local = local;
    scratch_.push_back(specifier);
    // A default import with no comma after it, as in `import a from "x"`, goes straight to the
    // `from` clause.
    if (!eat(Tok::Comma)) goto from;
  }
  if (cur() == Tok::Star) {
    std::uint32_t ns = start();
    next();
    expect_contextual("as");
    auto* specifier = make<ImportNamespaceSpecifier>(Span{ns, ns});
    specifier->local = parse_binding_identifier();
    specifier->span = span_from(ns);
    scratch_.push_back(specifier);
  } else if (cur() == Tok::LBrace) {
    next();
    decl->has_specifier_braces = true;
    while (cur() != Tok::RBrace && cur() != Tok::Eof) {
      std::uint32_t ss = start();
      auto* specifier = make<ImportSpecifier>(Span{ss, ss});
      // Inside braces `type` is a modifier unless followed by ',', '}' or `as`. In `{ type }` or
      // `{ type as t }` it is the imported name itself.
      if (ts_ && at_contextual("type")) {
        Token t = lx_.peek();
        if (t.kind != Tok::Comma && t.kind != Tok::RBrace &&
            !(t.kind == Tok::Identifier && t.value == "as")) {
          next();
          specifier->import_kind = ImportExportKind::Type;
        }
      }
      // The token kind and escape flag are saved before parsing because they are needed if no `as`
      // follows.
      Tok k = cur();
      bool escaped = tok().escaped;
      Node* imported = parse_module_export_name();
      specifier->imported = imported;
      if (eat_contextual("as")) {
        specifier->local = parse_binding_identifier();
      } else {
        // Without `as`, the imported name also becomes the local binding, so it must be a plain
        // identifier. `{ "a" }` is reported as missing `as`, and `{ default }` as a reserved word.
        if (k != Tok::Identifier) {
          if (k == Tok::String) fatal(diag::expected(Span{tok().start, tok().end}, "as", token_text(cur())));
          else fatal(diag::reserved_word(imported->span, as<IdentifierName>(imported)->name));
        }
        // The implicit local copies the imported name and span. check_binding_name then validates
        // it, taking the escape flag into account.
        auto* local = make<BindingIdentifier>(imported->span);
        if (is<IdentifierName>(imported)) {
          local->name = as<IdentifierName>(imported)->name;
          check_binding_name(local->name, local->span, escaped);
        }
        specifier->local = local;
      }
      specifier->span = span_from(ss);
      scratch_.push_back(specifier);
      if (!eat(Tok::Comma)) break;
    }
    expect(Tok::RBrace);
  } else if (scratch_.size() == m) {
    unexpected();
  }
from:
  decl->specifiers = finish_list(m);
  expect_contextual("from");
  decl->source = parse_string_literal();
  parse_import_attributes(&decl->attributes, &decl->has_attributes_clause);
  semicolon();
  decl->span = span_from(s);
  return decl;
}

Node* Parser::parse_export_declaration(NodeList<Decorator*> decorators) {
  // With decorators before `export`, the node starts at the first decorator. export_start still
  // marks the keyword for the module-syntax diagnostic.
  std::uint32_t s = decorators.empty() ? start() : decorators[0]->span.start;
  std::uint32_t export_start = start();
  next();  // export
  saw_module_syntax_ = true;
  if (!module_) early(diag::module_syntax_in_script(Span{export_start, export_start + 6}));
  else if (scope_depth_ > 0) early(diag::module_syntax_in_script(Span{export_start, export_start + 6}));

  if (ts_) {
    // TypeScript `export = expr`.
    if (cur() == Tok::Eq) {
      next();
      auto* ea = make<TSExportAssignment>(Span{s, s});
      ea->expression = parse_expression();
      semicolon();
      ea->span = span_from(s);
      return ea;
    }
    // TypeScript `export as namespace X`.
    if (at_contextual("as")) {
      next();
      expect_contextual("namespace");
      auto* ns = make<TSNamespaceExportDeclaration>(Span{s, s});
      ns->id = parse_identifier_name();
      semicolon();
      ns->span = span_from(s);
      return ns;
    }
    // TypeScript `export import A = ...`, where `type` is a modifier when an identifier follows
    // it.
    if (cur() == Tok::Import) {
      std::uint32_t is = start();
      next();
      ImportExportKind k = ImportExportKind::Value;
      if (at_contextual("type")) {
        Token t = lx_.peek();
        if (t.kind == Tok::Identifier && !(t.value == "=")) {
          next();
          k = ImportExportKind::Type;
        }
      }
      BindingIdentifier* id = parse_binding_identifier();
      (void)is;
      return parse_import_equals(s, id, k, true);
    }
  }

  auto* named = make<ExportNamedDeclaration>(Span{s, s});
  // `export type { ... }` and `export type * ...` mark the whole declaration as type-only.
  if (ts_ && at_contextual("type")) {
    Token t = lx_.peek();
    if (t.kind == Tok::LBrace || t.kind == Tok::Star) {
      next();
      named->export_kind = ImportExportKind::Type;
    }
  }
  // `export * from "m"` adds no exported name. Only `export * as ns from "m"` registers `ns`.
  if (cur() == Tok::Star) {
    next();
    auto* all = make<ExportAllDeclaration>(Span{s, s});
    all->export_kind = named->export_kind;
    if (eat_contextual("as")) {
      all->exported = parse_module_export_name();
      std::string_view name = is<StringLiteral>(all->exported) ? as<StringLiteral>(all->exported)->value
                                                             : as<IdentifierName>(all->exported)->name;
      add_export_name(name, all->exported->span);
    }
    expect_contextual("from");
    all->source = parse_string_literal();
    parse_import_attributes(&all->attributes, &all->has_attributes_clause);
    semicolon();
    all->span = span_from(s);
    return all;
  }
  if (cur() == Tok::LBrace) {
    next();
    std::size_t m = mark();
    // Each specifier's token kind is kept because string and reserved-word locals can only be
    // rejected once it is known that no `from` follows. `export { default } from "m"` is valid,
    // while `export { default }` is not.
    struct Pending {
      Tok kind;
      bool escaped;
    };
    std::vector<Pending> kinds;
    while (cur() != Tok::RBrace && cur() != Tok::Eof) {
      std::uint32_t ss = start();
      auto* specifier = make<ExportSpecifier>(Span{ss, ss});
      if (ts_ && at_contextual("type")) {
        Token t = lx_.peek();
        if (t.kind != Tok::Comma && t.kind != Tok::RBrace &&
            !(t.kind == Tok::Identifier && t.value == "as")) {
          next();
          specifier->export_kind = ImportExportKind::Type;
        }
      }
      kinds.push_back(Pending{cur(), tok().escaped});
      specifier->local = parse_module_export_name();
      if (eat_contextual("as")) specifier->exported = parse_module_export_name();
      else specifier->exported = specifier->local;
      specifier->span = span_from(ss);
      scratch_.push_back(specifier);
      if (!eat(Tok::Comma)) break;
    }
    expect(Tok::RBrace);
    named->specifiers = finish_list<ExportSpecifier>(m);
    if (eat_contextual("from")) {
      named->source = parse_string_literal();
      parse_import_attributes(&named->attributes, &named->has_attributes_clause);
    } else {
      // Local names: references to bindings of this module.
      for (std::uint32_t i = 0; i < named->specifiers.size; ++i) {
        ExportSpecifier* specifier = named->specifiers[i];
        if (is<StringLiteral>(specifier->local)) {
          early(diag::string_export_local(specifier->local->span));
          continue;
        }
        auto* name = as<IdentifierName>(specifier->local);
        if (kinds[i].kind != Tok::Identifier || is_reserved_word(name->name)) {
          early(diag::reserved_word(name->span, name->name));
        }
        auto* ref = make<IdentifierReference>(name->span);
        ref->name = name->name;
        // When exported was the same node as the local being replaced, a new IdentifierName is
        // made for the exported side.
        bool same = specifier->exported == specifier->local;
        specifier->local = ref;
        if (same) {
          auto* ex = make<IdentifierName>(name->span);
          ex->name = name->name;
          specifier->exported = ex;
        }
        export_locals_.push_back(ref);
      }
    }
    // Names are registered only when both the specifier and the declaration are value exports.
    // `export type { a }` and `{ type a }` skip the duplicate check.
    for (ExportSpecifier* specifier : named->specifiers) {
      std::string_view name = is<StringLiteral>(specifier->exported) ? as<StringLiteral>(specifier->exported)->value
                                                              : as<IdentifierName>(specifier->exported)->name;
      if (specifier->export_kind == ImportExportKind::Value && named->export_kind == ImportExportKind::Value)
        add_export_name(name, specifier->exported->span);
    }
    semicolon();
    named->span = span_from(s);
    return named;
  }
  if (cur() == Tok::Default) {
    std::uint32_t ds = start();
    next();
    // "default" is registered with the span of the `default` keyword, so a second default export
    // is reported there.
    add_export_name("default", Span{ds, prev_end_});
    auto* def = make<ExportDefaultDeclaration>(Span{s, s});
    std::uint32_t es = start();
    if (cur() == Tok::Function) {
      def->declaration = parse_function(es, false, FunctionType::Declaration, false, false);
    } else if (at_contextual("async") && lx_.peek().kind == Tok::Function && !lx_.peek().nl_before) {
      def->declaration = parse_function(es, true, FunctionType::Declaration, false, false);
    } else if (cur() == Tok::Class) {
      def->declaration = parse_class(es, ClassType::Declaration, decorators, false, false);
    } else if (cur() == Tok::At) {
      NodeList<Decorator*> decs = parse_decorators();
      def->declaration = parse_class(es, ClassType::Declaration, decs, false, false);
    } else if (ts_ && at_contextual("abstract") && lx_.peek().kind == Tok::Class) {
      next();
      def->declaration = parse_class(es, ClassType::Declaration, decorators, false, true);
    } else if (ts_ && at_contextual("interface") && lx_.peek().kind == Tok::Identifier) {
      def->declaration = parse_interface(es, false);
    } else {
      // Any other default is an expression and needs a semicolon. The declaration forms above do
      // not.
      def->declaration = parse_assignment();
      flush_cover_errors(0);
      semicolon();
    }
    def->span = span_from(s);
    return def;
  }
  // export <declaration>
  std::uint32_t ds = start();
  Node* d = nullptr;
  // Decorators may come before `export` or after it: `@d export class C {}` and `export @d class C
  // {}`.
  if (cur() == Tok::At || !decorators.empty()) {
    NodeList<Decorator*> decs = decorators;
    if (cur() == Tok::At) decs = parse_decorators();
    bool abstract = ts_ && eat_contextual("abstract");
    d = parse_class(ds, ClassType::Declaration, decs, false, abstract);
  } else if (cur() == Tok::Var || cur() == Tok::Const || cur() == Tok::Function ||
             cur() == Tok::Class || at_contextual("let") || at_contextual("async") ||
             cur() == Tok::Enum || at_contextual("using") || ts_) {
    // In TypeScript any token reaches statement-list parsing, which is how `type`, `interface`,
    // `declare` and similar forms arrive here.
    d = parse_statement_list_item();
  } else {
    unexpected();
    return named;
  }
  if (d) {
    std::vector<std::pair<std::string_view, Span>> names;
    if (is<VariableDeclaration>(d)) {
      for (VariableDeclarator* v : as<VariableDeclaration>(d)->declarations) collect_bound_names(v->id, names);
    } else if (is<Function>(d) && as<Function>(d)->id) {
      // In TypeScript a bodiless function is an overload signature and registers no name, so
      // overloads followed by their implementation are not counted as duplicates.
      if (as<Function>(d)->body || !ts_) names.emplace_back(as<Function>(d)->id->name, as<Function>(d)->id->span);
    } else if (is<Class>(d) && as<Class>(d)->id) {
      names.emplace_back(as<Class>(d)->id->name, as<Class>(d)->id->span);
    } else if (is<Function>(d) || is<Class>(d)) {
      unexpected();
    } else if (!(is<TSInterfaceDeclaration>(d) || is<TSTypeAliasDeclaration>(d) ||
                 is<TSEnumDeclaration>(d) || is<TSModuleDeclaration>(d) ||
                 is<TSImportEqualsDeclaration>(d))) {
      // Other kinds are errors. The TypeScript declarations listed pass without registering names.
      fatal(diag::unexpected_token(d->span));
    }
    // Enums and namespaces merge with declarations of the same name: not duplicates.
    for (auto& [n, sp] : names) add_export_name(n, sp);
  }
  named->declaration = d;
  named->span = span_from(s);
  return named;
}

}  // namespace zoruze::js
