// Byte tables of the lexer's hot paths: what a byte is between tokens, what token it starts,
// whether it continues an ASCII name, the kind of the one-byte punctuators, and the reserved
// words.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lexer.h"

namespace zoruze::js::lexer_tables {

// Byte classes between tokens.
enum TriviaClass : unsigned char {
  kNotTrivia,  // a token starts here
  kBlank,      // space, tab, vertical tab, form feed
  kNewline,    // LF, CR
  kSlash,      // a comment, or a token
  kLess,       // <!-- in a script, or a token
  kMinus,      // --> first on a line in a script, or a token
  kHigh,       // a byte of a multi-byte character
};

inline constexpr auto trivia_class = [] {
  std::array<TriviaClass, 256> t{};
  t[' '] = t['\t'] = t['\v'] = t['\f'] = kBlank;
  t['\n'] = t['\r'] = kNewline;
  t['/'] = kSlash;
  t['<'] = kLess;
  t['-'] = kMinus;
  for (int c = 0x80; c < 256; ++c) t[c] = kHigh;
  return t;
}();

// What the first byte of a token starts.
enum StartClass : unsigned char {
  kStartPunctuator,  // one of several punctuators
  kStartSingle,      // a punctuator of this one byte only
  kStartName,        // ASCII letter, _, $
  kStartSlowName,    // \ or a byte of a multi-byte character
  kStartDigit,
  kStartQuote,
  kStartBacktick,
  kStartDot,
  kStartHash,
};

inline constexpr auto start_class = [] {
  std::array<StartClass, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kStartName;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kStartName;
  t['_'] = t['$'] = kStartName;
  t['\\'] = kStartSlowName;
  for (int c = 0x80; c < 256; ++c) t[c] = kStartSlowName;
  for (int c = '0'; c <= '9'; ++c) t[c] = kStartDigit;
  t['"'] = t['\''] = kStartQuote;
  t['`'] = kStartBacktick;
  t['.'] = kStartDot;
  t['#'] = kStartHash;
  for (unsigned char c : {'{', '}', '(', ')', '[', ']', ';', ',', ':', '~', '@', '>'})
    t[c] = kStartSingle;
  return t;
}();

// The kind of a kStartSingle byte ('>' is joined into >>, >= ... by rescan_greater).
inline constexpr auto single_kind = [] {
  std::array<Tok, 256> t{};
  t['{'] = Tok::LBrace;
  t['}'] = Tok::RBrace;
  t['('] = Tok::LParen;
  t[')'] = Tok::RParen;
  t['['] = Tok::LBracket;
  t[']'] = Tok::RBracket;
  t[';'] = Tok::Semicolon;
  t[','] = Tok::Comma;
  t[':'] = Tok::Colon;
  t['~'] = Tok::Tilde;
  t['@'] = Tok::At;
  t['>'] = Tok::Gt;
  return t;
}();

// ASCII bytes that continue a name.
inline constexpr auto id_continue = [] {
  std::array<bool, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  t['_'] = t['$'] = true;
  return t;
}();

template <std::size_t N>
inline bool spelled(const char* p, const char (&word)[N]) {
  return std::memcmp(p, word, N - 1) == 0;  // a constant length: compiled to word compares
}

// The reserved word spelled by `name`, or Identifier. Reserved words are 2 to 10 lowercase
// letters: by length, then by first letter.
[[gnu::always_inline]] inline Tok reserved_word(std::string_view name) {
  const char* p = name.data();
  if (name.size() < 2 || name.size() > 10 || p[0] < 'a' || p[0] > 'z') return Tok::Identifier;
  const char* r = p + 1;  // after the first letter
  switch (name.size()) {
    case 2:
      switch (p[0]) {
        case 'd': if (p[1] == 'o') return Tok::Do; break;
        case 'i':
          if (p[1] == 'f') return Tok::If;
          if (p[1] == 'n') return Tok::In;
          break;
      }
      break;
    case 3:
      switch (p[0]) {
        case 'f': if (spelled(r, "or")) return Tok::For; break;
        case 'n': if (spelled(r, "ew")) return Tok::New; break;
        case 't': if (spelled(r, "ry")) return Tok::Try; break;
        case 'v': if (spelled(r, "ar")) return Tok::Var; break;
      }
      break;
    case 4:
      switch (p[0]) {
        case 'c': if (spelled(r, "ase")) return Tok::Case; break;
        case 'e':
          if (spelled(r, "lse")) return Tok::Else;
          if (spelled(r, "num")) return Tok::Enum;
          break;
        case 'n': if (spelled(r, "ull")) return Tok::Null; break;
        case 't':
          if (spelled(r, "his")) return Tok::This;
          if (spelled(r, "rue")) return Tok::True;
          break;
        case 'v': if (spelled(r, "oid")) return Tok::Void; break;
        case 'w': if (spelled(r, "ith")) return Tok::With; break;
      }
      break;
    case 5:
      switch (p[0]) {
        case 'b': if (spelled(r, "reak")) return Tok::Break; break;
        case 'c':
          if (spelled(r, "onst")) return Tok::Const;
          if (spelled(r, "lass")) return Tok::Class;
          if (spelled(r, "atch")) return Tok::Catch;
          break;
        case 'f': if (spelled(r, "alse")) return Tok::False; break;
        case 's': if (spelled(r, "uper")) return Tok::Super; break;
        case 't': if (spelled(r, "hrow")) return Tok::Throw; break;
        case 'w': if (spelled(r, "hile")) return Tok::While; break;
      }
      break;
    case 6:
      switch (p[0]) {
        case 'd': if (spelled(r, "elete")) return Tok::Delete; break;
        case 'e': if (spelled(r, "xport")) return Tok::Export; break;
        case 'i': if (spelled(r, "mport")) return Tok::Import; break;
        case 'r': if (spelled(r, "eturn")) return Tok::Return; break;
        case 's': if (spelled(r, "witch")) return Tok::Switch; break;
        case 't': if (spelled(r, "ypeof")) return Tok::Typeof; break;
      }
      break;
    case 7:
      switch (p[0]) {
        case 'd': if (spelled(r, "efault")) return Tok::Default; break;
        case 'e': if (spelled(r, "xtends")) return Tok::Extends; break;
        case 'f': if (spelled(r, "inally")) return Tok::Finally; break;
      }
      break;
    case 8:
      switch (p[0]) {
        case 'c': if (spelled(r, "ontinue")) return Tok::Continue; break;
        case 'd': if (spelled(r, "ebugger")) return Tok::Debugger; break;
        case 'f': if (spelled(r, "unction")) return Tok::Function; break;
      }
      break;
    case 10:
      if (spelled(p, "instanceof")) return Tok::Instanceof;
      break;
  }
  return Tok::Identifier;
}

// The end of the ASCII name bytes from p on (the first byte that is not a letter, digit, _ or $).
inline std::uint32_t scan_name(const char* data, std::uint32_t p, std::uint32_t n) {
#if defined(__SSE2__)
  while (p + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
    // Bytes of 0x80 and above are negative here and fail every range test.
    const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const __m128i other = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('$')));
    const __m128i name = _mm_or_si128(_mm_or_si128(letter, digit), other);
    const unsigned stop = ~static_cast<unsigned>(_mm_movemask_epi8(name)) & 0xFFFFu;
    if (stop) return p + static_cast<std::uint32_t>(__builtin_ctz(stop));
    p += 16;
  }
#endif
  while (p < n && id_continue[static_cast<unsigned char>(data[p])]) ++p;
  return p;
}

// The first byte from p on that ends the plain part of a string literal: its quote, a
// backslash, CR or LF (n when there is none).
inline std::uint32_t scan_string(const char* data, std::uint32_t p, std::uint32_t n, char quote) {
#if defined(__SSE2__)
  const __m128i q = _mm_set1_epi8(quote);
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (p + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, q), _mm_cmpeq_epi8(v, backslash)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask) return p + static_cast<std::uint32_t>(__builtin_ctz(mask));
    p += 16;
  }
#endif
  while (p < n && data[p] != quote && data[p] != '\\' && data[p] != '\n' && data[p] != '\r') ++p;
  return p;
}

// The end of a run of spaces from p on, 8 bytes at a time (indentation).
inline std::uint32_t scan_spaces(const char* data, std::uint32_t p, std::uint32_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    while (p + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, data + p, 8);
      w ^= 0x2020202020202020ull;  // zero bytes where the spaces are
      if (w) return p + static_cast<std::uint32_t>(__builtin_ctzll(w) >> 3);
      p += 8;
    }
  }
  while (p < n && data[p] == ' ') ++p;
  return p;
}

}  // namespace zoruze::js::lexer_tables
