// Regular expression literals: body up to the closing '/', then validated flags.
#include <cctype>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "lexer.h"
#include "unicode.h"

namespace zoruze::js {

// Re-reads the token at tok_.start as a regular expression literal whose first byte is the opening
// '/'. value is the body between the slashes and flags is the run of identifier characters after
// it. pos_ and tok_.end are set past the flags.
void Lexer::rescan_regexp() {
  const std::uint32_t n = static_cast<std::uint32_t>(src_.size());
  const std::uint32_t start = tok_.start;
  std::uint32_t p = start + 1;
  // Inside [...] a '/' does not end the body, as in /[/]/. Brackets do not nest: the first ']'
  // closes the class.
  bool in_class = false;
  for (;;) {
    std::uint32_t len = 0;
    // A line terminator or end of source before the closing '/' ends the token there, with empty
    // flags.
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
    // The escaped byte is skipped so "\/" and "\]" end neither the body nor a class. Only one byte
    // of a multi-byte character is skipped, but its continuation bytes are 0x80 or above and
    // cannot be taken for '/', '[' or ']'. An escaped line terminator is left for the next pass,
    // which reports it as unterminated.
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
  // Every identifier character is consumed as part of the flags, even invalid ones, so /a/x
  // reports x instead of ending the token before it.
  while (p < n) {
    unsigned char c = static_cast<unsigned char>(src_[p]);
    bool id = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '$' || c == '\\';
    std::uint32_t len = 1;
    if (!id && c >= 0x80) {
      char32_t cp = peek_code_point(p, &len);
      id = len != 0 && unicode::is_id_continue(cp);
      // A byte that fails to decode still advances one byte, so the loop always progresses.
      if (len == 0) len = 1;
    }
    if (!id) break;
    static constexpr std::string_view valid = "dgimsuyv";
    // The flag's index in valid is its bit in seen: d=0, g=1, i=2, m=3, s=4, u=5, y=6, v=7.
    std::size_t bit = valid.find(static_cast<char>(c));
    // Digits, '$', '_', backslash and any non-ASCII character (len != 1) are never valid flags.
    if (bit == std::string_view::npos || len != 1) {
      errors_.push_back(diag::invalid_regexp_flag(Span{p, p + len}));
    } else if (seen & (1u << bit)) {
      // In /a/gg the second g is reported.
      errors_.push_back(diag::duplicate_regexp_flag(Span{p, p + 1}));
    } else {
      // Bits 5 and 7 are u and v, which is what the combined test after the loop checks.
      seen |= 1u << bit;
    }
    p += len;
  }
  // u and v together are not allowed.
  if ((seen & (1u << 5)) && (seen & (1u << 7)))
    errors_.push_back(diag::invalid_regexp_flag(Span{flags_start, p}));
  // flags holds the raw text, including any characters reported as invalid.
  tok_.flags = src_.substr(flags_start, p - flags_start);
  pos_ = p;
  tok_.end = p;
}

}  // namespace zoruze::js

namespace zoruze::js {

namespace {

// Recursive-descent check of a pattern's syntax: the full grammar with the u or v flag, the
// web-compatible (Annex B) grammar without.
class RegexpChecker {
 public:
  RegexpChecker(std::string_view p, bool unicode, bool sets) : p_(p), u_(unicode), v_(sets) {
    // named_ is set when some "(?<" opens a named group rather than a lookbehind. For example,
    // "(?<=a)" alone leaves it false. When it is set, \k must be a well-formed named reference
    // even without u.
    named_ = p.find("(?<") != std::string_view::npos &&
             (p.find("(?<=") == std::string_view::npos || has_named_group());
  }

  // Parses the whole pattern once and returns the first error message, or nullptr. Named
  // references are matched against all names only after the parse, so a reference before its
  // group, as in \k<x>(?<x>a), is accepted. Only with u does a numeric backreference above the
  // capture count fail, as in /(a)\2/u.
  const char* check() {
    std::size_t depth_guard = 0;
    (void)depth_guard;
    disjunction(0);
    if (error_) return error_;
    // disjunction stops at a ')' with no open group, so leftover input at the top level means a
    // stray ')'.
    if (i_ < p_.size()) return p_[i_] == ')' ? "Unmatched ')'" : "Unexpected character";
    if (u_ || named_) {
      for (std::string_view r : refs_) {
        bool found = false;
        for (std::string_view n : names_) found |= n == r;
        if (!found) return "Invalid named capture referenced";
      }
    }
    if (u_ && max_backref_ > groups_) return "Invalid escape";
    return nullptr;
  }

 private:
  bool has_named_group() const {
    // Scans for "(?<" followed by neither '=' nor '!'.
    for (std::size_t k = 0; k + 3 < p_.size(); ++k)
      if (p_[k] == '(' && p_[k + 1] == '?' && p_[k + 2] == '<' && p_[k + 3] != '=' && p_[k + 3] != '!')
        return true;
    return false;
  }
  bool at_end() const { return i_ >= p_.size(); }
  char peek(std::size_t k = 0) const { return i_ + k < p_.size() ? p_[i_ + k] : '\0'; }
  // Keeps only the first message and jumps i_ to the end, so every loop stops. Each caller tests
  // error_ after a call that may fail.
  void fail(const char* why) {
    if (!error_) error_ = why;
    i_ = p_.size();
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  static bool hex(char c) {
    return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  void disjunction(int depth) {
    (void)depth;
    // Names from each finished alternative are set aside before the next one starts, so the
    // duplicate test in group() sees only the current alternative and outer groups. All are
    // restored afterwards. (?<a>x)|(?<a>y) passes, but (?<a>x)(?<a>y) fails, and so does a later
    // (?<a>z) after the whole disjunction.
    std::size_t names_at = names_.size();
    std::vector<std::string_view> alternative_names;
    for (;;) {
      alternative();
      if (error_) return;
      // Names may repeat in different alternatives.
      if (peek() == '|') {
        alternative_names.insert(alternative_names.end(), names_.begin() + names_at, names_.end());
        names_.resize(names_at);
        ++i_;
        continue;
      }
      break;
    }
    names_.insert(names_.end(), alternative_names.begin(), alternative_names.end());
    (void)depth;
  }

  void alternative() {
    // '|' and ')' are left in place for disjunction and group to consume.
    while (!at_end() && peek() != '|' && peek() != ')') {
      term();
      if (error_) return;
    }
  }

  // {n}, {n,}, {n,m} at i_: its length, or 0.
  std::size_t braced_quantifier(std::size_t at, long* lo, long* hi) const {
    // p_[at] is '{'. The result is the length including both braces. hi is lo for {n}, m for
    // {n,m}, and -2 for {n,}. Numbers stop growing once past 100000000, so they stay within long.
    // For example, "{2,5}" returns 5 with lo 2 and hi 5, "{2,}" returns 4 with hi -2, and "{,5}"
    // returns 0.
    std::size_t k = at + 1;
    long a = 0, b = -1;
    std::size_t digits = 0;
    while (k < p_.size() && digit(p_[k])) {
      a = a < 100000000 ? a * 10 + (p_[k] - '0') : a;
      ++k;
      ++digits;
    }
    if (!digits) return 0;
    if (k < p_.size() && p_[k] == ',') {
      ++k;
      std::size_t d2 = 0;
      long c = 0;
      while (k < p_.size() && digit(p_[k])) {
        c = c < 100000000 ? c * 10 + (p_[k] - '0') : c;
        ++k;
        ++d2;
      }
      b = d2 ? c : -2;
    } else {
      b = a;
    }
    if (k >= p_.size() || p_[k] != '}') return 0;
    *lo = a;
    *hi = b;
    return k + 1 - at;
  }

  void term() {
    char c = peek();
    // Anchors, \b, \B and lookbehinds come back unquantifiable, so "^*" fails in quantifier().
    bool quantifiable = true;
    switch (c) {
      case '^':
      case '$':
        ++i_;
        quantifiable = false;
        break;
      case '\\':
        if (peek(1) == 'b' || peek(1) == 'B') {
          i_ += 2;
          quantifiable = false;
        } else {
          atom_escape();
        }
        break;
      case '(':
        quantifiable = group();
        break;
      case '.':
        ++i_;
        break;
      case '[':
        char_class();
        break;
      case '*':
      case '+':
      case '?':
        return fail("Nothing to repeat");
      // A complete {n} at the start of a term has nothing to repeat. Without u a lone '{', like
      // '}' and ']' below, is a literal character.
      case '{': {
        long lo, hi;
        if (braced_quantifier(i_, &lo, &hi)) return fail("Nothing to repeat");
        if (u_) return fail("Lone quantifier brackets");
        ++i_;
        break;
      }
      case '}':
      case ']':
        if (u_) return fail("Lone quantifier brackets");
        ++i_;
        break;
      default:
        // One byte at a time: a multi-byte character is read as several one-byte terms.
        ++i_;
        break;
    }
    if (error_) return;
    quantifier(quantifiable);
  }

  void quantifier(bool quantifiable) {
    char c = peek();
    std::size_t len = 0;
    if (c == '*' || c == '+' || c == '?') {
      len = 1;
    } else if (c == '{') {
      long lo, hi;
      len = braced_quantifier(i_, &lo, &hi);
      // hi is negative only for {n,}, which has no upper bound to compare. "a{5,2}" fails here,
      // before the quantifiable test.
      if (len && hi >= 0 && lo > hi) return fail("numbers out of order in {} quantifier");
      if (!len) return;  // a literal '{' (checked by the next term)
    } else {
      return;
    }
    if (!quantifiable) return fail("Nothing to repeat");
    i_ += len;
    // A trailing '?' makes the quantifier lazy. "a{2,}?" consumes five bytes.
    if (peek() == '?') ++i_;
  }

  // Returns whether the group may be quantified.
  bool group() {
    // Capturing groups, plain and named, are counted in groups_ for the backreference check in
    // check(). peek(1) is the character after "(?".
    ++i_;  // (
    bool quantifiable = true;
    if (peek() == '?') {
      char k = peek(1);
      if (k == ':') {
        i_ += 2;
      } else if (k == '=' || k == '!') {
        i_ += 2;
        quantifiable = !u_;  // Annex B allows quantified lookaheads
      } else if (k == '<' && (peek(2) == '=' || peek(2) == '!')) {
        i_ += 3;
        quantifiable = false;
      } else if (k == '<') {
        i_ += 2;
        std::size_t start = i_;
        while (!at_end() && peek() != '>') {
          char ch = peek();
          bool ok = ch == '$' || ch == '_' || ch == '\\' || static_cast<unsigned char>(ch) >= 0x80 ||
                    (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (digit(ch) && i_ > start);
          if (!ok) {
            fail("Invalid capture group name");
            return false;
          }
          ++i_;
        }
        if (at_end() || i_ == start) {
          fail("Invalid capture group name");
          return false;
        }
        std::string_view name = p_.substr(start, i_ - start);
        for (std::string_view n : names_)
          if (n == name) {
            fail("Duplicate capture group name");
            return false;
          }
        names_.push_back(name);
        ++i_;  // >
        ++groups_;
      } else {
        // Modifiers: (?ims-ims:...)
        std::size_t k2 = i_ + 1;
        // Modifiers are the letters i, m and s, each at most once across both sides, with at most
        // one '-', then ':'. A repeated letter stops the scan, so "(?i-i:" fails as an invalid
        // group.
        std::string seen;
        bool minus = false;
        while (k2 < p_.size() && (p_[k2] == 'i' || p_[k2] == 'm' || p_[k2] == 's' || (p_[k2] == '-' && !minus))) {
          if (p_[k2] == '-') minus = true;
          else if (seen.find(p_[k2]) != std::string::npos) break;
          else seen.push_back(p_[k2]);
          ++k2;
        }
        if (k2 < p_.size() && p_[k2] == ':' && (k2 > i_ + 1)) {
          i_ = k2 + 1;
        } else {
          fail("Invalid group");
          return false;
        }
      }
    } else {
      ++groups_;
    }
    // The depth limit bounds the recursion through disjunction, term and group.
    if (++depth_ > 1000) {
      fail("Too much nesting");
      return false;
    }
    disjunction(depth_);
    --depth_;
    if (error_) return false;
    if (peek() != ')') {
      fail("Unterminated group");
      return false;
    }
    ++i_;
    return quantifiable;
  }

  // After '\': one escape outside a class.
  void atom_escape() {
    ++i_;  // backslash
    if (at_end()) return fail("\\ at end of pattern");
    char c = peek();
    // All digits of a decimal escape are read, capped near 100000, and only the largest is kept.
    // check() compares it with the group count under u only.
    if (c >= '1' && c <= '9') {
      long n = 0;
      while (digit(peek())) {
        n = n < 100000 ? n * 10 + (peek() - '0') : n;
        ++i_;
      }
      if (n > max_backref_) max_backref_ = n;
      return;
    }
    if (c == 'k') {
      ++i_;
      // Without u and without named groups, \k is just the letter k, already consumed.
      if (u_ || named_) {
        if (peek() != '<') return fail("Invalid named reference");
        ++i_;
        std::size_t start = i_;
        while (!at_end() && peek() != '>') ++i_;
        if (at_end() || i_ == start) return fail("Invalid named reference");
        refs_.push_back(p_.substr(start, i_ - start));
        ++i_;
      }
      return;
    }
    character_escape(false);
  }

  // After '\' (i_ at the escaped character), in or outside a class.
  void character_escape(bool in_class) {
    // i_ moves past the escaped character first. Every case then reads what follows with peek() at
    // offset 0.
    char c = peek();
    ++i_;
    switch (c) {
      case 'd': case 'D': case 'w': case 'W': case 's': case 'S':
      case 'f': case 'n': case 'r': case 't': case 'v':
        return;
      case 'c': {
        char l = peek();
        if ((l >= 'a' && l <= 'z') || (l >= 'A' && l <= 'Z')) {
          ++i_;
          return;
        }
        // Inside a class without u, \c also accepts a digit or '_'.
        if (in_class && !u_ && (digit(l) || l == '_')) {
          ++i_;
          return;
        }
        if (u_) return fail("Invalid unicode escape");
        --i_;  // Annex B: `\c` is a backslash and a c
        ++i_;
        return;
      }
      case '0':
        // Under u, \0 followed by a digit, as in "\01", is rejected.
        if (u_ && digit(peek())) return fail("Invalid decimal escape");
        return;
      case 'x':
        if (hex(peek()) && hex(peek(1))) {
          i_ += 2;
          return;
        }
        if (u_) return fail("Invalid escape");
        return;
      case 'u':
        if (peek() == '{' && u_) {
          ++i_;
          std::size_t d = 0;
          unsigned long v = 0;
          while (hex(peek())) {
            // Once v reaches 0x1000000 it stops growing, so a long run of hex digits still ends
            // above 0x10FFFF and fails instead of overflowing.
            v = v < 0x1000000 ? v * 16 + static_cast<unsigned long>(std::isdigit(static_cast<unsigned char>(peek())) ? peek() - '0' : (peek() | 0x20) - 'a' + 10) : v;
            ++i_;
            ++d;
          }
          if (!d || peek() != '}' || v > 0x10FFFF) return fail("Invalid Unicode escape");
          ++i_;
          return;
        }
        if (hex(peek()) && hex(peek(1)) && hex(peek(2)) && hex(peek(3))) {
          i_ += 4;
          return;
        }
        if (u_) return fail("Invalid Unicode escape");
        return;
      case 'p':
      case 'P':
        // Without u, \p and \P are the letters p and P. Under u only the name's characters are
        // checked, not whether the property exists.
        if (!u_) return;
        if (peek() != '{') return fail("Invalid property name");
        ++i_;
        {
          std::size_t start = i_;
          while (!at_end() && peek() != '}') {
            char ch = peek();
            if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || digit(ch) || ch == '_' || ch == '='))
              return fail("Invalid property name");
            ++i_;
          }
          if (at_end() || i_ == start) return fail("Invalid property name");
          ++i_;
        }
        return;
      case '-':
        // Under u, \- is allowed only inside a class.
        if (u_ && !in_class) return fail("Invalid escape");
        return;
      default:
        if (digit(c)) {
          if (u_ && in_class) return fail("Invalid class escape");
          return;
        }
        if (u_) {
          // Under u, an identity escape must be a syntax character or '/'. In a v-mode class the
          // listed punctuators are allowed too.
          static constexpr std::string_view syntax = "^$\\.*+?()[]{}|/";
          if (syntax.find(c) == std::string_view::npos) {
            if (!(v_ && in_class && std::string_view("&-!#%,:;<=>@`~").find(c) != std::string_view::npos))
              return fail("Invalid escape");
          }
        }
        // Only reached without u, since non-ASCII fails the u test above. The whole UTF-8 sequence
        // is consumed as one escaped character.
        if (static_cast<unsigned char>(c) >= 0x80) {
          // skip the rest of a UTF-8 sequence
          while (!at_end() && (static_cast<unsigned char>(peek()) & 0xC0) == 0x80) ++i_;
        }
        return;
    }
  }

  // One class atom: returns its code unit (for range checks) or -1 for a class escape.
  long class_atom() {
    // Returns the atom's code point for range checks, or -1 for a class escape (\d, \w, \s, \p and
    // their capitals). -2 marks an escape whose value is not computed, so range checks skip it. \b
    // inside a class is backspace, 8.
    char c = peek();
    if (c == '\\') {
      ++i_;
      if (at_end()) {
        fail("\\ at end of pattern");
        return -1;
      }
      char e = peek();
      std::size_t before = i_;
      if (e == 'b') {
        ++i_;
        return 8;
      }
      if (e == 'd' || e == 'D' || e == 'w' || e == 'W' || e == 's' || e == 'S' || e == 'p' || e == 'P') {
        character_escape(true);
        return -1;
      }
      character_escape(true);
      if (error_) return -1;
      // One byte consumed means a single-character escape, and its value is that character or the
      // listed control code.
      if (i_ == before + 1) {
        switch (e) {
          case 'n': return '\n';
          case 't': return '\t';
          case 'r': return '\r';
          case 'f': return '\f';
          case 'v': return '\v';
          case '0': return 0;
          default: return static_cast<unsigned char>(e) < 0x80 ? e : 0x80;
        }
      }
      std::string_view esc = p_.substr(before, i_ - before);
      auto hex_value = [](std::string_view digits) {
        long v = 0;
        for (char h : digits)
          if (v <= 0x10FFFF && hex(h)) v = v * 16 + (digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
        return v;
      };
      if (esc[0] == 'x' && esc.size() == 3) return hex_value(esc.substr(1));
      // The braced test must come before the length-5 test, because "u{41}" is also five bytes.
      // substr strips "u{" and "}".
      if (esc[0] == 'u' && esc.size() > 2 && esc[1] == '{') return hex_value(esc.substr(2, esc.size() - 3));
      if (esc[0] == 'u' && esc.size() == 5) {
        long v = hex_value(esc.substr(1));
        // \uD834\uDF06 is one code point with the u flag.
        if (u_ && v >= 0xD800 && v <= 0xDBFF && peek() == '\\' && peek(1) == 'u' && hex(peek(2)) &&
            hex(peek(3)) && hex(peek(4)) && hex(peek(5))) {
          long lo = hex_value(p_.substr(i_ + 2, 4));
          if (lo >= 0xDC00 && lo <= 0xDFFF) {
            i_ += 6;
            return 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
          }
        }
        return v;
      }
      return -2;  // unknown value: no range check
    }
    // A byte that fails to decode counts as one atom with its own byte value.
    unicode::Decoded d = unicode::decode_utf8(p_.data() + i_, p_.data() + p_.size());
    std::size_t len = d.length ? d.length : 1;
    i_ += len;
    return d.length ? static_cast<long>(d.code_point) : static_cast<unsigned char>(c);
  }

  void char_class() {
    ++i_;  // [
    if (peek() == '^') ++i_;
    // In v mode only bracket balance is checked. An escape skips two bytes so an escaped bracket
    // does not count.
    if (v_) {
      // Set notation: nested classes, && and --; checked for balance only.
      int depth = 1;
      while (!at_end() && depth > 0) {
        char c = peek();
        if (c == '\\') {
          i_ += 2;
          continue;
        }
        if (c == '[') ++depth;
        else if (c == ']') --depth;
        ++i_;
      }
      if (depth) fail("Unterminated character class");
      return;
    }
    while (!at_end() && peek() != ']') {
      long a = class_atom();
      if (error_) return;
      // A '-' starts a range only when it is not the last character and not right before ']'. For
      // example, [a-] holds a literal '-'.
      if (peek() == '-' && peek(1) != ']' && i_ + 1 < p_.size()) {
        ++i_;
        long b = class_atom();
        if (error_) return;
        if (a == -1 || b == -1) {
          // Without u, a range with a class escape, as in [\d-z], is accepted.
          if (u_) return fail("Invalid character class");
          continue;
        }
        // [z-a] fails. Endpoints marked -2 skip the check.
        if (a >= 0 && b >= 0 && a > b) return fail("Range out of order in character class");
      }
    }
    if (at_end()) return fail("Unterminated character class");
    ++i_;  // ]
  }

  std::string_view p_;
  bool u_;
  bool v_;
  bool named_ = false;
  std::size_t i_ = 0;
  const char* error_ = nullptr;
  long groups_ = 0;
  int depth_ = 0;  // nesting of groups
  long max_backref_ = 0;
  // Names and references are views into p_, so the pattern must outlive the checker.
  std::vector<std::string_view> names_;
  std::vector<std::string_view> refs_;
};

}  // namespace

const char* check_regexp_pattern(std::string_view pattern, std::string_view flags) {
  // v turns on both the unicode grammar and set notation.
  bool v = flags.find('v') != std::string_view::npos;
  bool u = v || flags.find('u') != std::string_view::npos;
  RegexpChecker checker(pattern, u, v);
  // The message is a string literal, or nullptr when the pattern is accepted.
  return checker.check();
}

}  // namespace zoruze::js
