// Identifiers, private names and reserved words.
#include <array>
#include <cstring>
#include <iterator>

#include "diagnostics.h"
#include "lexer.h"
#include "lexer_tables.h"
#include "unicode.h"

namespace zoruze::js {

namespace {

inline bool ascii_id_continue(unsigned char c) { return lexer_tables::id_continue[c]; }

}  // namespace

Tok keyword_kind(std::string_view name) { return lexer_tables::reserved_word(name); }

// At '\\': reads \uXXXX or \u{X...}; appends the code point; false when malformed.
bool Lexer::read_identifier_escape(std::string& out) {
  // pos_ is at the backslash. On failure pos_ stays past whatever was consumed, and it is not
  // rewound. A backslash without 'u' reports just the backslash and skips it.
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  std::uint32_t start = pos_;
  if (pos_ + 1 >= n || src_[pos_ + 1] != 'u') {
    errors_.push_back(diag::invalid_unicode_escape(Span{start, pos_ + 1}));
    ++pos_;
    return false;
  }
  pos_ += 2;
  char32_t cp = 0;
  auto hex = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  if (pos_ < n && src_[pos_] == '{') {
    ++pos_;
    int digits = 0;
    while (pos_ < n && hex(src_[pos_]) >= 0) {
      cp = cp * 16 + hex(src_[pos_]);
      // The value is held at 0x110000 once past the maximum, so any number of digits cannot
      // overflow it and is still rejected.
      if (cp > 0x10FFFF) cp = 0x110000;
      ++pos_;
      ++digits;
    }
    if (digits == 0 || pos_ >= n || src_[pos_] != '}' || cp > 0x10FFFF) {
      errors_.push_back(diag::invalid_unicode_escape(Span{start, pos_}));
      return false;
    }
    ++pos_;
  } else {
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= n || hex(src_[pos_]) < 0) {
        errors_.push_back(diag::invalid_unicode_escape(Span{start, pos_}));
        return false;
      }
      cp = cp * 16 + hex(src_[pos_]);
      ++pos_;
    }
  }
  // Whether the buffer is empty decides between start and continue rules, so the caller's name
  // prefix counts. '$' and '_', and ZWNJ and ZWJ after the start, are accepted besides what the
  // unicode predicates accept.
  bool first = out.empty();
  if (!(first ? (unicode::is_id_start(cp) || cp == '$' || cp == '_')
              : (unicode::is_id_continue(cp) || cp == '$' || cp == 0x200C || cp == 0x200D))) {
    errors_.push_back(diag::invalid_unicode_escape(Span{start, pos_}));
    return false;
  }
  unicode::append_utf8(out, cp);
  return true;
}

// Reads an identifier from pos_ (after '#' for a private name, `start` at the '#').
void Lexer::read_identifier(std::uint32_t start, bool private_name) {
  // pos_ is at the name's first character, and tok_.start was set by the caller, at the '#' for a
  // private name. The private name's value excludes the '#'.
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  const std::uint32_t name_start = pos_;
  // Fast path: ASCII.
  const char* const data = src_.data();
  unsigned char c0 = static_cast<unsigned char>(data[pos_]);
  if (c0 < 0x80 && c0 != '\\') [[likely]] {
    std::uint32_t p = pos_ + 1;
    while (p < n && ascii_id_continue(static_cast<unsigned char>(data[p]))) ++p;
    pos_ = p;
    // If the ASCII run ends at a non-ASCII byte or '\\', the slow path goes on from there with the
    // run already copied into scratch_.
    if (p >= n || (static_cast<unsigned char>(data[p]) < 0x80 && data[p] != '\\')) [[likely]] {
      tok_.value = std::string_view(data + name_start, p - name_start);
      tok_.kind = private_name ? Tok::PrivateName
                  : c0 >= 'a'  ? keyword_kind(tok_.value)
                               : Tok::Identifier;
      (void)start;
      return;
    }
  }
  // Slow path: non-ASCII characters or escapes.
  bool escaped = false;
  scratch_.assign(src_.data() + name_start, pos_ - name_start);
  while (pos_ < n) {
    unsigned char c = static_cast<unsigned char>(src_[pos_]);
    if (c < 0x80) {
      if (ascii_id_continue(c)) {
        scratch_.push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      if (c == '\\') {
        escaped = true;
        if (!read_identifier_escape(scratch_)) {
          // A placeholder '_' keeps the name non-empty after a bad first escape, so later
          // characters are checked as continue characters.
          if (scratch_.empty()) scratch_.push_back('_');
        }
        continue;
      }
      break;
    }
    std::uint32_t len = 0;
    char32_t cp = peek_code_point(pos_, &len);
    // Invalid UTF-8 at the very start is reported and replaced with '_'; anywhere later it ends
    // the name.
    if (len == 0) {
      if (pos_ == name_start) {
        errors_.push_back(diag::invalid_character(Span{pos_, pos_ + 1}));
        ++pos_;
        scratch_.push_back('_');
        continue;
      }
      break;
    }
    bool ok = scratch_.empty() ? unicode::is_id_start(cp)
                               : (unicode::is_id_continue(cp) || cp == 0x200C || cp == 0x200D);
    // A non-identifier character at the name's start is reported and skipped, and the next token
    // is read into this one, as in read_punctuator.
    if (!ok) {
      if (pos_ == name_start) {
        // Not an identifier at all: white space was handled before, so this is a stray
        // character.
        errors_.push_back(diag::invalid_character(Span{pos_, pos_ + len}));
        pos_ += len;
        tok_.start = pos_;
        skip_trivia();
        tok_.start = pos_;
        read_token();
        return;
      }
      break;
    }
    scratch_.append(src_.data() + pos_, len);
    pos_ += len;
  }
  // Decoded names are copied into the arena. Unescaped ones are views into the source, which must
  // therefore outlive the tokens.
  if (escaped) {
    tok_.value = intern(scratch_);
    tok_.escaped = true;
  } else {
    tok_.value = src_.substr(name_start, pos_ - name_start);
  }
  if (private_name) {
    tok_.kind = Tok::PrivateName;
  } else {
    Tok k = keyword_kind(tok_.value);
    // A reserved word spelled with escapes is an identifier token with `escaped` set; the
    // parser rejects it wherever it is used.
    tok_.kind = escaped ? Tok::Identifier : k;
  }
}

}  // namespace zoruze::js
