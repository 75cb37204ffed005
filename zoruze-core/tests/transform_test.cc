// The compile pipeline of one file: source kinds, error texts, and the specifier rewrite of
// each Mode over a small file tree.
#include "transform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <string>

namespace zoruze::transform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class Tree {
 public:
  explicit Tree(const std::map<std::string, std::string>& files) {
    // mkdtemp replaces the trailing XXXXXX in place, so the template lives in a mutable
    // std::string and tmpl.data() is passed. Each Tree therefore gets its own fresh directory.
    std::string tmpl = (fs::temp_directory_path() / "zoruze-transform-XXXXXX").string();
    // The root is canonicalised so that its path text matches the canonical paths produced while
    // resolving, such as the "(from ...)" directory in the unresolved-specifier warning.
    root_ = fs::canonical(mkdtemp(tmpl.data()));
    for (const auto& [name, text] : files) {
      // std::ofstream does not create directories, so each file's parent is made first. For
      // "node_modules/pkg/main.js" that is node_modules/pkg.
      fs::create_directories((root_ / name).parent_path());
      std::ofstream(root_ / name, std::ios::binary) << text;
    }
  }
  // The directory and everything under it is deleted with the Tree, so no test sees another test's
  // files.
  ~Tree() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// Keeps the compile result together with its captured standard error, so tests can assert that a
// warning was printed, or that nothing was.
struct Output {
  Result<std::string> code;
  std::string err;  // what the compile wrote to standard error
};

// Compiles source as though it were the file name under the tree root. The text is passed
// directly, so that file need not exist on disk; only the files it imports must.
Output compile(const Tree& tree, const std::string& name, std::string_view source, Mode mode,
               const ClientDefines& defines = {}) {
  // The resolver is built on first use and then shared by every compile in every test.
  static const resolve::Resolver resolver = resolve::make_resolver();
  ::testing::internal::CaptureStderr();
  Result<std::string> code =
      transform_file(tree.root(), tree.root() / name, source, mode, resolver, defines);
  // This ends the capture begun just before transform_file, so err holds only this compile's
  // output.
  std::string err = ::testing::internal::GetCapturedStderr();
  return {std::move(code), std::move(err)};
}

// Turns a failed result into "ERROR " plus its message, so failure output shows either the code or
// the error text.
std::string code_of(const Output& o) { return o.code.ok() ? *o.code : "ERROR " + o.code.error().message(); }

// A .js file is parsed without JSX, so the element is a parse error. .jsx, .tsx, an unknown
// extension and no extension all accept it and emit a preact/jsx-runtime import.
TEST(TransformFile, SourceKindFromTheExtension) {
  Tree tree({});
  const std::string_view jsx = "export const el = <div className='x' />;";
  struct Case {
    std::string name;
    bool compiles;
  };
  for (const Case& c : {Case{"a.js", false}, Case{"a.jsx", true}, Case{"a.tsx", true},
                        Case{"a.weird", true}, Case{"noext", true}}) {
    SCOPED_TRACE(c.name);
    Output o = compile(tree, c.name, jsx, Mode::Server);
    EXPECT_EQ(o.code.ok(), c.compiles) << code_of(o);
    if (!o.code.ok()) {
      EXPECT_THAT(o.code.error().message(), StartsWith("parse error\n\n"));
    }
    if (o.code.ok()) {
      EXPECT_THAT(*o.code, HasSubstr("preact/jsx-runtime"));
    }
  }
  // an unknown extension is TypeScript too
  EXPECT_THAT(code_of(compile(tree, "a.weird", "let n: number = <b />;", Mode::Server)),
              Not(HasSubstr("number")));
}

// A parse failure and a transform failure carry different message prefixes. Only the transform
// failure's message is checked for the file name.
TEST(TransformFile, ErrorTexts) {
  Tree tree({});
  Output parse_failure = compile(tree, "a.ts", "let = ;", Mode::Server);
  ASSERT_FALSE(parse_failure.code.ok());
  EXPECT_THAT(parse_failure.code.error().message(), StartsWith("parse error\n\n"));
  EXPECT_TRUE(parse_failure.code.error().causes().empty());

  // The namespaced JSX name <a:b /> parses but is rejected by the transform.
  Output transform_failure = compile(tree, "a.tsx", "<a:b />;", Mode::Server);
  ASSERT_FALSE(transform_failure.code.ok());
  EXPECT_THAT(transform_failure.code.error().message(), StartsWith("transform error\n\n"));
  EXPECT_THAT(transform_failure.code.error().message(), HasSubstr("a.tsx"));

  // redeclarations are the scope analysis's business, and its errors are dropped
  Output redeclared = compile(tree, "a.ts", "let a = 1; let a = 2; class C {} let C;", Mode::Server);
  // Duplicate declarations neither fail the compile nor print anything; the second let survives in
  // the output.
  ASSERT_TRUE(redeclared.code.ok()) << redeclared.code.error().message();
  EXPECT_THAT(*redeclared.code, HasSubstr("let a = 2;"));
  EXPECT_EQ(redeclared.err, "");
}

// In client mode every static import and re-export specifier is replaced by the root-relative path
// of the resolved file. Any ?raw query is kept after that path, and a bare package name resolves
// through its package.json main.
TEST(TransformFile, ClientRewritesTopLevelSources) {
  Tree tree({{"src/b.ts", "export const x = 1;"},
             {"src/data.json", "{}"},
             {"src/a.css", ".a{}"},
             {"node_modules/pkg/package.json", R"({"name": "pkg", "main": "main.js"})"},
             {"node_modules/pkg/main.js", "export default 1;"}});
  const std::string source =
      "import './b';\n"
      "export * from './b';\n"
      "export * as ns from './b';\n"
      "export { x } from './b';\n"
      "import raw from './data.json?raw';\n"
      "import './a.css';\n"
      "import pkg from 'pkg';\n"
      "const y = 1;\n"
      "export { y };\n"
      "export default import('./b');\n"
      "console.log(raw, pkg);\n";
  Output o = compile(tree, "src/a.ts", source, Mode::Client);
  ASSERT_TRUE(o.code.ok()) << o.code.error().message();
  EXPECT_EQ(o.err, "");
  const std::string& code = *o.code;
  // No static form may keep "./b"; only the dynamic import checked below does.
  EXPECT_THAT(code, Not(HasSubstr("from \"./b\""))) << code;
  EXPECT_THAT(code, Not(HasSubstr("import \"./b\"")));
  EXPECT_THAT(code, HasSubstr("import \"/src/b.ts\""));
  EXPECT_THAT(code, HasSubstr("export * from \"/src/b.ts\""));
  EXPECT_THAT(code, HasSubstr("export * as ns from \"/src/b.ts\""));
  EXPECT_THAT(code, HasSubstr("from \"/src/data.json?raw\""));
  EXPECT_THAT(code, HasSubstr("import \"/src/a.css\""));
  EXPECT_THAT(code, HasSubstr("from \"/node_modules/pkg/main.js\""));
  EXPECT_THAT(code, HasSubstr("import(\"./b\")"));  // dynamic import keeps its text
}

// Root-absolute, protocol-relative, scheme-prefixed and data: specifiers are left exactly as
// written, and none of them prints a warning.
TEST(TransformFile, ClientSkipsAbsoluteUrlAndDataSpecifiers) {
  Tree tree({});
  for (const char* skipped : {"/x.js", "//x.js", "https://cdn.example/x.js", "a://b",
                           "data:text/css,a"}) {
    SCOPED_TRACE(skipped);
    Output o = compile(tree, "a.js", std::string("import '") + skipped + "';", Mode::Client);
    ASSERT_TRUE(o.code.ok());
    EXPECT_THAT(*o.code, HasSubstr(std::string("\"") + skipped + "\""));
    EXPECT_EQ(o.err, "");
  }
}

TEST(TransformFile, UnresolvedSpecifierWarnsOncePerCompile) {
  Tree tree({});
  // The loop runs two compiles. Each one must print its own single warning, which shows the count
  // is per compile and not once per process.
  for (int i = 0; i < 2; ++i) {
    Output o = compile(tree, "src/a.js", "import { m } from './missing'; m();", Mode::Client);
    ASSERT_TRUE(o.code.ok());
    EXPECT_THAT(*o.code, HasSubstr("\"./missing\""));  // kept as written
    const std::string prefix = "[zoruze] 解決失敗 ./missing (from " + (tree.root() / "src").string() + "): ";
    EXPECT_THAT(o.err, StartsWith(prefix));
    // Exactly one newline, at the end, means one warning line for the one specifier.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    EXPECT_EQ(o.err.back(), '\n');
  }
  // an empty specifier is not skipped
  Output empty = compile(tree, "a.js", "import '';", Mode::Client);
  // The two spaces are the empty specifier between "解決失敗" and "(from".
  EXPECT_THAT(empty.err, StartsWith("[zoruze] 解決失敗  (from "));
}

// Imports used only as types are erased before resolution, so neither './nowhere' nor './none'
// warns or remains in the output.
TEST(TransformFile, TypeOnlyImportsAreNeverResolved) {
  Tree tree({});
  Output o = compile(tree, "a.ts", "import { T } from './nowhere'; import type { U } from './none';"
                                   " export const v: T | U = 1;", Mode::Client);
  ASSERT_TRUE(o.code.ok());
  EXPECT_EQ(o.err, "");
  EXPECT_THAT(*o.code, Not(HasSubstr("nowhere")));
}

// The automatic JSX runtime import is resolved to a file path in client mode, while server mode
// keeps the bare "preact/jsx-runtime".
TEST(TransformFile, JsxRuntimeImportFollowsTheMode) {
  Tree tree({{"node_modules/preact/package.json", R"({"name": "preact"})"},
             {"node_modules/preact/jsx-runtime.js", "export function jsx() {}"}});
  const std::string_view source = "export const a = <p>hi</p>;";
  Output client = compile(tree, "a.tsx", source, Mode::Client);
  ASSERT_TRUE(client.code.ok());
  EXPECT_THAT(*client.code, HasSubstr("from \"/node_modules/preact/jsx-runtime.js\""));
  Output server = compile(tree, "a.tsx", source, Mode::Server);
  ASSERT_TRUE(server.code.ok());
  EXPECT_THAT(*server.code, HasSubstr("from \"preact/jsx-runtime\""));
}

// Three specifiers are expected to become the empty data URL: './a.css', 'pkg/theme.css' and
// '.css'. The upper-case './b.CSS', the re-export of './c.css' and './missing.js' stay as written,
// and server mode prints no warning.
TEST(TransformFile, ServerReplacesCssImportsOnly) {
  Tree tree({});
  Output o = compile(tree, "a.ts",
                     "import './a.css';\n"
                     "import theme from 'pkg/theme.css';\n"
                     "import '.css';\n"
                     "import './b.CSS';\n"
                     "export * from './c.css';\n"
                     "import './missing.js';\n"
                     "console.log(theme);\n",
                     Mode::Server);
  ASSERT_TRUE(o.code.ok());
  const std::string& code = *o.code;
  EXPECT_EQ(o.err, "");
  std::size_t n = 0;
  // Each find starts one past the previous match, so n counts every occurrence of the quoted data
  // URL.
  for (std::size_t at = 0; (at = code.find("\"data:text/javascript,\"", at)) != std::string::npos; ++at) ++n;
  EXPECT_EQ(n, 3u) << code;
  EXPECT_THAT(code, HasSubstr("\"./b.CSS\""));
  EXPECT_THAT(code, HasSubstr("\"./c.css\""));
  EXPECT_THAT(code, HasSubstr("\"./missing.js\""));
}

TEST(TransformFile, Defines) {
  Tree tree({});
  const std::string_view source = "console.log(import.meta.env.MODE, import.meta.env.PUBLIC_A);";
  ClientDefines good = {{"import.meta.env.PUBLIC_A", "\"a\""},
                        {"import.meta.env.MODE", "\"development\""}};
  // Each define replaces its expression with the given source text, so both members print as
  // string literals.
  Output applied = compile(tree, "a.ts", source, Mode::Server, good);
  ASSERT_TRUE(applied.code.ok());
  EXPECT_THAT(*applied.code, HasSubstr("console.log(\"development\", \"a\")"));

  // One key has a hyphen and the other value "{" is not a complete expression. With either
  // present, no define is applied and nothing is printed.
  for (const ClientDefines& bad : {ClientDefines{{"import.meta.env.PUBLIC-B", "1"}},
                                   ClientDefines{{"import.meta.env.PUBLIC_B", "{"}}}) {
    ClientDefines all = good;
    // The bad entry goes between the two good ones, which shows it cancels the entries both before
    // and after it.
    all.insert(all.begin() + 1, bad.begin(), bad.end());
    Output o = compile(tree, "a.ts", source, Mode::Server, all);
    ASSERT_TRUE(o.code.ok());
    EXPECT_THAT(*o.code, HasSubstr("import.meta.env.MODE"));
    EXPECT_THAT(*o.code, HasSubstr("import.meta.env.PUBLIC_A"));
    EXPECT_EQ(o.err, "");
  }
}

}  // namespace
}  // namespace zoruze::transform
