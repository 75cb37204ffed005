// The production builds over small fixture applications in temporary directories.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "build.h"
#include "zoruze_core.h"

namespace zoruze::build {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// One throwaway application root per test: files are written on construction and the whole tree is
// removed on destruction.
class App {
 public:
  explicit App(const std::map<std::string, std::string>& files) {
    char tmpl[] = "/tmp/zoruze-build-XXXXXX";
    // mkdtemp replaces the X's with a unique name. canonical turns it into the resolved absolute
    // path, from which the expected messages and output paths are built.
    root_ = fs::canonical(::mkdtemp(tmpl));
    for (const auto& [rel, text] : files) write(rel, text);
  }
  ~App() { fs::remove_all(root_); }

  void write(const std::string& rel, const std::string& text) const {
    fs::create_directories((root_ / rel).parent_path());
    // Binary mode writes the text byte for byte, which the non-UTF-8 stylesheet case below relies
    // on.
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  const fs::path& root() const { return root_; }

  Result<ClientBuild> client() const {
    // Each build gets a new engine, so it reads the defines again and starts with an empty module
    // cache.
    ZoruzeCore core(root_);
    return build_client(core, root_ / "dist");
  }
  Result<std::size_t> server() const {
    ZoruzeCore core(root_);
    return build_server(core, root_ / "dist");
  }
  // File names in dist/client.
  std::set<std::string> client_files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(root_ / "dist/client")) names.insert(e.path().filename());
    return names;
  }
  // Returns the first name in sorted order with that prefix, or an empty string when none has it.
  std::string client_file(const std::string& prefix) const {
    for (const auto& name : client_files())
      if (name.starts_with(prefix)) return name;
    return "";
  }

 private:
  fs::path root_;
};

// A route alone, with no islands directory and no runtime package, gives no modules. The manifest
// is still written, with a null runtime.
TEST(ClientBuild, NothingToBuildWritesOnlyTheManifest) {
  App app(Files{{"routes/index.tsx", "export default () => <p>hi</p>;\n"}});
  auto build = app.client();
  ASSERT_TRUE(build.ok()) << build.error().one_line();
  EXPECT_EQ(build->out_dir, app.root() / "dist/client");
  EXPECT_EQ(build->module_count, 0u);
  EXPECT_EQ(build->island_count, 0u);
  EXPECT_EQ(app.client_files(), std::set<std::string>{"manifest.json"});
  EXPECT_EQ(app.read("dist/client/manifest.json"),
            "{\n  \"runtime\": null,\n  \"islands\": {\n\n  }\n}\n");
}

// Counter imports Button without an extension and Menu imports it with one, so both must resolve
// to one file. README.md is skipped and nested/Deep.tsx is not counted as an island. The preact
// package supplies the JSX runtime through its exports map.
const std::map<std::string, std::string> island_app = {
    {"islands/Counter.tsx",
     "import { Button } from '../components/Button';\nimport './counter.css';\n"
     "export default function Counter() { return <Button label=\"+\" />; }\n"},
    {"islands/Menu.tsx",
     "import { Button } from '../components/Button.tsx';\nexport default () => <Button label=\"m\" />;\n"},
    {"islands/counter.css", ".c { color: red; }\n"},
    {"islands/README.md", "not an island\n"},
    {"islands/nested/Deep.tsx", "export default 1;\n"},
    {"components/Button.tsx", "export function Button(p: { label: string }) { return p.label; }\n"},
    {"node_modules/preact/package.json",
     R"({"name":"preact","exports":{"./jsx-runtime":{"import":"./jsx-runtime.mjs"}}})"},
    {"node_modules/preact/jsx-runtime.mjs", "export function jsx() {}\nexport function jsxs() {}\n"},
};

TEST(ClientBuild, IslandsWithSharedComponentAndCss) {
  App app(island_app);
  auto build = app.client();
  ASSERT_TRUE(build.ok()) << build.error().one_line();
  EXPECT_EQ(build->island_count, 2u);
  // Counter, Menu, Button, counter.css and the JSX runtime: each once.
  EXPECT_EQ(build->module_count, 5u);
  // Output names are the stem, eight lowercase hex digits and .js. The stylesheet keeps .css in
  // its stem because it is emitted as a JavaScript module, whose code carries the data-zoruze-css
  // marker checked below.
  const std::string button = app.client_file("Button.");
  const std::string css = app.client_file("counter.css.");
  ASSERT_TRUE(std::regex_match(button, std::regex(R"(Button\.[0-9a-f]{8}\.js)"))) << button;
  ASSERT_TRUE(std::regex_match(css, std::regex(R"(counter\.css\.[0-9a-f]{8}\.js)"))) << css;

  const std::string counter = app.client_file("Counter.");
  const std::string menu = app.client_file("Menu.");
  const std::string counter_code = app.read("dist/client/" + counter);
  // Importers name each dependency by its output file name with a leading "./", and no
  // __ZORUZE_DEP_ placeholder is left behind.
  EXPECT_NE(counter_code.find("\"./" + button + "\""), std::string::npos) << counter_code;
  EXPECT_NE(counter_code.find("\"./" + css + "\""), std::string::npos) << counter_code;
  EXPECT_NE(app.read("dist/client/" + menu).find("\"./" + button + "\""), std::string::npos);
  EXPECT_EQ(counter_code.find("__ZORUZE_DEP_"), std::string::npos);
  EXPECT_NE(app.read("dist/client/" + css).find("data-zoruze-css"), std::string::npos);

  // Manifest keys are the island stems, with Counter before Menu.
  EXPECT_EQ(app.read("dist/client/manifest.json"),
            "{\n  \"runtime\": null,\n  \"islands\": {\n    \"Counter\": \"" + counter +
                "\",\n    \"Menu\": \"" + menu + "\"\n  }\n}\n");
}

// Two builds from the same sources give the same file set. After Button changes, its name changes
// and so does Counter's, because Counter's code embeds Button's name. counter.css imports nothing
// and keeps its name.
TEST(ClientBuild, NamesAreStableAndALeafChangeRenamesItsImporters) {
  App app(island_app);
  ASSERT_TRUE(app.client().ok());
  const auto first = app.client_files();
  fs::remove_all(app.root() / "dist");
  ASSERT_TRUE(app.client().ok());
  EXPECT_EQ(app.client_files(), first);

  const std::string old_button = app.client_file("Button.");
  const std::string old_counter = app.client_file("Counter.");
  const std::string old_css = app.client_file("counter.css.");
  fs::remove_all(app.root() / "dist");
  app.write("components/Button.tsx", "export function Button(p: { label: string }) { return p.label + 1; }\n");
  ASSERT_TRUE(app.client().ok());
  EXPECT_NE(app.client_file("Button."), old_button);
  EXPECT_NE(app.client_file("Counter."), old_counter);
  EXPECT_EQ(app.client_file("counter.css."), old_css);
}

// The runtime entry is built even with no islands. It counts as the one module and is named in the
// manifest.
TEST(ClientBuild, RuntimeEntryNamedInTheManifest) {
  App app(Files{{"node_modules/@zoruze-dev/runtime/client/islands.js", "export const hydrate = 1;\n"}});
  auto build = app.client();
  ASSERT_TRUE(build.ok()) << build.error().one_line();
  EXPECT_EQ(build->module_count, 1u);
  const std::string runtime = app.client_file("islands.");
  EXPECT_EQ(app.read("dist/client/manifest.json"),
            "{\n  \"runtime\": \"" + runtime + "\",\n  \"islands\": {\n\n  }\n}\n");
}

// Sorting is by the bytes of the file name: "Counter.jsx" < "Counter.tsx" < "b.ts", since 'C'
// (0x43) comes before 'b' (0x62). Both Counter files give the key "Counter", so the first find
// hits the .jsx entry and the second the .tsx one, which must precede "b".
TEST(ClientBuild, IslandsSortedByBytesWithTheirStemsAsNames) {
  App app(Files{{"islands/b.ts", "export default 2;\n"},
           {"islands/Counter.tsx", "export default 1;\n"},
           {"islands/Counter.jsx", "export default 0;\n"}});
  ASSERT_TRUE(app.client().ok());
  const std::string manifest = app.read("dist/client/manifest.json");
  const auto jsx = manifest.find("\"Counter\"");
  const auto tsx = manifest.find("\"Counter\"", jsx + 1);
  const auto b = manifest.find("\"b\"");
  ASSERT_NE(tsx, std::string::npos) << manifest;
  EXPECT_LT(tsx, b);
}

// Each case must fail before the manifest is written. The cases are an import cycle, an
// unresolvable import, a parse error and a stylesheet whose bytes are not UTF-8.
TEST(ClientBuild, Failures) {
  struct Case {
    std::map<std::string, std::string> files;
    std::string message_start;  // after replacing ROOT with the app root
  };
  const Case cases[] = {
      {{{"islands/A.tsx", "import '../lib/b';\nexport default 1;\n"},
        {"lib/b.ts", "import '../islands/A';\n"}},
       "循環依存を検出: ROOT/islands/A.tsx (Phase 1 buildは循環未対応)"},
      {{{"islands/A.tsx", "import './missing';\n"}}, "解決失敗 ./missing (from ROOT/islands): "},
      {{{"islands/A.tsx", "let = ;\n"}}, "parse error in ROOT/islands/A.tsx: "},
      {{{"islands/A.tsx", "import './x.css';\n"}, {"islands/x.css", "\xff\n"}},
       "読み込み失敗: ROOT/islands/x.css"},
  };
  for (const Case& c : cases) {
    App app(c.files);
    auto build = app.client();
    ASSERT_FALSE(build.ok());
    std::string want = c.message_start;
    // Only the first ROOT is replaced, and each expected start holds exactly one.
    want.replace(want.find("ROOT"), 4, app.root().string());
    EXPECT_TRUE(build.error().one_line().starts_with(want)) << build.error().one_line();
    EXPECT_FALSE(fs::exists(app.root() / "dist/client/manifest.json"));
  }
}

// Five sources under routes, components and lib are written, each with its last extension replaced
// by .js, so types.d.ts becomes types.d.js. The JSON and CSS files, other/ and root.ts produce no
// output.
TEST(ServerBuild, WritesEachSourceWithRewrittenRelativeSpecifiers) {
  App app(Files{
      {"routes/index.tsx",
       "import { Button } from '../components/Button.tsx';\nimport './page.css';\n"
       "import { h } from 'preact';\nexport const hh = h;\nexport * from './a.ts';\nexport { b } from './b.jsx';\n"
       "const c = import('./c.ts');\nexport default () => <Button />;\n"},
      {"routes/blog/[slug].tsx", "export default 1;\n"},
      {"components/Button.tsx", "export const Button = () => null;\n"},
      {"lib/types.d.ts", "export type X = 1;\n"},
      {"lib/util.mjs", "export const u = 1;\n"},
      {"lib/data.json", "{}\n"},
      {"lib/style.css", "a{}\n"},
      {"other/skip.ts", "export {};\n"},
      {"root.ts", "export {};\n"},
  });
  auto count = app.server();
  ASSERT_TRUE(count.ok()) << count.error().one_line();
  EXPECT_EQ(*count, 5u);
  for (const char* out : {"routes/index.js", "routes/blog/[slug].js", "components/Button.js",
                          "lib/types.d.js", "lib/util.js"})
    EXPECT_TRUE(fs::exists(app.root() / "dist/server" / out)) << out;
  for (const char* absent : {"lib/data.json", "lib/style.css", "other", "root.js"})
    EXPECT_FALSE(fs::exists(app.root() / "dist/server" / absent)) << absent;

  // Static imports and re-exports get their rewritten names, and the bare "preact" stays. The
  // dynamic import('./c.ts') is left as written.
  const std::string index = app.read("dist/server/routes/index.js");
  for (const char* want : {"\"../components/Button.js\"", "\"data:text/javascript,\"", "\"preact\"",
                           "\"./a.js\"", "\"./b.js\"", "\"./c.ts\""})
    EXPECT_NE(index.find(want), std::string::npos) << want << "\n" << index;
}

// A plain file named routes is not walked and a root-level source is not built. With nothing to
// write, dist/server is not created.
TEST(ServerBuild, MissingDirectoriesWriteNothing) {
  App app(Files{{"routes", "a plain file, not a directory"}, {"index.ts", "export {};\n"}});
  auto count = app.server();
  ASSERT_TRUE(count.ok()) << count.error().one_line();
  EXPECT_EQ(*count, 0u);
  EXPECT_FALSE(fs::exists(app.root() / "dist/server"));
}

// a.ts and a.tsx both map to routes/a.js. Each is compiled and counted, and the entry found there
// is a.js.
TEST(ServerBuild, TwoSourcesOfOneTargetCountTwice) {
  App app(Files{{"routes/a.ts", "export const a = 'ts';\n"}, {"routes/a.tsx", "export const a = 'tsx';\n"}});
  auto count = app.server();
  ASSERT_TRUE(count.ok()) << count.error().one_line();
  EXPECT_EQ(*count, 2u);
  EXPECT_EQ(fs::directory_iterator(app.root() / "dist/server/routes")->path().filename(), "a.js");
}

// components/linked points to shared, and shared/loop points back to components. Walking
// components enters linked and lists Card.tsx. Then loop opens as components, which is already on
// the descent, so it is skipped and the walk ends.
TEST(ServerBuild, LinkedDirectoriesFollowedAndCyclesEnd) {
  App app(Files{{"shared/Card.tsx", "export const Card = 1;\n"}});
  fs::create_directories(app.root() / "components");
  fs::create_directory_symlink(app.root() / "shared", app.root() / "components/linked");
  fs::create_directory_symlink(app.root() / "components", app.root() / "shared/loop");
  auto count = app.server();
  ASSERT_TRUE(count.ok()) << count.error().one_line();
  EXPECT_TRUE(fs::exists(app.root() / "dist/server/components/linked/Card.js"));
  EXPECT_GE(*count, 1u);
}

TEST(ServerBuild, Failures) {
  // The build stops at the parse error but keeps what it already wrote, routes/ok.js included.
  App broken(Files{{"routes/ok.ts", "export {};\n"}, {"lib/bad.ts", "let = ;\n"}});
  auto count = broken.server();
  ASSERT_FALSE(count.ok());
  EXPECT_TRUE(count.error().one_line().starts_with("parse error in " + (broken.root() / "lib/bad.ts").string() + ": "))
      << count.error().one_line();
  EXPECT_TRUE(fs::exists(broken.root() / "dist/server/routes/ok.js"));

  App dangling(Files{});
  fs::create_directories(dangling.root() / "lib");
  // A link to a missing file fails its stat, so the walk lists it as a file. Reading it then fails
  // with the path in the message and one cause beneath it.
  fs::create_symlink(dangling.root() / "nowhere.ts", dangling.root() / "lib/x.ts");
  auto read = dangling.server();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message(), "読み込み失敗: " + (dangling.root() / "lib/x.ts").string());
  EXPECT_EQ(read.error().causes().size(), 1u);
}

}  // namespace
}  // namespace zoruze::build
