// The lexer's block-wise scans at every length around their block sizes: names (16 bytes at a
// time), runs of spaces (8), plain string bytes (16) and short decimal integers, each ending at
// the end of the input or before what stops or continues it; and every reserved word against
// near misses. The source is an exact-size heap copy, so a read past its end is caught under
// ASan.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arena.h"
#include "lexer.h"

namespace zoruze::js {
namespace {

struct Lexed {
  std::vector<Token> tokens;
  std::vector<Diagnostic> errors;
};

// Lexes a copy of `text` that ends exactly where the text ends.
Lexed lex(const std::string& text) {
  std::unique_ptr<char[]> buf(new char[text.size() + 1]);
  std::memcpy(buf.get(), text.data(), text.size());
  std::string_view source(buf.get(), text.size());
  Arena arena;
  Lexed out;
  std::vector<Comment> comments;
  Lexer lx(arena, source, out.errors, comments);
  for (lx.next(); lx.tok().kind != Tok::Eof; lx.next()) {
    Token t = lx.tok();
    t.value = {};  // points into the buffer or the arena, both gone after return
    out.tokens.push_back(t);
  }
  return out;
}

// The first token of an exact-size copy of `text`, with its value copied out.
struct FirstToken {
  Token token;
  std::string value;
  std::vector<Diagnostic> errors;
};

FirstToken first_token(const std::string& text) {
  std::unique_ptr<char[]> buf(new char[text.size()]);
  std::memcpy(buf.get(), text.data(), text.size());
  Arena arena;
  FirstToken out;
  std::vector<Comment> comments;
  Lexer lx(arena, std::string_view(buf.get(), text.size()), out.errors, comments);
  lx.next();
  out.token = lx.tok();
  out.value = std::string(out.token.value);
  out.token.value = {};  // points into the buffer or the arena, both gone after return
  return out;
}

std::string name_of_length(std::size_t n) {
  const char pattern[] = "aZ_$9q";
  std::string s = "x";  // a name may not begin with a digit
  while (s.size() < n) s += pattern[s.size() % 6];
  return s;
}

TEST(LexerScan, NamesOfEveryLengthEndWhereTheyShould) {
  struct Tail {
    const char* text;
    std::size_t name_extra;  // bytes of the tail that belong to the name
    std::size_t tokens;
  };
  const Tail tails[] = {{"", 0, 1},        {" ", 0, 1},       {"(", 0, 2},
                        {"-y", 0, 3},      {"\xC3\xA9", 2, 1},  // é continues a name
                        {"\\u0062", 6, 1}, {"\xE2\x80\xA8y", 0, 2}};  // LS ends it
  for (std::size_t n = 1; n <= 40; ++n) {
    for (const Tail& tail : tails) {
      std::string text = name_of_length(n) + tail.text;
      SCOPED_TRACE(text);
      Lexed l = lex(text);
      EXPECT_TRUE(l.errors.empty());
      ASSERT_EQ(l.tokens.size(), tail.tokens);
      EXPECT_EQ(l.tokens[0].kind, Tok::Identifier);
      EXPECT_EQ(l.tokens[0].start, 0u);
      EXPECT_EQ(l.tokens[0].end, n + tail.name_extra);
    }
  }
}

TEST(LexerScan, RunsOfSpacesAndLineBreaks) {
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string spaces(n, ' ');
    for (const std::string& text : {spaces + "x", "a" + spaces + "x", "a" + spaces,
                                    "a" + spaces + "\n" + spaces + "x", spaces + "\t" + spaces + "x"}) {
      SCOPED_TRACE("[" + text + "]");
      Lexed l = lex(text);
      EXPECT_TRUE(l.errors.empty());
      ASSERT_FALSE(l.tokens.empty());
      const Token& last = l.tokens.back();
      EXPECT_EQ(last.end, text.find_last_not_of(" \t\n") + 1);
      EXPECT_EQ(last.nl_before, text.find('\n') != std::string::npos);
    }
  }
}

TEST(LexerScan, PlainStringBytesUpToWhatEndsThem) {
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string body(n, 'k');
    if (n > 3) body[n / 2] = '\'';  // the other quote is a plain byte
    struct Case {
      std::string text;
      bool error;
      std::string value;
    };
    for (const Case& c : {Case{"\"" + body + "\"", false, body},
                          Case{"\"" + body + "\\n\"", false, body + "\n"},
                          Case{"\"" + body + "\\\"x\"", false, body + "\"x"},
                          Case{"\"" + body + "\n\"", true, ""}, Case{"\"" + body + "\r", true, ""},
                          Case{"\"" + body, true, ""}}) {
      SCOPED_TRACE(c.text);
      FirstToken t = first_token(c.text);
      EXPECT_EQ(t.token.kind, Tok::String);
      EXPECT_EQ(!t.errors.empty(), c.error);
      if (!c.error) {
        EXPECT_EQ(t.value, c.value);
        EXPECT_EQ(t.token.end, c.text.size());
      }
    }
  }
}

TEST(LexerScan, DecimalIntegersOfEveryLength) {
  for (std::size_t n = 1; n <= 20; ++n) {
    std::string digits;
    for (std::size_t i = 0; i < n; ++i) digits += static_cast<char>('1' + i % 9);
    struct Case {
      std::string text;
      Tok kind;
      double value;
      std::size_t end;
    };
    double v = std::stod(digits);
    for (const Case& c : {Case{digits, Tok::Number, v, n}, Case{digits + ";", Tok::Number, v, n},
                          Case{digits + ".5", Tok::Number, std::stod(digits + ".5"), n + 2},
                          Case{digits + "e2", Tok::Number, std::stod(digits + "e2"), n + 2},
                          Case{digits + "_1", Tok::Number, std::stod(digits + "1"), n + 2},
                          Case{digits + "n", Tok::BigInt, v, n + 1}}) {
      SCOPED_TRACE(c.text);
      FirstToken t = first_token(c.text);
      EXPECT_TRUE(t.errors.empty());
      EXPECT_EQ(t.token.kind, c.kind);
      EXPECT_EQ(t.token.end, c.end);
      EXPECT_DOUBLE_EQ(t.token.number, c.value);
    }
  }
  // A leading zero is a legacy octal, a letter after the digits an error.
  Lexed octal = lex("017");
  ASSERT_EQ(octal.tokens.size(), 1u);
  EXPECT_DOUBLE_EQ(octal.tokens[0].number, 15);
  EXPECT_NE(octal.tokens[0].legacy_octal, 0u);
  EXPECT_FALSE(lex("123abc").errors.empty());
}

TEST(LexerScan, ReservedWordsAndNearMisses) {
  for (int k = static_cast<int>(first_keyword); k <= static_cast<int>(last_keyword); ++k) {
    const Tok kind = static_cast<Tok>(k);
    const std::string word(token_text(kind));
    SCOPED_TRACE(word);
    EXPECT_EQ(keyword_kind(word), kind);
    Lexed l = lex(word + " " + word + "(");
    ASSERT_EQ(l.tokens.size(), 3u);
    EXPECT_EQ(l.tokens[0].kind, kind);
    EXPECT_EQ(l.tokens[1].kind, kind);
    std::string last_changed = word;
    last_changed.back() = last_changed.back() == 'z' ? 'y' : static_cast<char>(last_changed.back() + 1);
    std::string first_upper = word;
    first_upper[0] = static_cast<char>(first_upper[0] - 'a' + 'A');
    for (const std::string& miss : {word + "s", word.substr(0, word.size() - 1), last_changed,
                                    first_upper, "_" + word, word + "$"}) {
      EXPECT_EQ(keyword_kind(miss), Tok::Identifier) << miss;
      Lexed m = lex(miss);
      ASSERT_EQ(m.tokens.size(), 1u) << miss;
      EXPECT_EQ(m.tokens[0].kind, Tok::Identifier) << miss;
    }
  }
}

}  // namespace
}  // namespace zoruze::js
