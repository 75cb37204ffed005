// Numeric literals: decimal, hex, octal, binary, BigInt, separators, legacy octal.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "diagnostics.h"
#include "lexer.h"
#include "lexer_tables.h"
#include "unicode.h"

namespace zoruze::js {

namespace {

// Returns the digit's value in bases up to 36. Any other character gives 99, which is at least
// every radix used, so a caller's `d >= radix` test stops on it. For example, 'f' gives 15 and
// stops an octal scan.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

// Reads the literal at pos_ into tok_ (kind, number, value) and leaves pos_ just past it. Problems
// are pushed to errors_ and scanning goes on, so a token is always produced. The character at pos_
// is read without a bounds check, so pos_ must lie inside the source.
void Lexer::read_number() {
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  const std::uint32_t start = pos_;
  // Past the end this yields '\0', which matches no digit, letter, sign or separator, so every
  // lookahead below stays in range.
  auto at = [&](std::uint32_t p) -> char { return p < n ? src_[p] : '\0'; };
  tok_.kind = Tok::Number;
  {
    // Fast path: a decimal integer of at most 15 digits (exact as a double) without a leading
    // zero, followed by nothing that continues a number or starts a name.
    const char* data = src_.data();
    std::uint32_t q = pos_;
    std::uint64_t v = 0;
    // The loop may run past 15 digits and wrap v, but the length test below then rejects the fast
    // path. Fifteen digits are at most 999999999999999, below 2^53, so the conversion to double is
    // exact.
    while (q < n && data[q] >= '0' && data[q] <= '9') {
      v = v * 10 + static_cast<std::uint64_t>(data[q] - '0');
      ++q;
    }
    const std::uint32_t len = q - pos_;
    // "0" followed by more digits ("017") goes to the leading-zero branch. So does any next byte
    // that is '.', a backslash, non-ASCII, or marked in id_continue. All of these need the full
    // scan, for example "12.5".
    if (len >= 1 && len <= 15 && !(data[pos_] == '0' && len > 1) &&
        (q >= n || (!lexer_tables::id_continue[static_cast<unsigned char>(data[q])] &&
                    data[q] != '.' && data[q] != '\\' && static_cast<unsigned char>(data[q]) < 0x80))) {
      tok_.number = static_cast<double>(v);
      tok_.value = src_.substr(pos_, len);
      pos_ = q;
      return;
    }
  }
  // Cleared by a fraction, an exponent or any leading-zero form, so a trailing 'n' on "1.5n" or
  // "017n" is reported as invalid.
  bool bigint_ok = true;
  bool is_bigint = false;

  // Digits of `radix` with separators; returns the count of digits read.
  auto digits = [&](int radix, bool separators, double* value) {
    // Reports a '_' that is not allowed, that comes first, or that follows another '_', and
    // consumes it anyway so scanning continues. For "1__2" only the second '_' is reported. For
    // "1_" the loop ends with last_sep set and the trailing '_' is reported after it.
    int count = 0;
    bool last_sep = false;
    while (pos_ < n) {
      char c = src_[pos_];
      if (c == '_') {
        if (!separators || count == 0 || last_sep) {
          errors_.push_back(diag::numeric_separator(Span{pos_, pos_ + 1}));
        }
        last_sep = true;
        ++pos_;
        continue;
      }
      int d = digit_value(c);
      if (d >= radix) break;
      if (value) *value = *value * radix + d;
      last_sep = false;
      ++count;
      ++pos_;
    }
    if (last_sep) errors_.push_back(diag::numeric_separator(Span{pos_ - 1, pos_}));
    return count;
  };

  char c = src_[pos_];
  char c1 = at(pos_ + 1);
  if (c == '0' && (c1 == 'x' || c1 == 'X' || c1 == 'o' || c1 == 'O' || c1 == 'b' || c1 == 'B')) {
    // Radix comes from the letter after '0'. The value builds up as a double, so hex literals
    // above 2^53 round as they are read.
    int radix = (c1 == 'x' || c1 == 'X') ? 16 : (c1 == 'o' || c1 == 'O') ? 8 : 2;
    pos_ += 2;
    double v = 0;
    if (at(pos_) == '_') errors_.push_back(diag::numeric_separator(Span{pos_, pos_ + 1}));
    // A bare prefix such as "0x" reads zero digits and is invalid_number over the prefix.
    if (digits(radix, true, &v) == 0) errors_.push_back(diag::invalid_number(Span{start, pos_}));
    tok_.number = v;
  } else if (c == '0' && at(pos_ + 1) >= '0' && at(pos_ + 1) <= '9') {
    // Legacy octal (017) or a decimal with a leading zero (08, 09.5).
    tok_.legacy_octal = start + 1;
    // start + 1 can never be zero, so a nonzero legacy_octal marks the token for its callers.
    bigint_ok = false;
    std::uint32_t p = pos_ + 1;
    bool octal = true;
    // All decimal digits are scanned first. One 8 or 9 turns the literal into a decimal with a
    // leading zero: "019" is nineteen, "017" stays octal.
    while (p < n && src_[p] >= '0' && src_[p] <= '9') {
      if (src_[p] >= '8') octal = false;
      ++p;
    }
    if (octal) {
      double v = 0;
      // For "017": 0*8+1 = 1, then 1*8+7 = 15.
      for (std::uint32_t q = pos_ + 1; q < p; ++q) v = v * 8 + (src_[q] - '0');
      pos_ = p;
      tok_.number = v;
      // Neither leading-zero form allows separators, so a following '_' is reported here rather
      // than consumed.
      if (at(pos_) == '_') errors_.push_back(diag::numeric_separator(Span{pos_, pos_ + 1}));
    } else {
      pos_ = p;
      if (at(pos_) == '.') {
        ++pos_;
        while (pos_ < n && src_[pos_] >= '0' && src_[pos_] <= '9') ++pos_;
      }
      // The exponent is taken only when a digit follows the optional sign. In "09e" the 'e' stays
      // unread and the identifier-after-number check reports it.
      if (at(pos_) == 'e' || at(pos_) == 'E') {
        std::uint32_t q = pos_ + 1;
        if (at(q) == '+' || at(q) == '-') ++q;
        if (at(q) >= '0' && at(q) <= '9') {
          pos_ = q;
          while (pos_ < n && src_[pos_] >= '0' && src_[pos_] <= '9') ++pos_;
        }
      }
      std::string_view text = src_.substr(start, pos_ - start);
      double v = 0;
      // from_chars accepts leading zeros, so "09.5" converts to 9.5.
      std::from_chars(text.data(), text.data() + text.size(), v);
      tok_.number = v;
      if (at(pos_) == '_') errors_.push_back(diag::numeric_separator(Span{pos_, pos_ + 1}));
    }
  } else {
    bool has_sep = false;
    bool plain_int = true;
    // digits() would accept "0_1" because a digit was already counted, so the separator after a
    // lone leading zero is reported here.
    if (c == '0' && at(pos_ + 1) == '_')
      errors_.push_back(diag::numeric_separator(Span{pos_ + 1, pos_ + 2}));  // 0_1
    // A literal such as ".5" starts at the dot and has no integer part.
    if (c != '.') {
      std::uint32_t s = pos_;
      digits(10, true, nullptr);
      // has_sep records whether any '_' was consumed, since from_chars cannot parse separators.
      for (std::uint32_t q = s; q < pos_; ++q) has_sep |= src_[q] == '_';
    }
    if (at(pos_) == '.') {
      plain_int = false;
      bigint_ok = false;
      ++pos_;
      if (at(pos_) == '_') errors_.push_back(diag::numeric_separator(Span{pos_, pos_ + 1}));
      std::uint32_t s = pos_;
      digits(10, true, nullptr);
      for (std::uint32_t q = s; q < pos_; ++q) has_sep |= src_[q] == '_';
    }
    if (at(pos_) == 'e' || at(pos_) == 'E') {
      plain_int = false;
      bigint_ok = false;
      ++pos_;
      if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
      if (at(pos_) == '_') errors_.push_back(diag::numeric_separator(Span{pos_, pos_ + 1}));
      std::uint32_t s = pos_;
      // An exponent with no digits, such as "1e" or "1e+", is invalid_number.
      if (digits(10, true, nullptr) == 0)
        errors_.push_back(diag::invalid_number(Span{start, pos_}));
      for (std::uint32_t q = s; q < pos_; ++q) has_sep |= src_[q] == '_';
    }
    (void)plain_int;
    std::string_view text = src_.substr(start, pos_ - start);
    double v = 0;
    if (has_sep) {
      // Separators are stripped into a 512-byte stack buffer when the text fits, otherwise into a
      // heap string, before conversion. "1_000.5" becomes "1000.5".
      char buf[512];
      std::size_t len = 0;
      std::string tmp;
      if (text.size() < sizeof buf) {
        for (char ch : text)
          if (ch != '_') buf[len++] = ch;
        std::from_chars(buf, buf + len, v);
      } else {
        for (char ch : text)
          if (ch != '_') tmp.push_back(ch);
        std::from_chars(tmp.data(), tmp.data() + tmp.size(), v);
      }
    } else {
      auto r = std::from_chars(text.data(), text.data() + text.size(), v);
      // from_chars leaves v unchanged on out_of_range, for example "1e400". strtod instead returns
      // HUGE_VAL for overflow, or a tiny value for underflow.
      if (r.ec == std::errc::result_out_of_range) v = std::strtod(std::string(text).c_str(), nullptr);
    }
    tok_.number = v;
  }
  // The 'n' is consumed even when not allowed, so the diagnostic and the token cover it.
  if (at(pos_) == 'n') {
    if (!bigint_ok) errors_.push_back(diag::invalid_number(Span{start, pos_ + 1}));
    ++pos_;
    is_bigint = true;
  }
  // An identifier start or a digit may not follow a number.
  if (pos_ < n) {
    // A letter, '_', '$', backslash or digit right after the literal is an error. Examples are
    // "3in" and "0b12", where '2' ended the binary digits. Non-ASCII bytes are decoded and tested
    // with is_id_start.
    unsigned char d = static_cast<unsigned char>(src_[pos_]);
    bool bad = (d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z') || d == '_' || d == '$' ||
               d == '\\' || (d >= '0' && d <= '9');
    if (!bad && d >= 0x80) {
      std::uint32_t len = 0;
      char32_t cp = peek_code_point(pos_, &len);
      bad = len != 0 && unicode::is_id_start(cp);
    }
    if (bad) {
      std::uint32_t e = pos_ + 1;
      // The span runs from the literal's start through the first byte of the offending character.
      errors_.push_back(diag::identifier_after_number(Span{start, e}));
    }
  }
  if (is_bigint) tok_.kind = Tok::BigInt;
  // value is the full source text, including prefix, separators and the 'n'.
  tok_.value = src_.substr(start, pos_ - start);
}

}  // namespace zoruze::js
