// Text helpers. Every function here accepts arbitrary bytes: an invalid UTF-8 sequence is
// never an error, it is replaced by U+FFFD (one per maximal subpart of a valid sequence, the
// Unicode "best practice" that browsers and most languages' lossy decoders follow).
#include "text.h"

#include <cstdint>

#include "unicode.h"

namespace zoruze::text {

namespace {

namespace uc = js::unicode;

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// The length (>= 1) of the invalid sequence at p: the longest prefix that could still have
// begun a valid sequence, or one byte. Only called where decode_utf8 has failed.
std::size_t invalid_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char b0 = p[0];
  unsigned char lo = 0x80, hi = 0xBF;
  std::size_t need = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t n = 1;
  if (p + n < end && p[n] >= lo && p[n] <= hi) {
    ++n;
    while (n <= need && p + n < end && (p[n] & 0xC0) == 0x80) ++n;
  }
  return n;
}

// Calls on_char(code point, bytes) for every character, with U+FFFD for invalid sequences
// (bytes then being the invalid bytes).
template <typename F>
void for_each_char(std::string_view s, F&& on_char) {
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    uc::Decoded d = uc::decode_utf8(p, end);
    if (d.length == 0) {
      std::size_t n = invalid_length(reinterpret_cast<const unsigned char*>(p),
                                     reinterpret_cast<const unsigned char*>(end));
      on_char(char32_t{0xFFFD}, std::string_view(p, n), false);
      p += n;
    } else {
      on_char(d.code_point, std::string_view(p, d.length), true);
      p += d.length;
    }
  }
}

void append_hex(std::string& out, std::uint32_t v, int min_digits) {
  static constexpr char digits[] = "0123456789abcdef";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = digits[v & 0xF];
    v >>= 4;
  } while (v != 0 || n < min_digits);
  while (n > 0) out += buf[--n];
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    uc::Decoded d = uc::decode_utf8(p, end);
    if (d.length == 0) return false;
    p += d.length;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for_each_char(bytes, [&](char32_t, std::string_view raw, bool valid) {
    if (valid)
      out += raw;
    else
      out += replacement;
  });
  return out;
}

std::string lossy_path_text(const std::filesystem::path& path) {
  return lossy_utf8(path.native());
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for_each_char(text, [&](char32_t c, std::string_view raw, bool valid) {
    switch (c) {
      case '"': out += "\\\""; return;
      case '\\': out += "\\\\"; return;
      case '\t': out += "\\t"; return;
      case '\r': out += "\\r"; return;
      case '\n': out += "\\n"; return;
      case '\0': out += "\\0"; return;
      default: break;
    }
    if (!valid) {
      out += replacement;
    } else if (!uc::is_printable(c) || uc::is_grapheme_extend(c)) {
      out += "\\u{";
      append_hex(out, c, 1);
      out += '}';
    } else {
      out += raw;
    }
  });
  out += '"';
  return out;
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for_each_char(text, [&](char32_t c, std::string_view raw, bool valid) {
    switch (c) {
      case '"': out += "\\\""; return;
      case '\\': out += "\\\\"; return;
      case '\b': out += "\\b"; return;
      case '\f': out += "\\f"; return;
      case '\n': out += "\\n"; return;
      case '\r': out += "\\r"; return;
      case '\t': out += "\\t"; return;
      default: break;
    }
    if (!valid) {
      out += replacement;
    } else if (c < 0x20) {
      out += "\\u";
      append_hex(out, c, 4);
    } else {
      out += raw;
    }
  });
  out += '"';
}

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_string(out, text);
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end) {
    uc::Decoded d = uc::decode_utf8(begin, end);
    if (d.length == 0 || !uc::is_white_space(d.code_point)) break;
    begin += d.length;
  }
  while (end > begin) {
    // The last character starts at the last byte that is not a continuation byte (at most
    // three bytes back); it counts only when it decodes to exactly the bytes up to `end`.
    const char* start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(*start) & 0xC0) == 0x80)
      --start;
    uc::Decoded d = uc::decode_utf8(start, end);
    if (d.length == 0 || start + d.length != end || !uc::is_white_space(d.code_point)) break;
    end = start;
  }
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

}  // namespace zoruze::text
