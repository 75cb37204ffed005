/*
 * Tests Error, a message wrapped in context layers: report() renders an "Error:" line and a
 * "Caused by:" section, and one_line() joins the layers with ": ". It also tests from_errno and
 * ZORUZE_TRY, which unwraps a Result or returns its error from the enclosing function.
 */
#include "error.h"

#include <gtest/gtest.h>

namespace zoruze {
namespace {

TEST(Error, ReportAndOneLine) {
  struct Case {
    Error error;
    std::string report, one_line;
  };
  // Causes are numbered "0:" and "1:" only when there are two or more. Further lines of a
  // multi-line message are indented to line up under its first line, while one_line keeps the
  // inner line feed as it is.
  const Case cases[] = {
      {Error("boom"), "Error: boom\n", "boom"},
      {Error("inner").context("outer"), "Error: outer\n\nCaused by:\n    inner\n", "outer: inner"},
      {Error("a\nb").context("outer"), "Error: outer\n\nCaused by:\n    a\n    b\n", "outer: a\nb"},
      {Error("c").context("b").context("a"),
       "Error: a\n\nCaused by:\n    0: b\n    1: c\n", "a: b: c"},
      {Error("x\ny").context("b").context("a"),
       "Error: a\n\nCaused by:\n    0: b\n    1: x\n       y\n", "a: b: x\ny"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.one_line);
    EXPECT_EQ(c.error.report(), c.report);
    EXPECT_EQ(c.error.one_line(), c.one_line);
  }
}

TEST(Error, FromErrnoNamesTheOsError) {
  // The message is the system's text for the error code followed by its number.
  EXPECT_EQ(Error::from_errno(ENOENT).message(), "No such file or directory (os error 2)");
}

Result<int> half(int x) {
  if (x % 2) return Error("odd");
  return x / 2;
}

Result<int> quarter(int x) {
  // quarter(6): half(6) gives 3, then half(3) fails with "odd", so the second ZORUZE_TRY returns
  // that error and q is never set. quarter(8) gives 4 and then 2.
  ZORUZE_TRY(int h, half(x));
  ZORUZE_TRY(int q, half(h));
  return q;
}

TEST(Error, TryPassesTheErrorUp) {
  EXPECT_EQ(*quarter(8), 2);
  auto r = quarter(6);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "odd");
}

}  // namespace
}  // namespace zoruze
