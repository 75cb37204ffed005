/*
 * Tests css_shim, which turns a stylesheet id and its text into a five-line script that finds or
 * creates a style element tagged with the id and sets its text, and is_css, which decides from a
 * path alone whether it names a stylesheet. lines_of splits the shim at line feeds so each line
 * can be compared exactly.
 */
#include "css.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zoruze::css {
namespace {

// Splits at every line feed and returns the pieces before each one. Text after the last line feed
// is not returned but fails the expectation, so a shim must end with a line feed. For example,
// "a\nb\n" gives {"a", "b"}, while "a\nb" gives {"a"} and a failure.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  EXPECT_EQ(start, text.size()) << "text after the last line feed";
  return lines;
}

// Lines three to five do not depend on the case: they look up the style element whose
// data-zoruze-css attribute equals the JSON-quoted id, append a new one to the head when none
// exists, then set its text.
const char* const line3 =
    "let __el = document.querySelector('style[data-zoruze-css=' + JSON.stringify(__id) + ']');";
const char* const line4 =
    "if (!__el) { __el = document.createElement('style'); __el.setAttribute('data-zoruze-css', "
    "__id); document.head.appendChild(__el); }";
const char* const line5 = "__el.textContent = __css;";

TEST(CssShim, FiveLines) {
  struct Case {
    std::string id, css, line1, line2;
  };
  // The CSS becomes a double-quoted literal in which each backslash is doubled, each quote is
  // escaped and LF, tab and CR become \n, \t and \r; non-ASCII text is kept as it is. In the
  // second case the two CSS backslashes come out as four.
  const Case cases[] = {
      {"style.css", "", "const __css = \"\";", "const __id = \"style.css\";"},
      {"/app/a.css", "a { content: \"\\\\\"; }\n\tb {}\r\n",
       "const __css = \"a { content: \\\"\\\\\\\\\\\"; }\\n\\tb {}\\r\\n\";",
       "const __id = \"/app/a.css\";"},
      {"/アプリ/見出し.css", "h1::before { content: \"見出し\" }",
       "const __css = \"h1::before { content: \\\"見出し\\\" }\";",
       "const __id = \"/アプリ/見出し.css\";"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string shim = css_shim(c.id, c.css);
    // A carriage return from the CSS may appear only in its escaped form.
    EXPECT_EQ(shim.find('\r'), std::string::npos);
    const auto lines = lines_of(shim);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], c.line1);
    EXPECT_EQ(lines[1], c.line2);
    EXPECT_EQ(lines[2], line3);
    EXPECT_EQ(lines[3], line4);
    EXPECT_EQ(lines[4], line5);
  }
}

TEST(CssShim, IsCss) {
  struct Case {
    const char* path;
    bool expected;
  };
  // Only a lowercase ".css" suffix on a file name that has a stem counts. A trailing "/" or "/."
  // after it still counts, "/.." does not, and a non-UTF-8 byte in the path fails the test.
  for (const Case& c : {Case{"a.css", true}, Case{"a.module.css", true}, Case{"/x/y/a.css", true},
                        Case{"dir/a.css/", true}, Case{"a.css/.", true}, Case{"a.CSS", false},
                        Case{"a.scss", false}, Case{".css", false}, Case{"a.css.map", false},
                        Case{"css", false}, Case{"a.css/..", false}, Case{"/", false},
                        Case{"a.c\xFFss", false}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_css(c.path), c.expected);
  }
}

}  // namespace
}  // namespace zoruze::css
