// The built-in warm-up module must stay one that the compiler accepts and resolves: a module it
// rejected would warm only the parser's first lines, silently. Its throwaway application must
// not outlive it, or every start of the dev server would leave a directory behind.
#include "dev/warm_up.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace zoruze::dev {
namespace {

TEST(WarmUp, CompilesResolvesAndLeavesNothingBehind) {
  zoruze::testing::TempDir tmp;
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  const bool warmed = warm_up_compiler();
  if (before) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_TRUE(warmed);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

}  // namespace
}  // namespace zoruze::dev
