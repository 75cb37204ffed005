// Identifiers, private names and reserved words.
#include <array>
#include <cstring>
#include <iterator>

#include "diagnostics.h"
#include "lexer.h"
#include "unicode.h"

namespace zoruze::js {

namespace {

struct Keyword {
  std::string_view text;
  Tok kind;
};

constexpr Keyword keywords[] = {
    {"break", Tok::Break},       {"case", Tok::Case},         {"catch", Tok::Catch},
    {"class", Tok::Class},       {"const", Tok::Const},       {"continue", Tok::Continue},
    {"debugger", Tok::Debugger}, {"default", Tok::Default},   {"delete", Tok::Delete},
    {"do", Tok::Do},             {"else", Tok::Else},         {"enum", Tok::Enum},
    {"export", Tok::Export},     {"extends", Tok::Extends},   {"false", Tok::False},
    {"finally", Tok::Finally},   {"for", Tok::For},           {"function", Tok::Function},
    {"if", Tok::If},             {"import", Tok::Import},     {"in", Tok::In},
    {"instanceof", Tok::Instanceof}, {"new", Tok::New},       {"null", Tok::Null},
    {"return", Tok::Return},     {"super", Tok::Super},       {"switch", Tok::Switch},
    {"this", Tok::This},         {"throw", Tok::Throw},       {"true", Tok::True},
    {"try", Tok::Try},           {"typeof", Tok::Typeof},     {"var", Tok::Var},
    {"void", Tok::Void},         {"while", Tok::While},       {"with", Tok::With},
};

constexpr auto id_continue_table = [] {
  std::array<bool, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  t['_'] = t['$'] = true;
  return t;
}();

inline bool ascii_id_continue(unsigned char c) { return id_continue_table[c]; }

}  // namespace

Tok keyword_kind(std::string_view name) {
  // Keywords are 2 to 10 lowercase letters: index by length and first letter.
  static const auto table = [] {
    struct Table {
      unsigned char first[11][26][4];  // up to 4 candidates: index + 1 into keywords, 0 = none
    } t{};
    for (std::size_t i = 0; i < std::size(keywords); ++i) {
      std::string_view k = keywords[i].text;
      auto& slot = t.first[k.size()][k[0] - 'a'];
      for (auto& e : slot)
        if (e == 0) {
          e = static_cast<unsigned char>(i + 1);
          break;
        }
    }
    return t;
  }();
  if (name.size() < 2 || name.size() > 10) return Tok::Identifier;
  unsigned char c = static_cast<unsigned char>(name[0]);
  if (c < 'a' || c > 'z') return Tok::Identifier;
  for (unsigned char e : table.first[name.size()][c - 'a']) {
    if (e == 0) break;
    const Keyword& k = keywords[e - 1];
    if (std::memcmp(k.text.data(), name.data(), name.size()) == 0) return k.kind;
  }
  return Tok::Identifier;
}

// At '\\': reads \uXXXX or \u{X...}; appends the code point; false when malformed.
bool Lexer::read_identifier_escape(std::string& out) {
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
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  const std::uint32_t name_start = pos_;
  // Fast path: ASCII.
  unsigned char c0 = static_cast<unsigned char>(src_[pos_]);
  if (c0 < 0x80 && c0 != '\\') {
    ++pos_;
    while (pos_ < n && ascii_id_continue(static_cast<unsigned char>(src_[pos_]))) ++pos_;
    if (pos_ >= n || (static_cast<unsigned char>(src_[pos_]) < 0x80 && src_[pos_] != '\\')) {
      tok_.value = src_.substr(name_start, pos_ - name_start);
      tok_.kind = private_name ? Tok::PrivateName : keyword_kind(tok_.value);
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
          if (scratch_.empty()) scratch_.push_back('_');
        }
        continue;
      }
      break;
    }
    std::uint32_t len = 0;
    char32_t cp = peek_code_point(pos_, &len);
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
