// String literals and template pieces: escapes, line continuations, cooked and raw values.
#include "diagnostics.h"
#include "lexer.h"
#include "lexer_tables.h"
#include "unicode.h"

namespace zoruze::js {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 marks a non-hex character, and callers test for a negative result.
  return -1;
}

// Appends a code point as WTF-8 (lone surrogates kept as 3-byte sequences).
void append_wtf8(std::string& out, char32_t c) {
  // Always three bytes for a surrogate, which lets read_escape later remove exactly three bytes
  // when pairing. For example, 0xD834 becomes 0xED 0xA0 0xB4.
  if (c >= 0xD800 && c <= 0xDFFF) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    return;
  }
  unicode::append_utf8(out, c);
}

// LegacyOctal covers octal escapes and \8, \9, so callers can record the escape's position.
enum class EscapeResult { Ok, Invalid, LegacyOctal };

// Reads one escape after the backslash at src[p-1]; p is advanced. Appends the decoded text.
// `in_template`: octal forms are invalid rather than legacy.
EscapeResult read_escape(std::string_view src, std::uint32_t& p, std::string& out,
                         bool in_template, std::uint32_t* pending_high) {
  const std::uint32_t n = static_cast<std::uint32_t>(src.size());
  char c = src[p];
  ++p;
  switch (c) {
    case 'n': out.push_back('\n'); return EscapeResult::Ok;
    case 't': out.push_back('\t'); return EscapeResult::Ok;
    case 'r': out.push_back('\r'); return EscapeResult::Ok;
    case 'b': out.push_back('\b'); return EscapeResult::Ok;
    case 'f': out.push_back('\f'); return EscapeResult::Ok;
    case 'v': out.push_back('\v'); return EscapeResult::Ok;
    // Backslash-CR, backslash-CR-LF and backslash-LF are line continuations and append nothing.
    case '\r':
      if (p < n && src[p] == '\n') ++p;
      return EscapeResult::Ok;
    case '\n': return EscapeResult::Ok;
    case 'x': {
      if (p + 1 < n && hex_value(src[p]) >= 0 && hex_value(src[p + 1]) >= 0) {
        // The value 0 to 255 is appended as UTF-8, so "\xE9" adds two bytes.
        unicode::append_utf8(out, static_cast<char32_t>(hex_value(src[p]) * 16 + hex_value(src[p + 1])));
        p += 2;
        return EscapeResult::Ok;
      }
      return EscapeResult::Invalid;
    }
    case 'u': {
      char32_t cp = 0;
      if (p < n && src[p] == '{') {
        ++p;
        int digits = 0;
        while (p < n && hex_value(src[p]) >= 0) {
          cp = cp * 16 + hex_value(src[p]);
          // Clamping at 0x110000 keeps cp from overflowing when there are many digits, while still
          // failing the range test.
          if (cp > 0x10FFFF) cp = 0x110000;
          ++p;
          ++digits;
        }
        if (digits == 0 || p >= n || src[p] != '}' || cp > 0x10FFFF) return EscapeResult::Invalid;
        ++p;
      } else {
        for (int i = 0; i < 4; ++i) {
          if (p >= n || hex_value(src[p]) < 0) return EscapeResult::Invalid;
          cp = cp * 16 + hex_value(src[p]);
          ++p;
        }
      }
      // A high surrogate escape followed by a low surrogate escape is one code point.
      if (cp >= 0xDC00 && cp <= 0xDFFF && *pending_high != 0 && out.size() >= 3) {
        char32_t hi = *pending_high;
        out.resize(out.size() - 3);
        unicode::append_utf8(out, 0x10000 + ((hi - 0xD800) << 10) + (cp - 0xDC00));
        *pending_high = 0;
        return EscapeResult::Ok;
      }
      append_wtf8(out, cp);
      if (cp >= 0xD800 && cp <= 0xDBFF) *pending_high = cp;
      return EscapeResult::Ok;
    }
    case '0':
      // "\0" not followed by a digit is NUL. "\08" falls through and is read as NUL, then '8',
      // marked legacy.
      if (p >= n || src[p] < '0' || src[p] > '9') {
        out.push_back('\0');
        return EscapeResult::Ok;
      }
      [[fallthrough]];
    case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
      if (in_template) return EscapeResult::Invalid;
      // Legacy octal: up to three digits, value at most 0377.
      int v = c - '0';
      // A third digit is taken only when the first is 0 to 3, so the value never exceeds 0377.
      // "\400" is \40 (space) followed by '0'.
      if (p < n && src[p] >= '0' && src[p] <= '7') {
        v = v * 8 + (src[p] - '0');
        ++p;
        if (c <= '3' && p < n && src[p] >= '0' && src[p] <= '7') {
          v = v * 8 + (src[p] - '0');
          ++p;
        }
      }
      unicode::append_utf8(out, static_cast<char32_t>(v));
      return EscapeResult::LegacyOctal;
    }
    case '8':
    case '9':
      if (in_template) return EscapeResult::Invalid;
      out.push_back(c);
      return EscapeResult::LegacyOctal;
    default: {
      unsigned char u = static_cast<unsigned char>(c);
      if (u >= 0x80) {
        // LS and PS after a backslash are line continuations; any other character is itself.
        unicode::Decoded d = unicode::decode_utf8(src.data() + p - 1, src.data() + n);
        std::uint32_t len = d.length ? d.length : 1;
        // p is already past the lead byte, so len - 1 more bytes are skipped.
        if (d.code_point == 0x2028 || d.code_point == 0x2029) {
          p += len - 1;
          return EscapeResult::Ok;
        }
        out.append(src.data() + p - 1, len);
        p += len - 1;
        return EscapeResult::Ok;
      }
      out.push_back(c);
      return EscapeResult::Ok;
    }
  }
}

}  // namespace

// Reads a quoted string starting at pos_ on the opening quote. If the fast scan stops on the
// closing quote, value is the source text between the quotes. Otherwise the text already scanned
// is copied into scratch_ and decoding goes on from there.
void Lexer::read_string(char quote) {
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  const std::uint32_t start = pos_;
  std::uint32_t p = pos_ + 1;
  tok_.kind = Tok::String;
  // Fast path: no escapes.
  p = lexer_tables::scan_string(src_.data(), p, n, quote);
  if (p < n && src_[p] == quote) [[likely]] {
    tok_.value = src_.substr(start + 1, p - start - 1);
    pos_ = p + 1;
    return;
  }
  scratch_.assign(src_.data() + start + 1, p - start - 1);
  std::uint32_t pending_high = 0;
  while (p < n) {
    char c = src_[p];
    if (c == quote) {
      tok_.value = intern(scratch_);
      tok_.escaped = true;
      pos_ = p + 1;
      return;
    }
    // An unescaped CR or LF ends the string as unterminated. The break leaves pos_ on it.
    if (c == '\n' || c == '\r') break;
    if (c == '\\') {
      std::uint32_t esc = p;
      ++p;
      if (p >= n) break;
      std::size_t before = scratch_.size();
      EscapeResult r = read_escape(src_, p, scratch_, false, &pending_high);
      if (scratch_.size() == before || src_[esc + 1] != 'u') pending_high = 0;
      if (r == EscapeResult::Invalid) {
        errors_.push_back(diag::invalid_escape(Span{esc, p}));
      } else if (r == EscapeResult::LegacyOctal && tok_.legacy_octal == 0) {
        // Only the first legacy escape is recorded, at the character after its backslash.
        tok_.legacy_octal = esc + 1;
      }
      continue;
    }
    pending_high = 0;
    scratch_.push_back(c);
    ++p;
  }
  errors_.push_back(diag::unterminated_string(Span{start, p}));
  // An unterminated string still gets the decoded text read so far.
  tok_.value = intern(scratch_);
  pos_ = p;
}

// Reads a template piece from pos_ (just after ` or }) up to ` or ${.
void Lexer::read_template(bool head) {
  // head is true for the piece right after a backtick. While simple stays true, value is a slice
  // of the source. The first backslash or CR copies the text so far into scratch_, and cooking
  // continues there.
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  std::uint32_t p = pos_;
  const std::uint32_t start_text = p;
  bool simple = true;
  scratch_.clear();
  std::uint32_t pending_high = 0;
  while (p < n) {
    char c = src_[p];
    if (c == '`') {
      tok_.kind = head ? Tok::NoSubstitutionTemplate : Tok::TemplateTail;
      tok_.value = simple ? src_.substr(start_text, p - start_text) : intern(scratch_);
      pos_ = p + 1;
      return;
    }
    if (c == '$' && p + 1 < n && src_[p + 1] == '{') {
      tok_.kind = head ? Tok::TemplateHead : Tok::TemplateMiddle;
      tok_.value = simple ? src_.substr(start_text, p - start_text) : intern(scratch_);
      pos_ = p + 2;
      return;
    }
    if (c == '\\') {
      if (simple) {
        scratch_.assign(src_.data() + start_text, p - start_text);
        simple = false;
      }
      std::uint32_t esc = p;
      ++p;
      if (p >= n) break;
      std::size_t before = scratch_.size();
      EscapeResult r = read_escape(src_, p, scratch_, true, &pending_high);
      if (scratch_.size() == before || src_[esc + 1] != 'u') pending_high = 0;
      if (r == EscapeResult::Invalid) {
        // Invalid escapes produce no error here. The token is flagged instead, and legacy_octal
        // holds the first bad escape's position.
        tok_.invalid_escape = true;
        if (tok_.legacy_octal == 0) tok_.legacy_octal = esc + 1;  // position of the bad escape
      }
      continue;
    }
    pending_high = 0;
    if (c == '\r') {
      // CR and CR LF are one LF in the cooked value.
      if (simple) {
        scratch_.assign(src_.data() + start_text, p - start_text);
        simple = false;
      }
      scratch_.push_back('\n');
      ++p;
      if (p < n && src_[p] == '\n') ++p;
      continue;
    }
    if (!simple) scratch_.push_back(c);
    ++p;
  }
  // tok_.start is used for the span, so it must already point at the piece's opening ` or }.
  errors_.push_back(diag::unterminated_template(Span{tok_.start, p}));
  tok_.kind = head ? Tok::NoSubstitutionTemplate : Tok::TemplateTail;
  tok_.value = simple ? src_.substr(start_text, p - start_text) : intern(scratch_);
  pos_ = p;
}

// Re-reads from just after the '}' as a middle or tail piece. The flags are cleared first because
// read_template only sets them. tok_.start stays on the '}', and end is set here since
// read_template does not set it.
void Lexer::rescan_template_continuation() {
  // The current token is the '}' that ends a substitution.
  pos_ = tok_.start + 1;
  tok_.invalid_escape = false;
  tok_.legacy_octal = 0;
  read_template(false);
  tok_.end = pos_;
}

}  // namespace zoruze::js
