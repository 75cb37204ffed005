// The printer. One code path for both modes: soft_space() and line_break() vanish when
// minifying, hard_space() stays. Tokens are glued only when that is safe: word() puts a blank
// between two identifier-like tokens, op() between operator characters that would otherwise
// lex as another token (`+ +`, `- -`, `/ /`, `<!--`, `-->`).
//
// Parentheses come from precedence (`Prec`) and a few context flags:
//   ForbidIn     `in` may not appear bare (for-statement initialisers)
//   ForbidCall   a call may not appear bare (callee of `new`)
//   ForbidChain  an optional chain ends here (object, callee or tag)
//   InCallee     the leftmost part of a call's callee (a pure call there is wrapped, so its
//                annotation cannot be read as marking the outer call)
// and from output positions: an expression statement must not begin with `{`, `function`,
// `class` or `let`, an arrow body not with `{`, an `export default` expression not with
// `function` or `class` (the start offsets below).
//
// Comments are not attached to nodes: they are taken in source order from Program.comments at
// the starts of statements, class members, properties, array elements, call arguments,
// declarators and expressions, and on the same line after a statement or an expression; a
// comment that reaches none of these points is written after its statement. Pure annotations are not taken from the comment list: the `pure` flag of a call
// or `new` prints "/* @__PURE__ */" right before it.

#include "printer_impl.h"

namespace zoruze::js::printer_detail {

std::string_view Printer::comment_text(const Comment& c) const {
  if (c.span.end > source_.size() || c.span.start > c.span.end) return {};
  return source_.substr(c.span.start, c.span.end - c.span.start);
}

void Printer::write_comment(const Comment& c, After after) {
  std::string_view text = comment_text(c);
  if (text.empty()) return;
  if (c.kind == CommentKind::Line) {
    // HTML-like comments become ordinary line comments (a module cannot hold them).
    if (text.substr(0, 4) == "<!--") text.remove_prefix(4);
    else if (text.substr(0, 3) == "-->") text.remove_prefix(3);
    else text.remove_prefix(2);
    bool line_start = at_line_start_;
    flush_indent();
    if (!out_.empty() && !line_start && (out_.back() == '/' || (out_.back() != ' ' && !minify_)))
      out_ += ' ';
    write("//");
    out_ += text;
    out_ += '\n';
    at_line_start_ = true;
    return;
  }
  bool line_start = at_line_start_;
  flush_indent();
  // After a `/` (division or a regular expression), `/*` would read as `//`.
  if (!out_.empty() && !line_start &&
      (out_.back() == '/' || (!minify_ && out_.back() != ' ' && out_.back() != '(' &&
                               out_.back() != '[' && out_.back() != '\t')))
    out_ += ' ';
  write(text);
  if (after == After::Line) line_break();
  else if (after == After::Space) soft_space();
}

void Printer::load_comment() {
  const NodeList<Comment>& cs = program_.comments;
  if (next_comment_ >= cs.size) {
    comment_start_ = comment_end_ = comment_trail_from_ = UINT32_MAX;
    return;
  }
  const Comment& c = cs[next_comment_];
  comment_start_ = c.span.start;
  comment_end_ = c.span.end;
  comment_trail_from_ = UINT32_MAX;
  if (c.preceded_by_newline || c.span.start > source_.size()) return;
  std::uint32_t from = c.span.start;
  while (from > 0 && (source_[from - 1] == ' ' || source_[from - 1] == '\t')) --from;
  comment_trail_from_ = from;
}

// Writes every comment not yet written that ends at or before `pos`.
void Printer::write_leading_comments(std::uint32_t pos, bool own_line) {
  const NodeList<Comment>& cs = program_.comments;
  while (next_comment_ < cs.size && cs[next_comment_].span.end <= pos) {
    const Comment& c = cs[next_comment_];
    next_comment();
    if (c.kind == CommentKind::Block && is_pure_comment(comment_text(c))) continue;
    write_comment(c, own_line ? After::Line : After::Space);
  }
}

// After a statement: comments left inside it, then those on the same line after it.
void Printer::write_trailing_comments(const Node* s) {
  if (s->span.end == 0) return;
  const NodeList<Comment>& cs = program_.comments;
  bool wrote = false;
  bool own_lines = false;
  std::uint32_t after = s->span.end;
  while (next_comment_ < cs.size) {
    const Comment& c = cs[next_comment_];
    bool inside = c.span.start < s->span.end;
    bool same_line = !inside && !c.preceded_by_newline && only_blanks(after, c.span.start);
    if (!inside && !same_line) break;
    next_comment();
    if (!inside) after = c.span.end;
    if (c.kind == CommentKind::Block && is_pure_comment(comment_text(c))) continue;
    if (!wrote) soft_space();
    wrote = true;
    // Once a line break has been written (a line comment, a block comment of several lines)
    // the rest go on lines of their own, as they will be read back.
    if (own_lines) line_break();
    write_comment(c, own_lines ? After::Line : After::Nothing);
    if (c.kind == CommentKind::Line || comment_text(c).find('\n') != std::string_view::npos)
      own_lines = true;
  }
}

bool Printer::only_blanks(std::uint32_t from, std::uint32_t to) const {
  if (to > source_.size() || from > to) return false;
  for (std::uint32_t i = from; i < to; ++i) {
    char c = source_[i];
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

void Printer::write_pure() {
  flush_indent();
  std::size_t at = out_.size();
  out_ += minify_ ? "/* @__PURE__ */"sv : "/* @__PURE__ */ "sv;
  // The annotation does not count as the start of a statement or arrow body.
  advance_marks(at);
}

}  // namespace zoruze::js::printer_detail

namespace zoruze::js {

using printer_detail::Printer;
using printer_detail::hex_digits;

namespace printer_detail {

// Whether none of eight bytes needs an escape or a look at what follows: each is in
// 0x20..0x7E and none is `"`, `\\` or `<`. (x - n) & ~x & 0x80 is nonzero in some lane exactly
// when some byte is below n; with n = 1 after an XOR, when some byte equals the other operand.
inline bool plain_string_word(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t high = 0x80 * ones;
  auto below = [&](std::uint64_t y, std::uint64_t n) { return (y - n * ones) & ~y & high; };
  std::uint64_t bad = (x & high) | below(x, 0x20) | below(x ^ (0x7F * ones), 1) |
                      below(x ^ ('"' * ones), 1) | below(x ^ ('\\' * ones), 1) |
                      below(x ^ ('<' * ones), 1);
  return bad == 0;
}

template <typename Out>
void append_quoted(Out& out, std::string_view value) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(value.data());
  const auto* end = p + value.size();
  while (p < end) {
    unsigned char c = *p;
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '<') {
      // a run of bytes that stand for themselves, copied at once; found eight at a time
      const auto* run = p;
      ++p;
      while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (!plain_string_word(w)) break;
        p += 8;
      }
      while (p < end && *p >= 0x20 && *p < 0x7f && *p != '"' && *p != '\\' && *p != '<') ++p;
      out += std::string_view(reinterpret_cast<const char*>(run),
                              static_cast<std::size_t>(p - run));
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; ++p; continue;
      case '\\': out += "\\\\"; ++p; continue;
      case '\n': out += "\\n"; ++p; continue;
      case '\r': out += "\\r"; ++p; continue;
      case '\t': out += "\\t"; ++p; continue;
      case '\b': out += "\\b"; ++p; continue;
      case '\f': out += "\\f"; ++p; continue;
      case '\v': out += "\\v"; ++p; continue;
      case '<': {
        // `</script` would end an inline script element.
        out += '<';
        ++p;
        if (end - p >= 7 && *p == '/') {
          static constexpr char script[] = "script";
          bool match = true;
          for (int i = 0; i < 6; ++i) {
            unsigned char s = p[1 + i];
            if (s >= 'A' && s <= 'Z') s = static_cast<unsigned char>(s + 32);
            if (s != static_cast<unsigned char>(script[i])) match = false;
          }
          if (match) out += '\\';
        }
        continue;
      }
      default: break;
    }
    if (c == 0) {
      bool digit_next = p + 1 < end && p[1] >= '0' && p[1] <= '9';
      out += digit_next ? "\\x00"sv : "\\0"sv;
      ++p;
      continue;
    }
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += hex_digits[c >> 4];
      out += hex_digits[c & 15];
      ++p;
      continue;
    }
    // Non-ASCII: a lone surrogate (ED A0..BF xx), the line terminators U+2028/U+2029, C1
    // controls and U+FEFF become escapes; everything else stays as it is.
    std::uint32_t cp = 0;
    int len = 1;
    if (c >= 0xF0 && end - p >= 4) {
      cp = ((c & 7u) << 18) | ((p[1] & 63u) << 12) | ((p[2] & 63u) << 6) | (p[3] & 63u);
      len = 4;
    } else if (c >= 0xE0 && end - p >= 3) {
      cp = ((c & 15u) << 12) | ((p[1] & 63u) << 6) | (p[2] & 63u);
      len = 3;
    } else if (c >= 0xC0 && end - p >= 2) {
      cp = ((c & 31u) << 6) | (p[1] & 63u);
      len = 2;
    } else {
      cp = 0xFFFD;  // a stray byte: not reachable from a decoded value
      out += "\\uFFFD";
      ++p;
      continue;
    }
    bool escape = (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0x2028 || cp == 0x2029 ||
                  (cp >= 0x80 && cp <= 0x9F) || cp == 0xFEFF;
    if (escape) {
      if (cp <= 0xFF) {
        out += "\\x";
        out += hex_digits[cp >> 4];
        out += hex_digits[cp & 15];
      } else {
        out += "\\u";
        out += hex_digits[(cp >> 12) & 15];
        out += hex_digits[(cp >> 8) & 15];
        out += hex_digits[(cp >> 4) & 15];
        out += hex_digits[cp & 15];
      }
    } else {
      out += std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
    }
    p += len;
  }
  out += '"';
}

template void append_quoted(OutputBuffer& out, std::string_view value);

}  // namespace printer_detail

void append_string_literal(std::string& out, std::string_view value) {
  printer_detail::append_quoted(out, value);
}

bool print_checked(const Program& program, std::string_view source, const PrintOptions& options,
                   std::string& out, std::string& error) {
  Printer printer(program, source, options);
  return printer.run(out, error);
}

std::string print(const Program& program, std::string_view source, const PrintOptions& options) {
  std::string out;
  std::string error;
  if (!print_checked(program, source, options, out, error)) return {};
  return out;
}

}  // namespace zoruze::js
