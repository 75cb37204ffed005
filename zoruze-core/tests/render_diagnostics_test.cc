// The diagnostics text of failed compiles: reports after line feeds, the path named lossily,
// the joined messages when the reports are blank.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transform.h"

namespace zoruze::transform {
namespace {

js::Diagnostic diag(std::string message, js::Span span, std::string label) {
  js::Diagnostic d;
  d.message = std::move(message);
  d.labels.push_back({span, std::move(label)});
  return d;
}

TEST(RenderDiagnostics, EachReportFollowsALineFeed) {
  std::string source = "let x = ;\nlet y = ;\n";
  std::vector<js::Diagnostic> ds = {diag("Unexpected token", {8, 9}, "here"),
                                    diag("Unexpected token", {18, 19}, "and here")};
  std::string text = render_diagnostics("/app/src/a.ts", source, ds);
  std::string expected =
      "\n"
      "  × Unexpected token\n"
      "   ╭─[/app/src/a.ts:1:9]\n"
      " 1 │ let x = ;\n"
      "   ·         ┬\n"
      "   ·         ╰── here\n"
      " 2 │ let y = ;\n"
      "   ╰────\n"
      "\n"
      "  × Unexpected token\n"
      "   ╭─[/app/src/a.ts:2:9]\n"
      " 1 │ let x = ;\n"
      " 2 │ let y = ;\n"
      "   ·         ┬\n"
      "   ·         ╰── and here\n"
      "   ╰────\n";
  EXPECT_EQ(text, expected);
}

TEST(RenderDiagnostics, PathIsLossyText) {
  std::string source = "x;";
  std::vector<js::Diagnostic> ds = {diag("bad", {0, 1}, "")};
  std::string text = render_diagnostics(std::string("/app/\xff.ts"), source, ds);
  EXPECT_NE(text.find("╭─[/app/\xEF\xBF\xBD.ts:1:1]"), std::string::npos) << text;
}

TEST(RenderDiagnostics, BlankReportsFallBackToMessages) {
  // Diagnostics with nothing to draw (no message, labels or help) render blank.
  std::vector<js::Diagnostic> ds(2);
  EXPECT_EQ(render_diagnostics("a.ts", "x", ds), "; ");
  std::vector<js::Diagnostic> one(1);
  EXPECT_EQ(render_diagnostics("a.ts", "x", one), "");
}

}  // namespace
}  // namespace zoruze::transform
