// The parser driver (goal selection, program) and the helpers every part uses.
#include "parser.h"

#include <algorithm>

#include "parser_impl.h"

namespace zoruze::js {

// ts_ is set for every language except JavaScript, and dts_ is set only for declaration files. The
// lexer is given errors_ and comments_, so its diagnostics and comments go into the parser's own
// lists.
Parser::Parser(Arena& arena, std::string_view source, SourceKind kind, bool module_goal)
    : a_(arena),
      src_(source),
      kind_(kind),
      ts_(kind.language != Language::JavaScript),
      jsx_(kind.jsx),
      dts_(kind.language == Language::TypeScriptDefinition),
      module_(module_goal),
      lx_(arena, source, errors_, comments_) {
  // The module goal is strict from its first token, and declaration files start in the ambient
  // context. HTML-like comments are lexed only under the script goal.
  ctx_.strict = module_goal;
  ctx_.in_ambient = dts_;
  lx_.set_html_comments(!module_goal);
}

// Only the first fatal diagnostic is kept. Once failed_ is set, every later fatal or early call
// returns without recording anything, and the lexer is halted here.
void Parser::fatal(Diagnostic d) {
  if (failed_) return;
  errors_.push_back(std::move(d));
  failed_ = true;
  lx_.halt();
}

// Early errors let parsing go on, but they are dropped once a fatal error has been recorded, just
// like later fatal ones.
void Parser::early(Diagnostic d) {
  if (failed_) return;
  errors_.push_back(std::move(d));
}

// Points at the current token, and reports an unexpected end of input when that token is Eof.
void Parser::unexpected() {
  if (failed_) return;
  Span at{tok().start, tok().end};
  if (cur() == Tok::Eof) fatal(diag::unexpected_end(at));
  else fatal(diag::unexpected_token(at));
}

// The found text is the token's own source text, or the token kind's fixed text from token_text
// when the source text is over 40 bytes. For example, a 60-byte string literal is shown by its
// token text, not its contents.
void Parser::expect_failed(Tok k) {
  if (failed_) return;
  Span at{tok().start, tok().end};
  std::string_view found = cur() == Tok::Eof ? std::string_view("end of file")
                                               : src_.substr(tok().start, tok().end - tok().start);
  if (found.size() > 40) found = token_text(cur());
  fatal(diag::expected(at, token_text(k), found));
}

// Builds the same message as expect_failed, but for a contextual word, which arrives as an
// Identifier token rather than a kind of its own.
void Parser::expect_contextual(std::string_view word) {
  if (eat_contextual(word)) return;
  if (failed_) return;
  std::string_view found = cur() == Tok::Eof ? std::string_view("end of file")
                                               : src_.substr(tok().start, tok().end - tok().start);
  if (found.size() > 40) found = token_text(cur());
  fatal(diag::expected(Span{tok().start, tok().end}, word, found));
}

// Automatic semicolon insertion: a missing ';' is accepted before '}', at end of file, or after a
// line break. Any other token is reported through expect.
void Parser::semicolon() {
  if (eat(Tok::Semicolon)) return;
  if (cur() == Tok::RBrace || cur() == Tok::Eof || tok().nl_before) return;
  expect(Tok::Semicolon);
}

// Always returns false, so depth checks can return its result directly; the nesting error it
// records is fatal.
bool Parser::too_deep() {
  fatal(diag::too_much_nesting(Span{tok().start, tok().end}));
  return false;
}

// Makes a nameless IdentifierReference spanning from s, for places that still need an expression
// node after an error.
Node* Parser::dummy_expression(std::uint32_t s) {
  auto* n = make<IdentifierReference>(span_from(s));
  return n;
}

// Captures all the state a speculative parse can change: the lexer state, prev_end_, the lengths
// of cover_errors_ and scratch_, the failure flag, the length of the innermost class's used-name
// list, and an arena mark.
Parser::Snapshot Parser::snapshot() {
  return Snapshot{lx_.save(), prev_end_, cover_errors_.size(), scratch_.size(), failed_,
                  classes_.empty() ? 0 : classes_.back().used.size(), a_.mark()};
}

// Cuts the recorded lists back to their saved lengths and frees the arena memory allocated since
// the snapshot, so no node made during the speculation may be kept afterwards.
void Parser::rewind(const Snapshot& s) {
  lx_.restore(s.lexer);
  prev_end_ = s.prev_end;
  cover_errors_.resize(s.cover_errors);
  scratch_.resize(s.scratch);
  failed_ = s.failed;
  a_.release_to(s.arena);
  // Only the innermost class's used list is trimmed, and only when it has grown since the
  // snapshot.
  if (!classes_.empty() && classes_.back().used.size() > s.classes_used)
    classes_.back().used.resize(s.classes_used);
}

// A speculation fails when it hit a fatal error or when errors_ grew beyond the count saved with
// the lexer state.
bool Parser::speculation_failed(const Snapshot& s) const {
  return failed_ || errors_.size() > s.lexer.errors;
}

// ---------------------------------------------------------------------------------------------
// Names

bool Parser::is_strict_reserved(std::string_view n) const {
  // Switches on the length first, so a name is compared with at most two words; for example, a
  // 6-letter name is checked against static and public only.
  switch (n.size()) {
    case 3: return n == "let";
    case 5: return n == "yield";
    case 6: return n == "static" || n == "public";
    case 7: return n == "package" || n == "private";
    case 9: return n == "interface" || n == "protected";
    case 10: return n == "implements";
    default: return false;
  }
}

// A word the lexer gives its own keyword kind is always reserved. The strict-mode words are
// reserved only while ctx_.strict is set.
bool Parser::is_reserved_word(std::string_view name) const {
  if (keyword_kind(name) != Tok::Identifier) return true;
  if (ctx_.strict && is_strict_reserved(name)) return true;
  return false;
}

bool Parser::at_identifier() const {
  if (cur() != Tok::Identifier) return false;
  return true;
}

// The checks run in order, and the first two return once they report: an escaped keyword, then a
// strict-reserved word. After those, yield, await and arguments are each checked against their own
// context flags.
void Parser::check_restricted_reference(std::string_view name, Span at, bool escaped) {
  if (escaped && keyword_kind(name) != Tok::Identifier) {
    early(diag::escaped_keyword(at));
    return;
  }
  if (ctx_.strict && is_strict_reserved(name)) {
    early(diag::strict_reserved_word(at, name));
    return;
  }
  if (name == "yield") {
    if (ctx_.is_generator || ctx_.strict) early(diag::yield_identifier(at));
    else if (ctx_.in_params && ctx_.is_generator) early(diag::yield_in_parameters(at));
  } else if (name == "await") {
    // await cannot be an identifier inside async functions, at module level outside any function,
    // or inside class static blocks.
    if (ctx_.is_async || (module_ && !ctx_.in_function) || ctx_.in_static_block)
      early(diag::await_identifier(at));
  } else if (name == "arguments") {
    if (ctx_.in_class_field) early(diag::arguments_in_class_field(at));
  }
}

// A binding gets every check a reference gets, plus the strict-mode ban on binding eval and
// arguments.
void Parser::check_restricted_binding(std::string_view name, Span at, bool escaped) {
  check_restricted_reference(name, at, escaped);
  if (ctx_.strict && (name == "eval" || name == "arguments"))
    early(diag::eval_arguments_binding(at, name));
}

// When the current token is not an identifier, the node is still returned after a fatal error, so
// callers always get a node.
BindingIdentifier* Parser::parse_binding_identifier() {
  std::uint32_t s = start();
  auto* id = make<BindingIdentifier>(Span{s, tok().end});
  if (cur() != Tok::Identifier) {
    if (is_keyword(cur())) {
      fatal(diag::reserved_word(Span{s, tok().end}, token_text(cur())));
    } else {
      unexpected();
    }
    return id;
  }
  id->name = tok().value;
  check_binding_name(id->name, id->span, tok().escaped);
  next();
  return id;
}

// Keywords are accepted as names here; a keyword takes its name from token_text, while an
// identifier takes the token's value.
IdentifierName* Parser::parse_identifier_name() {
  std::uint32_t s = start();
  auto* id = make<IdentifierName>(Span{s, tok().end});
  if (cur() == Tok::Identifier || is_keyword(cur())) {
    id->name = cur() == Tok::Identifier ? tok().value : token_text(cur());
    next();
  } else {
    unexpected();
  }
  return id;
}

IdentifierReference* Parser::parse_identifier_reference() {
  std::uint32_t s = start();
  auto* id = make<IdentifierReference>(Span{s, tok().end});
  if (cur() != Tok::Identifier) {
    unexpected();
    return id;
  }
  id->name = tok().value;
  check_identifier_reference(id->name, id->span, tok().escaped);
  next();
  return id;
}

// A legacy octal escape is an error only in strict code. legacy_octal is nonzero when one was
// seen, and the reported span runs from one byte before that position to one after it; for
// example, 11 gives the span 10 to 12.
StringLiteral* Parser::parse_string_literal() {
  auto* lit = make<StringLiteral>(Span{start(), tok().end});
  if (cur() != Tok::String) {
    expect(Tok::String);
    return lit;
  }
  lit->value = tok().value;
  lit->raw = src_.substr(tok().start, tok().end - tok().start);
  if (ctx_.strict && tok().legacy_octal)
    early(diag::legacy_octal_escape(Span{tok().legacy_octal - 1, tok().legacy_octal + 1}));
  next();
  return lit;
}

// ---------------------------------------------------------------------------------------------
// Program

Program* Parser::parse_program() {
  // The program spans the whole source. The hashbang is read before the first token is lexed, so
  // it never reaches the token stream.
  auto* program = make<Program>(Span{0, static_cast<std::uint32_t>(src_.size())});
  program->source_kind = kind_;
  program->hashbang = lx_.read_hashbang();
  lx_.next();
  ctx_.top_level = true;
  ctx_.allow_return = false;
  if (kind_.module_kind == ModuleKind::CommonJS) {
    // CommonJS modules run inside a function: `return` is allowed at the top level.
    ctx_.allow_return = true;
  }
  bool strict_set = false;
  Span use_strict{};
  parse_directives_and_body(false, &program->body, &strict_set, &use_strict);
  // Export checks apply only to the module goal.
  if (module_) check_exports();
  // The comments the lexer collected during the parse are stored on the program as an arena list.
  program->comments = make_list(a_, comments_);
  program->is_module = module_;
  return program;
}

// Parses one expression and flushes any pending cover-grammar errors; after that, any token other
// than Eof is an error.
Node* Parser::parse_single_expression() {
  lx_.next();
  Node* e = parse_expression();
  flush_cover_errors(0);
  if (cur() != Tok::Eof) unexpected();
  return e;
}

namespace {

// Runs one full parse under the given goal. module_syntax reports import/export syntax or
// top-level await, and html_comment reports whether the lexer met an HTML-like comment; the
// unambiguous mode uses both to pick the goal.
ParseResult run(Arena& arena, std::string_view source, SourceKind kind, bool module_goal,
                bool* module_syntax, bool* html_comment = nullptr) {
  Parser p(arena, source, kind, module_goal);
  Program* program = p.parse_program();
  if (module_syntax) *module_syntax = p.saw_module_syntax() || p.saw_top_level_await();
  if (html_comment) *html_comment = p.saw_html_comment();
  return ParseResult{program, std::move(p.errors())};
}

}  // namespace

ParseResult parse(Arena& arena, std::string_view source, SourceKind kind) {
  // Offsets are 32-bit, so a source this large is not parsed: it gets an empty program and a
  // single file_too_large error.
  if (source.size() >= 0xFFFFFFF0u) {
    Arena& a = arena;
    Program* program = make_node<Program>(a, Span{0, 0});
    program->source_kind = kind;
    ParseResult r{program, {}};
    r.errors.push_back(diag::file_too_large(Span{0, 0}));
    return r;
  }
  // A tree takes about 1 to 7 bytes of arena per source byte (3.5 on average, less for
  // declarations and comments, more for dense code): a first block of 1.5 bytes per source
  // byte and later ones of 1/16 keep the unused tail of the last block small for every size.
  if (arena.bytes_reserved() == 0) {
    // For example, a 100,000-byte source plans a first block of 150,000 bytes and later blocks of
    // 6,250 bytes, while small sources get at least 2048 and 4096.
    const std::size_t n = source.size();
    arena.plan_blocks(std::max<std::size_t>(2048, n + n / 2), std::max<std::size_t>(4096, n / 16));
  }
  ModuleKind module_kind = kind.module_kind;
  // TypeScript's CommonJS files (.cts, .d.cts) write their imports and exports in module
  // syntax, which the compiler turns into require calls: the goal follows the syntax.
  if (module_kind == ModuleKind::CommonJS && kind.language != Language::JavaScript)
    module_kind = ModuleKind::Unambiguous;
  switch (module_kind) {
    case ModuleKind::Module:
      return run(arena, source, kind, true, nullptr);
    case ModuleKind::Script:
    case ModuleKind::CommonJS:
      return run(arena, source, kind, false, nullptr);
    case ModuleKind::Unambiguous:
      break;
  }
  // Unambiguous goal: parse as a module first, keeping an arena mark so the module tree can be
  // dropped if a script parse is needed.
  bool module_syntax = false;
  bool html_comment = false;
  const Arena::Mark before = arena.mark();
  ParseResult as_module = run(arena, source, kind, true, &module_syntax, &html_comment);
  if (module_syntax) return as_module;
  // No module syntax: a script. The module grammar is the stricter one, so a file it accepts
  // has the same tree as a script, except where the lexer met an HTML-like comment (text in
  // comments, strings, templates and regexps does not count: both goals read it alike).
  if (as_module.errors.empty() && !html_comment) {
    // The module tree is kept as it is and only marked as a script.
    as_module.program->is_module = false;
    return as_module;
  }
  arena.release_to(before);  // the module tree is dropped: its memory goes to the script tree
  return run(arena, source, kind, false, nullptr);
}

// Always parses JavaScript under the module goal. Any error sets the returned expression to null,
// but the errors are still returned.
ParseExpressionResult parse_expression(Arena& arena, std::string_view source) {
  SourceKind kind{Language::JavaScript, false, ModuleKind::Module};
  Parser p(arena, source, kind, true);
  Node* e = p.parse_single_expression();
  ParseExpressionResult r{e, std::move(p.errors())};
  if (!r.errors.empty()) r.expression = nullptr;
  return r;
}

}  // namespace zoruze::js
