// The engine object's own rules: which files are compiled, what a failed read reports, what
// construction keeps, and when load_module answers from its cache.
#include "zoruze_core.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include "temp_dir.h"

namespace zoruze {
namespace {

namespace fs = std::filesystem;
using zoruze::testing::TempDir;

TEST(IsTransformable, Extensions) {
  struct Case {
    const char* path;
    bool expected;
  };
  for (const Case& c : {
           Case{"a.ts", true},        Case{"a.tsx", true},        Case{"a.js", true},
           Case{"a.jsx", true},       Case{"a.mjs", true},        Case{"a.d.ts", true},
           Case{"dir/a.ts/", true},   Case{"dir/a.ts//.", true},  Case{"/x/y.z/a.tsx", true},
           Case{".hidden.ts", true},  Case{"a.TS", false},        Case{"a.cjs", false},
           Case{"a.mts", false},      Case{"a.json", false},      Case{".ts", false},
           Case{"a.", false},         Case{"a", false},           Case{"..", false},
           Case{"a.ts/..", false},    Case{"/", false},           Case{".", false},
           Case{"", false},           Case{"a.ts.map", false},    Case{"dir.ts/a", false},
           Case{"a.t\xFFs", false},   Case{"a.css", false},
       }) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_transformable(c.path), c.expected);
  }
}

TEST(ZoruzeCore, ConstructionKeepsRootAndReadsDefines) {
  TempDir dir;
  dir.write(".env", "PUBLIC_NAME=zoruze\n");
  ZoruzeCore core(dir.path());
  EXPECT_EQ(core.root, dir.path());
  ASSERT_EQ(core.client_defines.size(), 4u);
  EXPECT_EQ(core.client_defines[0].first, "import.meta.env.PUBLIC_NAME");
  EXPECT_EQ(core.client_defines[0].second, "\"zoruze\"");
  EXPECT_EQ(core.client_defines[1].first, "import.meta.env.MODE");
}

TEST(ZoruzeCore, ReadFailures) {
  TempDir dir;
  ZoruzeCore core(dir.path());
  fs::create_directory(dir.path() / "folder.ts");
  const fs::path bad = dir.write("bad.ts", "const s = '\xFF';\n");
  const fs::path missing = dir.path() / "missing.ts";
  const fs::path odd_name = dir.path() / "a\xFF.ts";

  struct Case {
    fs::path path;
    std::string cause;
    std::string shown_path;
  };
  const Case cases[] = {
      {missing, "No such file or directory (os error 2)", missing.string()},
      {dir.path() / "folder.ts", "Is a directory (os error 21)",
       (dir.path() / "folder.ts").string()},
      {bad, "stream did not contain valid UTF-8", bad.string()},
      {odd_name, "No such file or directory (os error 2)",
       dir.path().string() + "/a\xEF\xBF\xBD.ts"},  // the lossy path text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    for (Mode mode : {Mode::Client, Mode::Server}) {
      auto r = core.load_module(c.path, mode);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message(), "読み込み失敗: " + c.shown_path);
      ASSERT_EQ(r.error().causes().size(), 1u);
      EXPECT_EQ(r.error().causes()[0], c.cause);
      EXPECT_EQ(r.error().one_line(), "読み込み失敗: " + c.shown_path + ": " + c.cause);
    }
    // The cache is not touched.
    EXPECT_EQ(core.module_cache.lookup(c.path, Mode::Client, cache::source_hash("")), nullptr);
  }
}

// A hit hands out the cached text itself (the same shared string, nothing compiled or copied);
// a changed byte compiles again and replaces the entry, and changing it back compiles again;
// Client and Server are two entries.
TEST(ZoruzeCore, HitsShareTheCachedTextAndChangesCompileAgain) {
  TempDir dir;
  ZoruzeCore core(dir.path());
  const fs::path file = dir.write("m.ts", "export const n: number = 1;\n");
  auto first = core.load_module(file, Mode::Server);
  ASSERT_TRUE(first.ok()) << first.error().one_line();
  EXPECT_EQ(**first, "export const n = 1;\n");
  auto again = core.load_module(file, Mode::Server);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->get(), first->get());

  auto client = core.load_module(file, Mode::Client);
  ASSERT_TRUE(client.ok());
  EXPECT_NE(client->get(), first->get());
  EXPECT_EQ(core.load_module(file, Mode::Client)->get(), client->get());

  dir.write("m.ts", "export const n: number = 2;\n");
  auto changed = core.load_module(file, Mode::Server);
  ASSERT_TRUE(changed.ok());
  EXPECT_EQ(**changed, "export const n = 2;\n");
  dir.write("m.ts", "export const n: number = 1;\n");
  auto back = core.load_module(file, Mode::Server);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(**back, "export const n = 1;\n");
  EXPECT_NE(back->get(), first->get());  // one entry per key: the first text was replaced
  EXPECT_EQ(core.load_module(dir.path() / "." / "m.ts", Mode::Server)->get(), back->get());

  // The three steps load_module is made of, as the dev server calls them.
  auto source = core.read_source(file);
  ASSERT_TRUE(source.ok());
  EXPECT_EQ(source->hash, cache::source_hash(source->text));
  EXPECT_EQ(core.cached(file, Mode::Server, source->hash).get(), back->get());
  EXPECT_EQ(core.cached(file, Mode::Server, source->hash + 1), nullptr);
}

}  // namespace
}  // namespace zoruze
