// UTF-8 decoding and encoding (the property tables live in unicode_tables.cc).
#include "unicode.h"

namespace zoruze::js::unicode {

// Reads s[0] with no bound check, so callers must pass p < end; every failure returns the default
// Decoded, whose length is 0.
Decoded decode_utf8(const char* p, const char* end) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  const std::size_t avail = static_cast<std::size_t>(end - p);
  const unsigned char b0 = s[0];
  if (b0 < 0x80) return {b0, 1};
  // Checks the index against the bytes left before reading, so a sequence cut short at end fails
  // instead of reading past it.
  auto cont = [&](std::size_t i) { return i < avail && (s[i] & 0xC0) == 0x80; };
  // Starting at 0xC2 rejects overlong two-byte forms, since 0xC0 and 0xC1 could only encode values
  // below 0x80.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (!cont(1)) return {};
    return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (s[1] & 0x3F)), 2};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return {};
    char32_t c = ((b0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    // Example: E2 82 AC gives (2<<12)|(2<<6)|0x2C = 0x20AC; values below 0x800 are overlong and
    // D800–DFFF are surrogates.
    if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return {};
    return {c, 3};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return {};
    char32_t c = ((b0 & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
    // This also rejects an F4 lead whose next byte pushes the value past U+10FFFF.
    if (c < 0x10000 || c > 0x10FFFF) return {};
    return {c, 4};
  }
  // Stray continuation bytes 80–BF and leads F5–FF end here.
  return {};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace zoruze::js::unicode
