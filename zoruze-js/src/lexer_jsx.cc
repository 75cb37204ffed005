// JSX: children text, tag names with '-', attribute strings, character references.
#include "diagnostics.h"
#include "lexer.h"
#include "unicode.h"

namespace zoruze::js {

// At '&': a named, decimal or hex character reference ending in ';'. Appends its text and
// moves past it, or returns false and moves nothing.
bool Lexer::read_jsx_entity(std::string& out) {
  // pos_ does not move on failure, so the caller keeps the '&' as literal text.
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  std::uint32_t p = pos_ + 1;
  std::uint32_t semi = p;
  // The ';' must come within 12 bytes after the '&', so a body can hold at most 12 characters; '&'
  // or '<' ends the search early.
  while (semi < n && semi - p < 12 && src_[semi] != ';' && src_[semi] != '&' &&
         src_[semi] != '<')
    ++semi;
  if (semi >= n || src_[semi] != ';') return false;
  std::string_view body = src_.substr(p, semi - p);
  if (body.empty()) return false;
  // "#x" or "#X" starts a hex reference, and "#" a decimal one; at least one digit must follow.
  // "&#x41;" has the body "#x41" and gives 0x41.
  if (body[0] == '#') {
    char32_t cp = 0;
    bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    std::size_t i = hex ? 2 : 1;
    if (i >= body.size()) return false;
    for (; i < body.size(); ++i) {
      char c = body[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      cp = cp * (hex ? 16 : 10) + d;
      // The limit is checked after each digit, so long digit runs cannot overflow cp.
      if (cp > 0x10FFFF) return false;
    }
    unicode::append_utf8(out, cp);
  } else {
    // An empty result from jsx_entity means the name is unknown.
    std::string_view text = jsx_entity(body);
    if (text.empty()) return false;
    out.append(text);
  }
  pos_ = semi + 1;
  return true;
}

// No trivia is skipped, since white space and line breaks belong to the text. '{' and '<' are
// returned as one-byte tokens.
void Lexer::next_jsx_child() {
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  last_token_end_ = tok_.end;
  tok_.nl_before = false;
  tok_.escaped = false;
  tok_.pure = false;
  tok_.start = pos_;
  if (pos_ >= n) {
    tok_.kind = Tok::Eof;
    tok_.end = pos_;
    return;
  }
  char c = src_[pos_];
  if (c == '{') {
    tok_.kind = Tok::LBrace;
    ++pos_;
    tok_.end = pos_;
    return;
  }
  if (c == '<') {
    tok_.kind = Tok::Lt;
    ++pos_;
    tok_.end = pos_;
    return;
  }
  // scratch_ is filled only once an '&' appears. Until then the text stays a view into the source.
  bool decoded = false;
  scratch_.clear();
  std::uint32_t p = pos_;
  while (pos_ < n) {
    c = src_[pos_];
    if (c == '{' || c == '<') break;
    // '>' and '}' are reported but kept in the text, which goes on after them.
    if (c == '>' || c == '}') {
      errors_.push_back(diag::jsx_gt_in_text(Span{pos_, pos_ + 1}));
    }
    if (c == '&') {
      if (!decoded) {
        scratch_.assign(src_.data() + p, pos_ - p);
        decoded = true;
      }
      // A decoded reference has already moved pos_. A failed one falls through, so its '&' is kept
      // literally.
      if (read_jsx_entity(scratch_)) continue;
    }
    if (decoded) scratch_.push_back(c);
    ++pos_;
  }
  tok_.kind = Tok::JSXText;
  tok_.value = decoded ? intern(scratch_) : src_.substr(p, pos_ - p);
  tok_.end = pos_;
}

// Trivia is skipped, so comments and line breaks may appear between tag tokens. Quoted attribute
// strings take no backslash escapes and may span lines.
void Lexer::next_jsx_tag() {
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  last_token_end_ = tok_.end;
  tok_.nl_before = false;
  tok_.escaped = false;
  tok_.pure = false;
  tok_.value = {};
  skip_trivia();
  tok_.start = pos_;
  if (pos_ < n && (src_[pos_] == '"' || src_[pos_] == '\'')) {
    char quote = src_[pos_];
    std::uint32_t start = pos_;
    ++pos_;
    std::uint32_t p = pos_;
    bool decoded = false;
    scratch_.clear();
    while (pos_ < n && src_[pos_] != quote) {
      if (src_[pos_] == '&') {
        if (!decoded) {
          scratch_.assign(src_.data() + p, pos_ - p);
          decoded = true;
        }
        if (read_jsx_entity(scratch_)) continue;
      }
      if (decoded) scratch_.push_back(src_[pos_]);
      ++pos_;
    }
    // An unterminated string reports from its opening quote to the end of the source and keeps
    // what it read.
    if (pos_ >= n) {
      errors_.push_back(diag::unterminated_jsx_string(Span{start, pos_}));
      tok_.value = decoded ? intern(scratch_) : src_.substr(p, pos_ - p);
    } else {
      tok_.value = decoded ? intern(scratch_) : src_.substr(p, pos_ - p);
      ++pos_;
    }
    tok_.kind = Tok::String;
    // The flag is set as soon as any '&' is seen, even if none of them decoded.
    tok_.escaped = decoded;
    tok_.end = pos_;
    return;
  }
  read_token();
  tok_.end = pos_;
  // Identifiers and keywords are extended with '-' parts, so "data-id" becomes a single
  // Identifier.
  if (tok_.kind == Tok::Identifier || is_keyword(tok_.kind)) rescan_jsx_identifier();
}

void Lexer::rescan_jsx_tag() {
  bool nl = tok_.nl_before;
  pos_ = tok_.start;
  next_jsx_tag();
  // Reading again from tok_.start finds no trivia before the token, which would leave nl_before
  // false, so the original flag is put back.
  tok_.nl_before = nl;
}

void Lexer::rescan_jsx_identifier() {
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  // An escaped identifier is never extended. One not followed directly by '-' keeps its kind, so a
  // plain "class" stays a keyword.
  if (tok_.escaped) return;
  std::uint32_t p = tok_.end;
  if (p >= n || src_[p] != '-') return;
  while (p < n) {
    unsigned char c = static_cast<unsigned char>(src_[p]);
    // ASCII letters, digits, '_', '$' and '-' continue the name, as do non-ASCII ID_Continue code
    // points. Any other byte, such as '=' or a space, ends it.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '$' || c == '-') {
      ++p;
      continue;
    }
    if (c >= 0x80) {
      std::uint32_t len = 0;
      char32_t cp = peek_code_point(p, &len);
      if (len != 0 && unicode::is_id_continue(cp)) {
        p += len;
        continue;
      }
    }
    break;
  }
  // The result is always an Identifier spanning from tok_.start, even when it began as a keyword:
  // "aria-label" gives the value "aria-label".
  tok_.kind = Tok::Identifier;
  tok_.value = src_.substr(tok_.start, p - tok_.start);
  pos_ = p;
  tok_.end = p;
}

}  // namespace zoruze::js
