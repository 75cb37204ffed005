/*
 * Tests for walk_files, which lists every non-directory under a root. Each test builds a tree in a
 * TempDir with write_tree, where a name ending in '/' is a directory and content "-> target" makes
 * a link. It then calls walk_files, requires an ok result and compares the listed paths, made
 * relative to the root, with the expected names. The tests cover depth-first grouping, taking the
 * order readdir gives, following links, ending cycles, a root that is itself a link, and errors
 * that carry only the operating system's message.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include "build.h"
#include "temp_dir.h"

namespace zoruze::build {
namespace {

namespace fs = std::filesystem;
using zoruze::testing::TempDir;

// Computed lexically, without touching the filesystem, so a path reached through a link keeps the
// link's name: root/src/linked/s.ts gives "src/linked/s.ts".
std::vector<std::string> relative(const fs::path& root, const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.lexically_relative(root).string());
  return out;
}

// Takes its argument by value, so the caller's vector keeps its order; used wherever the order is
// not what the check is about.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The names of a directory in the order the operating system lists them.
std::vector<std::string> os_order(const fs::path& dir) {
  // Lists one level only, so it matches walk_files' order only for a flat directory. "." and ".."
  // are skipped because walk_files lists neither.
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (const dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  return names;
}

// The directories "empty/" and "sub/deeper/none/" hold no files and so add no entry.
TEST(WalkFiles, ListsEveryNonDirectoryDepthFirst) {
  TempDir t;
  t.write_tree({{"a.ts", ""}, {"sub/b.tsx", ""}, {"sub/deeper/c.css", ""}, {"sub/deeper/d.json", ""},
           {"sub/e.jsx", ""}, {"empty/", ""}, {"z.md", ""}, {"sub/deeper/none/", ""}});
  auto got = walk_files(t.path());
  ASSERT_TRUE(got.ok()) << got.error().one_line();
  std::vector<std::string> names = relative(t.path(), *got);
  EXPECT_EQ(sorted(names), (std::vector<std::string>{"a.ts", "sub/b.tsx", "sub/deeper/c.css",
                                                      "sub/deeper/d.json", "sub/e.jsx", "z.md"}));
  // Depth first: everything under a directory stands together, where that directory stood.
  for (std::string dir : {"sub/", "sub/deeper/"}) {
    SCOPED_TRACE(dir);
    // rfind(dir, 0) == 0 is a prefix test. The trailing '/' in dir keeps a name such as
    // "subway.ts" out of "sub/".
    auto first = std::find_if(names.begin(), names.end(), [&](auto& n) { return n.rfind(dir, 0) == 0; });
    auto end = std::find_if(first, names.end(), [&](auto& n) { return n.rfind(dir, 0) != 0; });
    // No name under dir may appear after its run ends. For [a.ts, sub/b.tsx, sub/deeper/c.css,
    // sub/deeper/d.json, sub/e.jsx, z.md], the run for "sub/" covers indices 1 to 4, and z.md
    // follows it.
    EXPECT_EQ(std::count_if(end, names.end(), [&](auto& n) { return n.rfind(dir, 0) == 0; }), 0);
  }
}

TEST(WalkFiles, TakesTheOperatingSystemOrder) {
  TempDir t;
  std::vector<std::pair<std::string, std::string>> files;
  // The names are in neither sorted nor reverse order, so sorting the listing would not by itself
  // produce the readdir order it is compared with.
  for (std::string name : {"m", "b", "x", "a", "q", "c", "z", "k", "d", "y", "e", "j"})
    files.emplace_back(name + ".ts", "");
  t.write_tree(files);
  auto got = walk_files(t.path());
  ASSERT_TRUE(got.ok()) << got.error().one_line();
  EXPECT_EQ(relative(t.path(), *got), os_order(t.path()));
}

TEST(WalkFiles, FollowsLinksAndEndsCycles) {
  TempDir t;
  t.write_tree({
      {"shared/s.ts", ""},
      {"src/a.ts", ""},
      {"src/linked", "-> ../shared"},        // a link to a directory is walked under its name
      {"src/file-link.ts", "-> a.ts"},       // a link to a file is listed
      {"src/broken.ts", "-> missing.ts"},    // so is a broken link
      {"src/loop/up", "-> .."},              // leads back to a directory being walked
      {"src/self", "-> ."},
      {"src/fifo-dir/", ""},
  });
  // A named pipe: listing it shows that every non-directory is listed, not only regular files.
  ASSERT_EQ(mkfifo((t.path() / "src/fifo-dir/pipe").c_str(), 0600), 0);
  auto got = walk_files(t.path() / "src");
  ASSERT_TRUE(got.ok()) << got.error().one_line();
  // loop/up and self lead back to src, which is being walked, so they add nothing. The broken link
  // and the link to a file are each listed as one entry.
  EXPECT_EQ(sorted(relative(t.path(), *got)),
            (std::vector<std::string>{"src/a.ts", "src/broken.ts", "src/fifo-dir/pipe", "src/file-link.ts",
                                      "src/linked/s.ts"}));

  // A cycle between two directories, entered from outside it.
  TempDir c;
  c.write_tree({{"x/f.ts", ""}, {"x/to-y", "-> ../y"}, {"y/g.ts", ""}, {"y/to-x", "-> ../x"}});
  auto cyc = walk_files(c.path());
  ASSERT_TRUE(cyc.ok()) << cyc.error().one_line();
  // From the root, x and y are each reached directly and through the other one.
  EXPECT_EQ(sorted(relative(c.path(), *cyc)),
            (std::vector<std::string>{"x/f.ts", "x/to-y/g.ts", "y/g.ts", "y/to-x/f.ts"}));
}

TEST(WalkFiles, WalksARootThatIsALink) {
  TempDir t;
  t.write_tree({{"real/a.ts", ""}, {"real/d/b.ts", ""}, {"link", "-> real"}});
  auto got = walk_files(t.path() / "link");
  ASSERT_TRUE(got.ok()) << got.error().one_line();
  // The link is followed, and the paths keep "link/" rather than the target's name "real/".
  EXPECT_EQ(sorted(relative(t.path(), *got)), (std::vector<std::string>{"link/a.ts", "link/d/b.ts"}));
}

TEST(WalkFiles, FailuresAreOperatingSystemErrors) {
  TempDir t;
  t.write_tree({{"file.ts", ""}, {"ok/a.ts", ""}});
  struct Case {
    fs::path dir;
    std::string message;
  };
  // Each message is the system's text followed by its errno in the form "(os error N)".
  const Case cases[] = {
      {t.path() / "missing", "No such file or directory (os error 2)"},
      {t.path() / "file.ts", "Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir.string());
    auto got = walk_files(c.dir);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), c.message);
    // The operating system's message is the whole error, with no wrapping context.
    EXPECT_TRUE(got.error().causes().empty());
  }
}

TEST(WalkFiles, AnUnreadableInnerDirectoryFailsTheWalk) {
  // Permission bits do not stop the superuser, so the failure could not happen.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  TempDir t;
  t.write_tree({{"ok/a.ts", ""}, {"closed/b.ts", ""}});
  ASSERT_EQ(chmod((t.path() / "closed").c_str(), 0), 0);
  auto got = walk_files(t.path());
  // Read access is restored before any assertion, so an early return from ASSERT_FALSE still
  // leaves a tree that TempDir can remove.
  chmod((t.path() / "closed").c_str(), 0700);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace zoruze::build
