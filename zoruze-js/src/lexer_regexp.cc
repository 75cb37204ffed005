// Regular expression literals: body up to the closing '/', then validated flags.
#include "diagnostics.h"
#include "lexer.h"
#include "unicode.h"

namespace zoruze::js {

void Lexer::rescan_regexp() {
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  const std::uint32_t start = tok_.start;
  std::uint32_t p = start + 1;
  bool in_class = false;
  for (;;) {
    std::uint32_t len = 0;
    if (p >= n || at_line_terminator(p, &len)) {
      errors_.push_back(diag::unterminated_regexp(Span{start, p}));
      tok_.kind = Tok::RegExp;
      tok_.value = src_.substr(start + 1, p - start - 1);
      tok_.flags = {};
      pos_ = p;
      tok_.end = p;
      return;
    }
    char c = src_[p];
    if (c == '\\') {
      ++p;
      if (p < n && !at_line_terminator(p, &len)) ++p;
      continue;
    }
    if (c == '[') in_class = true;
    else if (c == ']') in_class = false;
    else if (c == '/' && !in_class) break;
    ++p;
  }
  tok_.kind = Tok::RegExp;
  tok_.value = src_.substr(start + 1, p - start - 1);
  ++p;
  const std::uint32_t flags_start = p;
  unsigned seen = 0;
  while (p < n) {
    unsigned char c = static_cast<unsigned char>(src_[p]);
    bool id = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '$' || c == '\\';
    std::uint32_t len = 1;
    if (!id && c >= 0x80) {
      char32_t cp = peek_code_point(p, &len);
      id = len != 0 && unicode::is_id_continue(cp);
      if (len == 0) len = 1;
    }
    if (!id) break;
    static constexpr std::string_view valid = "dgimsuyv";
    std::size_t bit = valid.find(static_cast<char>(c));
    if (bit == std::string_view::npos || len != 1) {
      errors_.push_back(diag::invalid_regexp_flag(Span{p, p + len}));
    } else if (seen & (1u << bit)) {
      errors_.push_back(diag::duplicate_regexp_flag(Span{p, p + 1}));
    } else {
      seen |= 1u << bit;
    }
    p += len;
  }
  // u and v together are not allowed.
  if ((seen & (1u << 5)) && (seen & (1u << 7)))
    errors_.push_back(diag::invalid_regexp_flag(Span{flags_start, p}));
  tok_.flags = src_.substr(flags_start, p - flags_start);
  pos_ = p;
  tok_.end = p;
}

}  // namespace zoruze::js
