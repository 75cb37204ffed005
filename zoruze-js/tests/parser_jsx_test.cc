// JSX: elements, fragments, names, attributes, children and character references.
#include <gtest/gtest.h>

#include <string>

#include "arena.h"
#include "ast_dump.h"
#include "parser.h"

namespace zoruze::js {
namespace {

// The boolean second field turns JSX on: jsx and tsx set it and are the kinds these element tests
// use, while js clears it so that RejectedWithoutJsx can show the same kind of source being
// refused.
constexpr SourceKind jsx{Language::JavaScript, true, ModuleKind::Module};
constexpr SourceKind tsx{Language::TypeScript, true, ModuleKind::Module};
constexpr SourceKind js{Language::JavaScript, false, ModuleKind::Module};

// The dump of the expression of `x = <source>;`.
std::string element(std::string_view source, SourceKind kind = jsx) {
  // Wrapping the fragment as the right side of an assignment puts it where an expression is
  // expected, and the trailing semicolon closes the statement, so each case only has to supply the
  // JSX itself.
  std::string full = "x = " + std::string(source) + ";";
  Arena arena;
  ParseResult r = parse(arena, full, kind);
  // Only the first diagnostic is compared, prefixed with "error: ", so a case naming one message
  // still passes when the parser reports more after it.
  if (!r.errors.empty()) return "error: " + r.errors[0].message;
  // On success the code takes body[0] to be an expression statement holding an assignment; the "x
  // = " prefix added above is what makes that hold.
  auto* stmt = as<ExpressionStatement>(r.program->body[0]);
  // The dump is built while arena is still in scope, since the tree comes from the parse that used
  // it; the returned string outlives both.
  return dump(as<AssignmentExpression>(stmt->expression)->right);
}

// A source paired with either its expected dump or "error: " followed by the first message.
struct Case {
  std::string_view source;
  std::string_view tree;
};

TEST(ParserJsx, ElementsAndNames) {
  for (const Case& c : {
           // "selfclosing" in the dump marks `<div />`, while paired tags add a JSXClosingElement
           // child; member names nest left to right, `a.b` inside `a.b.c`. The last two cases
           // check that the mismatch message names the innermost open tag, `b` in `<a><b></a>`.
           Case{"<div />", "(JSXElement (JSXOpeningElement selfclosing (JSXIdentifier div)))"},
           Case{"<a.b.c></a.b.c>", "(JSXElement (JSXOpeningElement (JSXMemberExpression (JSXMemberExpression "
                                   "(JSXIdentifier a) (JSXIdentifier b)) (JSXIdentifier c))) (JSXClosingElement "
                                   "(JSXMemberExpression (JSXMemberExpression (JSXIdentifier a) (JSXIdentifier b)) "
                                   "(JSXIdentifier c))))"},
           Case{"<svg:rect />", "(JSXElement (JSXOpeningElement selfclosing (JSXNamespacedName (JSXIdentifier svg) "
                                "(JSXIdentifier rect))))"},
           Case{"<my-element data-x-y='1' />", "(JSXElement (JSXOpeningElement selfclosing (JSXIdentifier "
                                              "my-element) (JSXAttribute (JSXIdentifier data-x-y) (StringLiteral \"1\"))))"},
           Case{"<></>", "(JSXFragment)"},
           Case{"<><b>x</b>y</>", "(JSXFragment (JSXElement (JSXOpeningElement (JSXIdentifier b)) (JSXText \"x\") "
                                  "(JSXClosingElement (JSXIdentifier b))) (JSXText \"y\"))"},
           Case{"<a></b>", "error: Expected corresponding JSX closing tag for `a`"},
           Case{"<a><b></a>", "error: Expected corresponding JSX closing tag for `b`"},
       }) {
    // Every case runs inside one test, so the trace tags a failure with the source that caused it.
    SCOPED_TRACE(c.source);
    EXPECT_EQ(element(c.source), c.tree);
  }
}

TEST(ParserJsx, AttributesAndChildren) {
  for (const Case& c : {
           Case{"<a b c=\"d\" e={f} {...g} h=<i /> />",
                "(JSXElement (JSXOpeningElement selfclosing (JSXIdentifier a) (JSXAttribute (JSXIdentifier b)) "
                "(JSXAttribute (JSXIdentifier c) (StringLiteral \"d\")) (JSXAttribute (JSXIdentifier e) "
                "(JSXExpressionContainer (IdentifierReference f))) (JSXSpreadAttribute (IdentifierReference g)) "
                "(JSXAttribute (JSXIdentifier h) (JSXElement (JSXOpeningElement selfclosing (JSXIdentifier i))))))"},
           Case{"<a>{/* c */}{...b}{c}</a>",
                "(JSXElement (JSXOpeningElement (JSXIdentifier a)) (JSXExpressionContainer (JSXEmptyExpression)) "
                "(JSXSpreadChild (IdentifierReference b)) (JSXExpressionContainer (IdentifierReference c)) "
                "(JSXClosingElement (JSXIdentifier a)))"},
           Case{"<a b=\"\\n\" />", "(JSXElement (JSXOpeningElement selfclosing (JSXIdentifier a) (JSXAttribute "
                                   "(JSXIdentifier b) (StringLiteral \"\\\\n\"))))"},
           Case{"<a b={} />", "error: JSX attributes must only be assigned a non-empty expression"},
           Case{"<a>x > y</a>", "error: Unexpected token"},
       }) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(element(c.source), c.tree);
  }
}

// Named and numeric references are decoded to UTF-8 both in text and in attribute strings; `&#x`
// and `&#X` are both hexadecimal, so `&#65;&#x42;&#X43;` gives "ABC". A reference that is unknown,
// lacks its `;` or has bad hex digits is kept as literal text, as the third case shows.
TEST(ParserJsx, CharacterReferences) {
  for (const Case& c : {
           Case{"<a>&amp;&lt;&gt;&quot;&nbsp;&copy;</a>",
                "(JSXElement (JSXOpeningElement (JSXIdentifier a)) (JSXText \"&<>\\\"\xc2\xa0\xc2\xa9\") "
                "(JSXClosingElement (JSXIdentifier a)))"},
           Case{"<a>&#65;&#x42;&#X43;&hearts;</a>", "(JSXElement (JSXOpeningElement (JSXIdentifier a)) (JSXText "
                                                    "\"ABC\xe2\x99\xa5\") (JSXClosingElement (JSXIdentifier a)))"},
           Case{"<a>&unknown; &amp &#xZZ;</a>", "(JSXElement (JSXOpeningElement (JSXIdentifier a)) (JSXText "
                                                "\"&unknown; &amp &#xZZ;\") (JSXClosingElement (JSXIdentifier a)))"},
           Case{"<a b=\"&lt;&#8364;\" />", "(JSXElement (JSXOpeningElement selfclosing (JSXIdentifier a) "
                                           "(JSXAttribute (JSXIdentifier b) (StringLiteral \"<\xe2\x82\xac\"))))"},
       }) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(element(c.source), c.tree);
  }
}

// In a .tsx source the type arguments after a tag name appear in the dump between the name and the
// attributes, and a hyphenated attribute name after them still parses.
TEST(ParserJsx, TypeArgumentsInTsx) {
  EXPECT_EQ(element("<C<string> a-b=\"1\" />", tsx),
            "(JSXElement (JSXOpeningElement selfclosing (JSXIdentifier C) (TSTypeParameterInstantiation "
            "(TSKeywordType string)) (JSXAttribute (JSXIdentifier a-b) (StringLiteral \"1\"))))");
}

TEST(ParserJsx, RejectedWithoutJsx) {
  Arena arena;
  // The same kind of element that parses in the tests above is refused once the JSX flag is off.
  ParseResult r = parse(arena, "x = <div />;", js);
  ASSERT_FALSE(r.errors.empty());
  EXPECT_EQ(r.errors[0].message, "Unexpected token");
  // Besides the message, the diagnostic carries help text and labelled spans; labels[0] is read,
  // so at least one label is expected.
  EXPECT_EQ(r.errors[0].help, "JSX syntax is only accepted in .jsx and .tsx files");
  // Offset 4 is the `<`: "x = " takes indices 0 to 3.
  EXPECT_EQ(r.errors[0].labels[0].span.start, 4u);
}

TEST(ParserJsx, DeepNestingGivesADiagnostic) {
  std::string src;
  // 100000 opening tags with no closing ones; the source also ends unterminated, yet the nesting
  // limit must be the first error reported.
  for (int i = 0; i < 100000; ++i) src += "<a>";
  Arena arena;
  ParseResult r = parse(arena, "x = " + src, jsx);
  ASSERT_FALSE(r.errors.empty());
  EXPECT_EQ(r.errors[0].message, "Too much nesting");
}

}  // namespace
}  // namespace zoruze::js
