// Reports drawn by the diagnostics renderer, compared with golden texts under golden/
// (UPDATE_GOLDEN=1 rewrites them).
#include "render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zoruze::js {
namespace {

namespace fs = std::filesystem;

// The path comes from this source file's own location, so golden files are read from the source
// tree wherever the test binary runs.
fs::path golden_dir() { return fs::path(__FILE__).parent_path() / "golden"; }

// With UPDATE_GOLDEN=1 the actual report overwrites the golden file and nothing is compared.
// Otherwise a missing file stops this case through ASSERT.
void expect_golden(const std::string& name, const std::string& actual) {
  fs::path file = golden_dir() / ("render_" + name + ".txt");
  const char* update = std::getenv("UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(file, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << file << "; run with UPDATE_GOLDEN=1";
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(actual, ss.str()) << "golden " << file;
}

// This finds the nth occurrence of needle, counting from 0. Each further search starts one byte
// after the last match. For example, nth 1 on "import x …\nimport x …" with "x" picks the x on the
// second line.
Span span_of(std::string_view source, std::string_view needle, std::size_t nth = 0) {
  std::size_t pos = source.find(needle);
  for (std::size_t i = 0; i < nth; ++i) pos = source.find(needle, pos + 1);
  EXPECT_NE(pos, std::string_view::npos) << needle;
  return {static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(pos + needle.size())};
}

struct GoldenCase {
  std::string name;
  std::string source;
  Diagnostic diagnostic;
};

// Each block builds one report: its source, its message and labels, and optionally help, causes or
// related reports. The name picks the golden file render_<name>.txt.
std::vector<GoldenCase> golden_cases() {
  std::vector<GoldenCase> cases;
  {
    GoldenCase c{"single_label", "let x = ;\nnext line\nlast line\n", {}};
    c.diagnostic.message = "Unexpected token";
    c.diagnostic.labels.push_back({span_of(c.source, ";"), "here"});
    c.diagnostic.help = "Try inserting a semicolon here";
    cases.push_back(c);
  }
  {
    GoldenCase c{"two_labels_one_line", "a\nconst total = price * count;\nb\n", {}};
    c.diagnostic.message = "Mismatched types";
    c.diagnostic.labels.push_back({span_of(c.source, "price"), "a string"});
    c.diagnostic.labels.push_back({span_of(c.source, "count"), "a number"});
    cases.push_back(c);
  }
  {
    // Labels near both ends of the file and far apart: context is cut at the edges, the gap
    // between excerpts is marked.
    std::string src = "first();\n";
    for (int i = 0; i < 8; ++i) src += "middle" + std::to_string(i) + "();\n";
    src += "last();";
    GoldenCase c{"edges_and_gap", src, {}};
    c.diagnostic.message = "Duplicate declaration";
    c.diagnostic.labels.push_back({span_of(src, "last"), "redeclared here"});
    c.diagnostic.labels.push_back({span_of(src, "first"), "first declared here"});
    cases.push_back(c);
  }
  {
    GoldenCase c{"tabs", "function f() {\n\t\treturn 1 +;\n}\n", {}};
    c.diagnostic.message = "Expected an expression";
    c.diagnostic.labels.push_back({span_of(c.source, ";"), "after this operator"});
    cases.push_back(c);
  }
  {
    GoldenCase c{"multiline_span", "x;\nfoo(a,\n  b,\n  c);\ny;\n", {}};
    c.diagnostic.message = "Call spans lines";
    Span s = span_of(c.source, "foo(");
    // The span starts at "foo(" and ends after "c)", so it covers three lines of the source.
    s.end = span_of(c.source, "c)").end;
    c.diagnostic.labels.push_back({s, "this call"});
    cases.push_back(c);
  }
  {
    GoldenCase c{"causes_help_related", "import x from \"./a\";\nimport x from \"./b\";\n", {}};
    c.diagnostic.message = "Identifier `x` has already been declared";
    c.diagnostic.causes = {"while binding imports", "in module ./main.ts"};
    // The label marks the second `x`, while the related report below points at the first.
    c.diagnostic.labels.push_back({span_of(c.source, "x", 1), "second binding"});
    c.diagnostic.help = "Rename one of the imports";
    Diagnostic related;
    related.message = "Previous declaration";
    related.labels.push_back({span_of(c.source, "x"), "declared here"});
    c.diagnostic.related.push_back(related);
    cases.push_back(c);
  }
  {
    // A line of 260 columns: wrapped beside the gutter; the mark is drawn under the segment
    // holding it.
    std::string src = "call(" + std::string(250, 'a') + ", bad);\n";
    GoldenCase c{"long_line", src, {}};
    c.diagnostic.message = "Unknown name";
    c.diagnostic.labels.push_back({span_of(src, "bad"), "not defined"});
    cases.push_back(c);
  }
  {
    GoldenCase c{"long_message", "x\n", {}};
    std::string msg;
    for (int i = 0; i < 40; ++i) msg += "word" + std::to_string(i) + " ";
    msg += std::string(230, 'z');
    c.diagnostic.message = msg;
    c.diagnostic.help = "first line of help\nsecond line of help";
    cases.push_back(c);
  }
  {
    // Empty label texts, an empty span at the end of a line and a span past the end of the
    // source, which is clamped.
    GoldenCase c{"bare_marks", "let a = (1\nlet b\n", {}};
    c.diagnostic.message = "Unterminated parenthesis";
    Span open = span_of(c.source, "(");
    c.diagnostic.labels.push_back({open, ""});
    // In "let a = (1\n" the `(` spans 8 to 9, so end + 1 gives 10. That is the line feed just
    // after "1": an empty span at the end of the first line.
    Span eol{open.end + 1, open.end + 1};
    c.diagnostic.labels.push_back({eol, "expected `)`"});
    // The source is only 17 bytes long, so this span lies wholly past its end.
    c.diagnostic.labels.push_back({{1000, 1010}, "end of file"});
    cases.push_back(c);
  }
  {
    // Escape characters never reach the output; Japanese text counts one column a character.
    GoldenCase c{"unicode_and_controls", "const 名前 = \"\x1b[31m\"; 値 +;\n", {}};
    c.diagnostic.message = "不正なトークン";
    // The label marks the second `;`, the one after `値 +`. This puts its column behind both the
    // Japanese text and the escape bytes.
    c.diagnostic.labels.push_back({span_of(c.source, ";", 1), "ここ"});
    cases.push_back(c);
  }
  {
    GoldenCase c{"crlf", "a();\r\nb(;\r\nc();\r\n", {}};
    c.diagnostic.message = "Unexpected token";
    // The marked `;` is the one inside `b(;`, on the second of the CRLF lines.
    c.diagnostic.labels.push_back({span_of(c.source, ";", 1), "here"});
    cases.push_back(c);
  }
  return cases;
}

TEST(Render, Goldens) {
  for (const GoldenCase& c : golden_cases()) {
    SCOPED_TRACE(c.name);
    std::string out = render_diagnostic(c.diagnostic, "/app/src/a.ts", c.source);
    expect_golden(c.name, out);
    // Plain text: no escape sequences, every line within the width (200 columns).
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    std::size_t start = 0;
    while (start < out.size()) {
      std::size_t nl = out.find('\n', start);
      ASSERT_NE(nl, std::string::npos) << "report must end with a line feed";
      std::size_t cols = 0;
      // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) are counted, so each code
      // point counts as one column. For example, "×" counts as 1, not 2.
      for (std::size_t i = start; i < nl; ++i)
        if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80) ++cols;
      EXPECT_LE(cols, 200u) << out.substr(start, nl - start);
      start = nl + 1;
    }
  }
}

TEST(Render, HeadingNamesSourceAndFirstLabel) {
  struct Case {
    std::string source;
    std::string needle;
    std::string heading;
  };
  // Columns are 1-based and count characters. In "\ty = ;" the tab counts one, so `;` is column 6.
  // In "é = 1;" the two-byte é counts one, so `=` is column 3.
  for (const Case& c : {Case{"abc", "a", "╭─[f.js:1:1]"}, Case{"x\n\ty = ;", ";", "╭─[f.js:2:6]"},
                        Case{"é = 1;", "=", "╭─[f.js:1:3]"}}) {
    SCOPED_TRACE(c.source);
    Diagnostic d;
    d.message = "m";
    d.labels.push_back({span_of(c.source, c.needle), ""});
    std::string out = render_diagnostic(d, "f.js", c.source);
    EXPECT_NE(out.find(c.heading), std::string::npos) << out;
  }
}

TEST(Render, NothingToSayIsEmpty) {
  // A diagnostic with no message, labels or help renders as nothing. Help alone renders as a
  // single indented help line.
  EXPECT_EQ(render_diagnostic(Diagnostic{}, "a.js", "x"), "");
  Diagnostic only_help;
  only_help.help = "h";
  EXPECT_EQ(render_diagnostic(only_help, "a.js", "x"), "  help: h\n");
}

TEST(Render, WidthOption) {
  Diagnostic d;
  // The prefix "  × " takes 4 columns, plus 30 a's makes 34. The space and 30 b's would pass 40,
  // so the b's wrap onto a line indented 4 spaces under the message.
  d.message = std::string(30, 'a') + " " + std::string(30, 'b');
  RenderOptions narrow;
  narrow.width = 40;
  EXPECT_EQ(render_diagnostic(d, "a.js", "", narrow),
            "  × " + std::string(30, 'a') + "\n    " + std::string(30, 'b') + "\n");
}

}  // namespace
}  // namespace zoruze::js
