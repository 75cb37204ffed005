// The lexer: every token family, decoded values, and its error messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "arena.h"
#include "lexer.h"

namespace zoruze::js {
namespace {

// Token values can point into the arena, so callers keep the arena alive as long as the tokens.
struct Lexed {
  std::vector<Token> tokens;
  std::vector<Diagnostic> errors;
  std::vector<Comment> comments;
};

// The loop lexes until Eof, which is not stored. Errors and comments land in `out` through the
// references held by the Lexer.
Lexed lex_all(std::string_view source, Arena& arena) {
  Lexed out;
  Lexer lx(arena, source, out.errors, out.comments);
  for (lx.next(); lx.tok().kind != Tok::Eof; lx.next()) out.tokens.push_back(lx.tok());
  return out;
}

// The one token of `source` (a number, string or name).
Token one(std::string_view source, Arena& arena, std::string* error = nullptr) {
  Lexed l = lex_all(source, arena);
  // Only the first diagnostic's message is reported, and an empty string means no error.
  if (error) *error = l.errors.empty() ? "" : l.errors[0].message;
  EXPECT_FALSE(l.tokens.empty());
  // An empty token list is recorded as a test failure, and a default Token is returned so the
  // caller can go on.
  return l.tokens.empty() ? Token{} : l.tokens[0];
}

// `t.value` is the raw source text, including separators and the `n` suffix. Examples: "017" is
// legacy octal, 1*8+7 = 15. "019" has a 9, so it is decimal 19. "08.5" is decimal 8.5. "1e400"
// overflows to infinity. Seventeen hex F's is 2^68-1, which rounds to the double 2^68 =
// 295147905179352825856. The number of a BigInt is not checked.
TEST(Lexer, NumericLiterals) {
  struct Case {
    std::string_view source;
    double value;
    Tok kind;
  };
  for (const Case& c : {Case{"0", 0, Tok::Number}, Case{"1_000_000", 1e6, Tok::Number},
                        Case{"0x1F", 31, Tok::Number}, Case{"0o17", 15, Tok::Number},
                        Case{"0b1010", 10, Tok::Number}, Case{"017", 15, Tok::Number},
                        Case{"019", 19, Tok::Number}, Case{"08.5", 8.5, Tok::Number},
                        Case{".5e1", 5, Tok::Number}, Case{"1e-2", 0.01, Tok::Number},
                        Case{"1_0.2_5", 10.25, Tok::Number}, Case{"1e400", HUGE_VAL, Tok::Number},
                        Case{"0xFFFFFFFFFFFFFFFFF", 295147905179352825856.0, Tok::Number},
                        Case{"123n", 123, Tok::BigInt}, Case{"0x1fn", 31, Tok::BigInt}}) {
    SCOPED_TRACE(c.source);
    Arena arena;
    std::string err;
    Token t = one(c.source, arena, &err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.value, c.source);
    if (c.kind == Tok::Number) {
      EXPECT_DOUBLE_EQ(t.number, c.value);
    }
  }
  Arena arena;
  // A leading-zero decimal such as "09" is flagged like an octal. "0.9" is not.
  EXPECT_NE(one("017", arena).legacy_octal, 0u);
  EXPECT_NE(one("09", arena).legacy_octal, 0u);
  EXPECT_EQ(one("0.9", arena).legacy_octal, 0u);
}

// The separator errors are doubled (`1__0`), trailing (`1_`) and right after a leading zero
// (`0_1`). `n` is refused on a fraction or a legacy octal. In "0b12" the `2` is not a binary
// digit, so it counts as trailing characters.
TEST(Lexer, NumericErrors) {
  struct Case {
    std::string_view source;
    std::string_view error;
  };
  for (const Case& c : {Case{"1__0", "Numeric separators are not allowed here"},
                        Case{"1_", "Numeric separators are not allowed here"},
                        Case{"0_1", "Numeric separators are not allowed here"},
                        Case{"0x", "Invalid number"}, Case{"1.5n", "Invalid number"},
                        Case{"017n", "Invalid number"}, Case{"1e", "Invalid number"},
                        Case{"3in x", "Invalid characters after number"},
                        Case{"0b12", "Invalid characters after number"}}) {
    SCOPED_TRACE(c.source);
    Arena arena;
    std::string err;
    one(c.source, arena, &err);
    EXPECT_EQ(err, c.error);
  }
}

TEST(Lexer, StringLiterals) {
  struct Case {
    std::string_view source;
    std::string_view value;
    bool legacy_octal;
  };
  for (const Case& c : {Case{"'abc'", "abc", false}, Case{R"("a\nb\t\\\"")", "a\nb\t\\\"", false},
                        Case{R"('\x41\u0042\u{43}\u{1F600}')", "ABC\xF0\x9F\x98\x80", false},
                        Case{"'a\\\nb'", "ab", false}, Case{"'a\\\r\nb'", "ab", false},
                        Case{"'a\\\xE2\x80\xA8" "b'", "ab", false},
                        Case{R"('\0')", std::string_view("\0", 1), false},
                        Case{R"('\101')", "A", true}, Case{R"('\08')", std::string_view("\0" "8", 2), true},
                        Case{R"('\8')", "8", true}, Case{R"('\q')", "q", false},
                        Case{R"('\uD83D\uDE00')", "\xF0\x9F\x98\x80", false},
                        Case{R"('\uD800')", "\xED\xA0\x80", false},
                        Case{"'\xE2\x80\xA8'", "\xE2\x80\xA8", false}}) {
    SCOPED_TRACE(c.source);
    Arena arena;
    std::string err;
    Token t = one(c.source, arena, &err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(t.kind, Tok::String);
    EXPECT_EQ(t.value, c.value);
    EXPECT_EQ(t.legacy_octal != 0, c.legacy_octal);
  }
  // These cases fail on a missing closing quote, a raw line feed and an escaped final quote.
  for (std::string_view bad : {"'abc", "'a\nb'", "\"a\\\""}) {
    SCOPED_TRACE(bad);
    Arena arena;
    std::string err;
    one(bad, arena, &err);
    EXPECT_EQ(err, "Unterminated string literal");
  }
  Arena arena;
  std::string err;
  // `err` is overwritten by each call. `\x4` has too few hex digits, and 0x110000 is above the
  // highest code point, 0x10FFFF.
  one(R"('\x4')", arena, &err);
  EXPECT_EQ(err, "Invalid escape sequence");
  one(R"('\u{110000}')", arena, &err);
  EXPECT_EQ(err, "Invalid escape sequence");
}

// The value of a template head is cooked, so `\n` becomes a line feed. A raw CRLF inside a
// template is normalized to a single LF. The same arena is reused across the calls, which is why
// `l` can be reassigned.
TEST(Lexer, Templates) {
  Arena arena;
  Lexed l = lex_all("`a\\n${", arena);
  ASSERT_EQ(l.tokens.size(), 1u);
  EXPECT_EQ(l.tokens[0].kind, Tok::TemplateHead);
  EXPECT_EQ(l.tokens[0].value, "a\n");
  l = lex_all("`x\r\ny`", arena);
  EXPECT_EQ(l.tokens[0].kind, Tok::NoSubstitutionTemplate);
  EXPECT_EQ(l.tokens[0].value, "x\ny");
  // An invalid escape leaves the cooked value undefined; only untagged templates reject it.
  for (std::string_view bad : {"`\\unicode`", "`\\01`", "`\\xg`", "`\\1`"}) {
    SCOPED_TRACE(bad);
    l = lex_all(bad, arena);
    EXPECT_TRUE(l.errors.empty());
    // The lexer only marks the escape here. Reporting it is left to the parser, which knows
    // whether the template is tagged.
    EXPECT_TRUE(l.tokens[0].invalid_escape);
  }
  l = lex_all("`abc", arena);
  ASSERT_FALSE(l.errors.empty());
  EXPECT_EQ(l.errors[0].message, "Unterminated template literal");
}

// The lexer first gives a Slash. rescan_regexp rereads from that slash as a regular expression.
// The pattern excludes the delimiters, a `/` inside a class does not end it, and an escaped slash
// keeps its backslash. A bad flag is reported while the token keeps every flag. An unterminated
// literal gets empty flags.
TEST(Lexer, RegularExpressions) {
  struct Case {
    std::string_view source;
    std::string_view pattern, flags, error;
  };
  for (const Case& c : {Case{"/a[/]b\\/c/gimsuyd", "a[/]b\\/c", "gimsuyd", ""},
                        Case{"/x/v", "x", "v", ""},
                        Case{"/x/gg", "x", "gg", "Invalid regular expression flag"},
                        Case{"/x/uv", "x", "uv", "Invalid regular expression flag"},
                        Case{"/x/a", "x", "a", "Invalid regular expression flag"},
                        Case{"/x\n/", "x", "", "Unterminated regular expression"},
                        Case{"/[/", "[/", "", "Unterminated regular expression"}}) {
    SCOPED_TRACE(c.source);
    Arena arena;
    std::vector<Diagnostic> errors;
    std::vector<Comment> comments;
    Lexer lx(arena, c.source, errors, comments);
    lx.next();
    ASSERT_EQ(lx.tok().kind, Tok::Slash);
    lx.rescan_regexp();
    EXPECT_EQ(lx.tok().kind, Tok::RegExp);
    EXPECT_EQ(lx.tok().value, c.pattern);
    EXPECT_EQ(lx.tok().flags, c.flags);
    // The first error message, or "", is compared, so a valid case must report nothing.
    EXPECT_EQ(errors.empty() ? "" : errors[0].message, c.error);
  }
}

TEST(Lexer, RegularExpressionPatterns) {
  struct Case {
    std::string_view pattern, flags, error;  // error empty: valid
  };
  for (const Case& c : {
           Case{"a|b(c)*?[^d-f]{1,2}\\1", "", ""},
           Case{"(?<year>\\d{4})-\\k<year>", "u", ""},
           Case{"(?<a>x)|(?<a>y)", "", ""},
           Case{"(?<a>x)(?<a>y)", "", "Duplicate capture group name"},
           Case{"(?i:a)(?-m:b)", "", ""},
           Case{"[\\uD834\\uDF06-\\uD834\\uDF08]", "u", ""},
           Case{"[\\u{61}-b]", "u", ""},
           Case{"[\\u{0000000000000000000000061}-b]", "u", ""},
           Case{"[\\u{110000}-\\u{7}zzzzzzzzzzzzzzzzzzzzzz]", "u", "Invalid Unicode escape"},
           Case{"{", "", ""},  // a literal brace without the u flag
           Case{"{", "u", "Lone quantifier brackets"},
           Case{"a**", "", "Nothing to repeat"},
           Case{"(?=a)*", "", ""},
           Case{"(?=a)*", "u", "Nothing to repeat"},
           Case{"(?<=a)+", "", "Nothing to repeat"},
           Case{"(a", "", "Unterminated group"},
           Case{"a)", "", "Unmatched ')'"},
           Case{"[b-a]", "", "Range out of order in character class"},
           Case{"a{2,1}", "", "numbers out of order in {} quantifier"},
           Case{"\\1", "", ""},
           Case{"\\1", "u", "Invalid escape"},
           Case{"\\q", "", ""},
           Case{"\\q", "u", "Invalid escape"},
           Case{"\\p{Letter}", "u", ""},
           Case{"\\k<b>(?<a>.)", "", "Invalid named capture referenced"},
           Case{"[[a-z]--[aeiou]]", "v", ""},
       }) {
    SCOPED_TRACE(std::string(c.pattern) + " /" + std::string(c.flags));
    // A null result is mapped to an empty view, so it equals the empty `error` field.
    const char* why = check_regexp_pattern(c.pattern, c.flags);
    EXPECT_EQ(why ? std::string_view(why) : std::string_view(), c.error);
  }
}

TEST(Lexer, DeeplyNestedRegularExpressionGroups) {
  // The limit lies somewhere between 200 nested groups, which pass, and 100000, which are reported
  // as an error.
  std::string deep = std::string(100000, '(') + std::string(100000, ')');
  EXPECT_EQ(std::string_view(check_regexp_pattern(deep, "")), "Too much nesting");
  std::string fine = std::string(200, '(') + "a" + std::string(200, ')');
  EXPECT_EQ(check_regexp_pattern(fine, "u"), nullptr);
}

TEST(Lexer, IdentifiersAndKeywords) {
  struct Case {
    std::string_view source;
    std::string_view name;
    Tok kind;
    bool escaped;
  };
  for (const Case& c : {Case{"abc_$1", "abc_$1", Tok::Identifier, false},
                        Case{"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", Tok::Identifier, false},
                        Case{"\xE5\xA4\x89\xE6\x95\xB0", "\xE5\xA4\x89\xE6\x95\xB0", Tok::Identifier, false},
                        Case{"\\u0061b", "ab", Tok::Identifier, true},
                        Case{"a\\u{62}", "ab", Tok::Identifier, true},
                        Case{"class", "class", Tok::Class, false},
                        Case{"cl\\u0061ss", "class", Tok::Identifier, true},
                        Case{"let", "let", Tok::Identifier, false},
                        Case{"#priv", "priv", Tok::PrivateName, false}}) {
    SCOPED_TRACE(c.source);
    Arena arena;
    std::string err;
    Token t = one(c.source, arena, &err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.value, c.name);
    EXPECT_EQ(t.escaped, c.escaped);
  }
  Arena arena;
  std::string err;
  one("\\u0030x", arena, &err);  // '0' cannot start a name
  // An escape must still obey the rules for where a name starts.
  EXPECT_EQ(err, "Invalid Unicode escape sequence");
  one("a\xE2\x82\xAC", arena, &err);  // the euro sign is not ID_Continue
  EXPECT_EQ(err, "Invalid character");
}

TEST(Lexer, PunctuatorsAndGreaterThan) {
  Arena arena;
  Lexed l = lex_all("a?.b ?? c ?\?= d ?.5 ... => **= >>= >", arena);
  std::vector<Tok> kinds;
  for (const Token& t : l.tokens) kinds.push_back(t.kind);
  // '>' is always one token here; the parser joins it where an operator may stand.
  EXPECT_EQ(kinds, (std::vector<Tok>{Tok::Identifier, Tok::QuestionDot, Tok::Identifier,
                                     Tok::QuestionQuestion, Tok::Identifier,
                                     Tok::QuestionQuestionEq, Tok::Identifier, Tok::Question,
                                     Tok::Number, Tok::Ellipsis, Tok::Arrow, Tok::StarStarEq,
                                     Tok::Gt, Tok::Gt, Tok::Eq, Tok::Gt}));
  std::vector<Diagnostic> errors;
  std::vector<Comment> comments;
  // rescan_greater joins the `>` with the characters after it into one UshrEq token. next() then
  // continues after `>>>=`.
  Lexer lx(arena, ">>>= x", errors, comments);
  lx.next();
  lx.rescan_greater();
  EXPECT_EQ(lx.tok().kind, Tok::UshrEq);
  lx.next();
  EXPECT_EQ(lx.tok().kind, Tok::Identifier);
}

// `nl_before` is true when a line break comes between a token and the one before it. This holds
// even when the break is inside a block comment. All three comments are recorded.
TEST(Lexer, CommentsAndLineBreaks) {
  Arena arena;
  Lexed l = lex_all("a /* x */ b /* y\n */ c // z\nd", arena);
  ASSERT_EQ(l.tokens.size(), 4u);
  EXPECT_FALSE(l.tokens[1].nl_before);
  EXPECT_TRUE(l.tokens[2].nl_before);  // a line break inside a comment counts
  EXPECT_TRUE(l.tokens[3].nl_before);
  ASSERT_EQ(l.comments.size(), 3u);
  EXPECT_EQ(l.comments[2].kind, CommentKind::Line);
  EXPECT_TRUE(l.comments[2].followed_by_newline);
  // A line comment ends at CR, LS or PS. The euro sign shares LS's first byte but does not end it.
  for (std::string_view src : {"a // x\rb", "a // x \xE2\x82\xAC \xE2\x80\xA8" "b", "a // \xE2\x80\xA9" "b"}) {
    l = lex_all(src, arena);
    ASSERT_EQ(l.tokens.size(), 2u) << src;  // the comment ends at CR, LS or PS
    EXPECT_TRUE(l.tokens[1].nl_before);
  }
  // The euro sign alone keeps `b` inside the comment, so only `a` is a token.
  l = lex_all("a // x \xE2\x82\xAC b", arena);
  EXPECT_EQ(l.tokens.size(), 1u);
  l = lex_all("a /* b", arena);
  ASSERT_FALSE(l.errors.empty());
  EXPECT_EQ(l.errors[0].message, "Unterminated multi-line comment");
  l = lex_all("a\xE2\x80\xA8" "b", arena);
  EXPECT_TRUE(l.tokens[1].nl_before);
  // PS inside a block comment sets nl_before for `b`. A euro sign inside a comment does not do so
  // for `c`.
  l = lex_all("a /* \xE2\x82\xAC \xE2\x80\xA9 */ b /* \xE2\x82\xAC */ c", arena);  // PS in a comment
  EXPECT_TRUE(l.tokens[1].nl_before);
  EXPECT_FALSE(l.tokens[2].nl_before);
  // All three characters count as white space between tokens, with no error.
  l = lex_all("a\xC2\xA0\xEF\xBB\xBF\xE3\x80\x80" "b", arena);  // NBSP, BOM, ideographic space
  EXPECT_TRUE(l.errors.empty());
  EXPECT_EQ(l.tokens.size(), 2u);
}

// The lookup is case-sensitive: `Alpha` and `alpha` differ, `AMP` is unknown, and unknown or empty
// names give "".
TEST(Lexer, JsxEntityTable) {
  EXPECT_EQ(jsx_entity("amp"), "&");
  EXPECT_EQ(jsx_entity("apos"), "'");
  EXPECT_EQ(jsx_entity("Alpha"), "\xCE\x91");
  EXPECT_EQ(jsx_entity("alpha"), "\xCE\xB1");
  EXPECT_EQ(jsx_entity("diams"), "\xE2\x99\xA6");
  EXPECT_EQ(jsx_entity("zwj"), "\xE2\x80\x8D");
  EXPECT_EQ(jsx_entity("AMP"), "");
  EXPECT_EQ(jsx_entity(""), "");
}

}  // namespace
}  // namespace zoruze::js
