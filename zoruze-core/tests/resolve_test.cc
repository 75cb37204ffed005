/*
 * Tests the Resolver returned by make_resolver, which maps an import specifier and the importing
 * directory to a real file path. The tests cover relative files with extension and index probing,
 * node_modules packages and their main, module and browser fields, package exports and imports
 * maps with conditions and patterns, bad manifests, symbolic links, preloading, kept answers and
 * use from many threads. fs_path_to_url turns a resolved path into a URL. Each table row is a Case
 * that check runs against a tree built by TempDir::write_tree, where entries whose content is "->
 * target" serve as symbolic links.
 */
#include "resolve.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <thread>
#include <vector>
#include "temp_dir.h"

namespace zoruze::resolve {
namespace {

namespace fs = std::filesystem;
using zoruze::testing::TempDir;

// What one resolution should give: a path relative to the fixture (with query or fragment),
// or, when `error` is set, a failure whose message contains each of the given parts.
struct Case {
  // dir and want are relative to the fixture root; want may end with the query or fragment that
  // the result should keep, and it is ignored when error is set.
  std::string dir, request, want;
  // Left empty, the case expects success; otherwise each string must occur somewhere in the
  // failure message, in any order.
  std::vector<std::string> error = {};
};

// Resolves from root/dir and compares whole path strings, so a kept "?raw" or "#frag" suffix is
// compared as text. A failed ASSERT returns only from this helper, so the remaining rows of a
// table still run.
void check(const Resolver& r, const fs::path& root, const Case& c) {
  SCOPED_TRACE(c.dir + " : " + c.request);
  auto got = r.resolve(root / c.dir, c.request);
  if (c.error.empty()) {
    ASSERT_TRUE(got.ok()) << got.error().one_line();
    EXPECT_EQ(got->string(), (root / c.want).string());
  } else {
    ASSERT_FALSE(got.ok()) << "resolved to " << got->string();
    for (const auto& part : c.error) EXPECT_NE(got.error().message().find(part), std::string::npos)
        << "missing '" << part << "' in: " << got.error().message();
  }
}

TEST(Resolver, RelativeFilesAndDirectories) {
  TempDir t;
  t.write_tree({
      {"src/a.tsx", ""}, {"src/a.ts", ""}, {"src/a.js", ""},
      {"src/b.ts", ""},
      {"src/c", ""}, {"src/c.ts", ""},
      {"src/j.jsx", ""}, {"src/j.js", ""}, {"src/m.mjs", ""}, {"src/m.json", ""}, {"src/d.json", ""},
      {"src/dir/index.ts", ""}, {"src/dir/index.tsx", ""}, {"src/dir/index.js", ""},
      {"src/jsdir/index.js", ""}, {"src/jsdir/index.json", ""},
      {"src/both.ts", ""}, {"src/both/index.ts", ""},
      {"src/style.css", ""},
      {"src/noindex/other.ts", ""},
      {"lib/u.ts", ""},
      {"index.ts", ""},
  });
  // Probing takes .tsx before .ts before .js, .jsx before .js, .mjs before .json, and the same
  // order for index files. An existing file is taken as named, even without an extension, and a
  // file wins over a same-named directory unless the specifier ends in "/". Query and fragment are
  // kept on the result but play no part in finding the file. The error for a miss lists the
  // candidates from .tsx through .json, and a NUL inside the specifier is rejected.
  const Case cases[] = {
      {"src", "./a", "src/a.tsx"},
      {"src", "./a.ts", "src/a.ts"},  // an existing file is taken as it is
      {"src", "./a.js", "src/a.js"},
      {"src", "./b.js", "", {"'./b.js'", "src/b.js"}},  // no extension aliasing
      {"src", "./c", "src/c"},
      {"src", "./j", "src/j.jsx"},
      {"src", "./m", "src/m.mjs"},
      {"src", "./d", "src/d.json"},
      {"src", "./dir", "src/dir/index.tsx"},
      {"src", "./dir/", "src/dir/index.tsx"},
      {"src", "./jsdir", "src/jsdir/index.js"},
      {"src", "./both", "src/both.ts"},  // a file before a directory
      {"src", "./both/", "src/both/index.ts"},
      {"src", "../lib/u", "lib/u.ts"},
      {"src", "..", "index.ts"},
      {"src/dir", "..", "", {"'..'", "src/index.tsx"}},
      {"src/dir", "../a", "src/a.tsx"},
      {"src", "./style.css?raw", "src/style.css?raw"},
      {"src", "./a#frag", "src/a.tsx#frag"},
      {"src", "./a?x=1#y", "src/a.tsx?x=1#y"},
      {"src", "./noindex", "", {"'./noindex'", "noindex/index.tsx", "noindex/index.json"}},
      {"src", "./nothing", "", {"Cannot find module './nothing'", "nothing.tsx", "nothing.json"}},
      {"src", "", "", {"empty specifier"}},
      {"src", std::string("./a\0.css", 9), "", {"NUL"}},  // not src/a, where the C string ends
  };
  // One resolver serves every row, so answers it keeps from earlier rows may serve later ones.
  Resolver r = make_resolver();
  for (const Case& c : cases) check(r, t.path(), c);
  // An absolute specifier.
  auto abs = r.resolve(t.path(), (t.path() / "lib/u").string());
  ASSERT_TRUE(abs.ok()) << abs.error().one_line();
  EXPECT_EQ(*abs, t.path() / "lib/u.ts");
}

TEST(Resolver, PackagesWithoutExports) {
  TempDir t;
  t.write_tree({
      {"node_modules/both/package.json", R"({"main": "main.js", "module": "esm.js"})"},
      {"node_modules/both/main.js", ""}, {"node_modules/both/esm.js", ""},
      {"node_modules/browser/package.json", R"({"main": "main.js", "browser": "browser.js"})"},
      {"node_modules/browser/main.js", ""}, {"node_modules/browser/browser.js", ""},
      {"node_modules/all3/package.json", R"({"main": "main.js", "browser": "b.js", "module": "m.js"})"},
      {"node_modules/all3/main.js", ""}, {"node_modules/all3/b.js", ""}, {"node_modules/all3/m.js", ""},
      {"node_modules/browser-map/package.json", R"({"browser": {"./main.js": "./b.js"}, "main": "main.js"})"},
      {"node_modules/browser-map/main.js", ""}, {"node_modules/browser-map/b.js", ""},
      {"node_modules/noext/package.json", R"({"main": "lib/entry"})"},
      {"node_modules/noext/lib/entry.ts", ""},
      {"node_modules/maindir/package.json", R"({"main": "lib"})"},
      {"node_modules/maindir/lib/index.js", ""},
      {"node_modules/gone/package.json", R"({"module": "missing.js", "main": "main.js"})"},
      {"node_modules/gone/main.js", ""},
      {"node_modules/bare/index.js", ""},
      {"node_modules/bare/lib/x.ts", ""},
      {"node_modules/@scope/pkg/package.json", R"({"main": "./i.js"})"},
      {"node_modules/@scope/pkg/i.js", ""},
      {"node_modules/@scope/pkg/sub/index.jsx", ""},
      {"node_modules/empty/package.json", "{}"},
      {"src/node_modules/near/index.js", ""},
      {"src/deep/er/.keep", ""},
      {"src/node_modules/both/package.json", R"({"main": "inner.js"})"},
      {"src/node_modules/both/inner.js", ""},
  });
  // The fields rank module, then a string browser field, then main; the object form of browser is
  // ignored. A field that names no file gives way to the next one. A main without an extension is
  // probed, and a main naming a directory takes its index. Without a manifest the package's index
  // is used. Subpaths are probed inside the package with no .js-to-.ts aliasing. A scoped name
  // takes two segments, so "@scope" alone is invalid. The search walks up from the importing
  // directory and the nearest node_modules wins. A manifest with no fields and no index fails with
  // "has no entry file".
  const Case cases[] = {
      {"", "both", "node_modules/both/esm.js"},
      {"", "browser", "node_modules/browser/browser.js"},
      {"", "all3", "node_modules/all3/m.js"},
      {"", "browser-map", "node_modules/browser-map/main.js"},  // only the string form counts
      {"", "noext", "node_modules/noext/lib/entry.ts"},
      {"", "maindir", "node_modules/maindir/lib/index.js"},
      {"", "gone", "node_modules/gone/main.js"},  // a field naming no file gives way to the next
      {"", "bare", "node_modules/bare/index.js"},
      {"", "bare/lib/x", "node_modules/bare/lib/x.ts"},
      {"", "bare/lib/x.js", "", {"'bare/lib/x.js'", "lib/x.js"}},
      {"", "@scope/pkg", "node_modules/@scope/pkg/i.js"},
      {"", "@scope/pkg/sub", "node_modules/@scope/pkg/sub/index.jsx"},
      {"src/deep/er", "near", "src/node_modules/near/index.js"},  // upwards from the directory
      {"src/deep/er", "both", "src/node_modules/both/inner.js"},  // the nearest package wins
      {"src/deep/er", "bare?inline", "node_modules/bare/index.js?inline"},
      {"", "near", "", {"Cannot find package 'near'", "node_modules/near"}},
      {"", "empty", "", {"'empty'", "has no entry file"}},
      {"", "@scope", "", {"'@scope'", "not a valid package name"}},
  };
  Resolver r = make_resolver();
  for (const Case& c : cases) check(r, t.path(), c);
}

TEST(Resolver, PackageExports) {
  TempDir t;
  t.write_tree({
      // The first key of the map that is one of our conditions wins, in the map's own order.
      {"node_modules/order/package.json",
       R"({"exports": {".": {"node": "./node.js", "import": "./import.js", "browser": "./browser.js"},
                       "./req": {"require": "./r.js", "default": "./d.js"}}})"},
      {"node_modules/order/node.js", ""}, {"node_modules/order/import.js", ""},
      {"node_modules/order/browser.js", ""}, {"node_modules/order/r.js", ""}, {"node_modules/order/d.js", ""},
      {"node_modules/nested/package.json",
       R"({"exports": {".": {"import": {"browser": "./ib.js", "default": "./id.js"}, "default": "./d.js"},
                       "./n": {"import": {"node": "./in.js"}, "default": "./d.js"},
                       "./none": {"node": "./in.js", "require": "./d.js"}}})"},
      {"node_modules/nested/ib.js", ""}, {"node_modules/nested/id.js", ""},
      {"node_modules/nested/in.js", ""}, {"node_modules/nested/d.js", ""},
      {"node_modules/arr/package.json",
       R"({"exports": {".": ["./missing.js", "./present.js"], "./inv": ["../x.js", {"node": "./n.js"}, "./y.js"],
                       "./allbad": ["./no1.js", "./no2.js"], "./nul": [null]}})"},
      {"node_modules/arr/present.js", ""}, {"node_modules/arr/y.js", ""}, {"node_modules/arr/n.js", ""},
      {"node_modules/pat/package.json",
       R"({"exports": {"./*": "./all/*.js", "./features/*.js": "./feat/*.js",
                       "./features/special.js": "./special.js", "./private/*": null,
                       "./deep/*/index": "./d/*/i.js"}})"},
      {"node_modules/pat/all/other.js", ""}, {"node_modules/pat/feat/x.js", ""},
      {"node_modules/pat/feat/a/b.js", ""}, {"node_modules/pat/special.js", ""},
      {"node_modules/pat/all/private/k.js", ""}, {"node_modules/pat/d/q/r/i.js", ""},
      {"node_modules/sugar/package.json", R"({"exports": "./s.js", "main": "main.js"})"},
      {"node_modules/sugar/s.js", ""}, {"node_modules/sugar/main.js", ""},
      {"node_modules/sugar-cond/package.json", R"({"exports": {"browser": "./b.js", "default": "./d.js"}})"},
      {"node_modules/sugar-cond/b.js", ""}, {"node_modules/sugar-cond/d.js", ""},
      {"node_modules/hidden/package.json", R"({"exports": {".": "./i.js", "./dir": "./lib"}, "module": "m.js"})"},
      {"node_modules/hidden/i.js", ""}, {"node_modules/hidden/other.js", ""}, {"node_modules/hidden/m.js", ""},
      {"node_modules/hidden/lib/index.js", ""},
      {"node_modules/exact/package.json", R"({"exports": {"./a": "./a"}})"},
      {"node_modules/exact/a.js", ""},
      {"node_modules/nullmain/package.json", R"({"exports": {".": null, "./x": "./x.js"}})"},
      {"node_modules/nullmain/x.js", ""}, {"node_modules/nullmain/index.js", ""},
      {"node_modules/@s/p/package.json", R"({"exports": {"./sub": {"module": "./m.js"}}})"},
      {"node_modules/@s/p/m.js", ""},
  });
  // The conditions that match are import, browser, module and default, never node or require,
  // tried in the map's own key order. An inner map with no match falls back to the outer map's
  // next key. In an array the first entry that works wins; invalid or unmatched entries are passed
  // over, and if none exists the error names the last one tried. Among patterns the longest prefix
  // wins and an exact key comes first; "*" may cover several segments, and a null target blocks a
  // subpath. A string or condition map in exports stands for "." and hides main and module.
  // Targets get no extension or index probing.
  const Case cases[] = {
      {"", "order", "node_modules/order/import.js"},
      {"", "order/req", "node_modules/order/d.js"},
      {"", "nested", "node_modules/nested/ib.js"},
      {"", "nested/n", "node_modules/nested/d.js"},  // an inner map without a match gives way
      {"", "nested/none", "", {"'./none'", "not exported", "for the conditions"}},
      {"", "arr", "node_modules/arr/present.js"},
      {"", "arr/inv", "node_modules/arr/y.js"},
      {"", "arr/allbad", "", {"'arr/allbad'", "no2.js", "does not exist"}},
      {"", "arr/nul", "", {"'./nul'", "not exported"}},
      {"", "pat/other", "node_modules/pat/all/other.js"},
      {"", "pat/features/x.js", "node_modules/pat/feat/x.js"},  // the longer prefix wins
      {"", "pat/features/a/b.js", "node_modules/pat/feat/a/b.js"},
      {"", "pat/features/special.js", "node_modules/pat/special.js"},  // an exact key first
      {"", "pat/private/k", "", {"'./private/k'", "not exported", "null"}},
      {"", "pat/deep/q/r/index", "node_modules/pat/d/q/r/i.js"},
      {"", "pat/missing", "", {"'pat/missing'", "all/missing.js", "does not exist"}},
      {"", "pat", "", {"Package subpath '.' is not exported", "pat/package.json"}},
      {"", "sugar", "node_modules/sugar/s.js"},  // "exports" before "main"
      {"", "sugar/s.js", "", {"'./s.js'", "not exported"}},
      {"", "sugar-cond", "node_modules/sugar-cond/b.js"},
      {"", "hidden", "node_modules/hidden/i.js"},
      {"", "hidden/other.js", "", {"Package subpath './other.js' is not exported", "hidden/package.json"}},
      {"", "hidden/dir", "", {"'hidden/dir'", "is a directory"}},  // no index files for targets
      {"", "exact/a", "", {"'exact/a'", "does not exist"}},  // no extensions for targets
      {"", "nullmain", "", {"'.'", "not exported"}},
      {"", "nullmain/x", "node_modules/nullmain/x.js"},
      {"", "@s/p/sub", "node_modules/@s/p/m.js"},
      {"", "@s/p", "", {"'.'", "not exported"}},
  };
  Resolver r = make_resolver();
  for (const Case& c : cases) check(r, t.path(), c);
}

TEST(Resolver, PackageImportsAndSelfReference) {
  TempDir t;
  // The root manifest both names the app, for self-reference through its exports, and holds the
  // imports map used by the rows below.
  t.write_tree({
      {"package.json", R"({"name": "app", "exports": {".": "./src/main.ts", "./u": "./src/lib/u.ts"},
        "imports": {"#x": "./src/a.tsx", "#lib/*": "./src/lib/*.ts", "#dep": "dep", "#dep/*": "dep/*",
                    "#cond": {"browser": "./src/b.ts", "default": "./src/main.ts"}, "#out": "../x.js",
                    "#off": null}})"},
      {"src/a.tsx", ""}, {"src/b.ts", ""}, {"src/main.ts", ""}, {"src/lib/u.ts", ""},
      {"node_modules/dep/index.js", ""}, {"node_modules/dep/more.js", ""},
      {"node_modules/dep/package.json", R"({"imports": {"#own": "./more.js"}})"},
      {"node_modules/dep/sub/.keep", ""},
  });
  // The imports map comes from the nearest manifest above the importing directory, so inside dep
  // only dep's own map applies. A target may be a bare package name, pattern included, resolved
  // through node_modules. Conditions, query and fragment work as they do for exports. An undefined
  // name, a "../" target, a null target and a bare "#" all fail. The package's own name resolves
  // through its exports, and only exported subpaths are reachable that way.
  const Case cases[] = {
      {"src", "#x", "src/a.tsx"},
      {"src/lib", "#lib/u", "src/lib/u.ts"},
      {"src", "#dep", "node_modules/dep/index.js"},  // an import target may name a package
      {"src", "#dep/more.js", "node_modules/dep/more.js"},
      {"src", "#cond", "src/b.ts"},
      {"src", "#x?raw", "src/a.tsx?raw"},
      {"src", "#x#frag", "src/a.tsx#frag"},
      {"src", "#nope", "", {"Package import '#nope' is not defined", "package.json"}},
      {"src", "#out", "", {"'#out'", "invalid target '../x.js'"}},
      {"src", "#off", "", {"'#off'", "null"}},
      {"src", "#", "", {"'#'"}},
      {"node_modules/dep/sub", "#own", "node_modules/dep/more.js"},  // the package's own map
      {"node_modules/dep/sub", "#x", "", {"'#x'", "node_modules/dep/package.json"}},
      {"src", "app", "src/main.ts"},
      {"src", "app/u", "src/lib/u.ts"},
      {"src", "app/src/a.tsx", "", {"'./src/a.tsx'", "not exported"}},
  };
  Resolver r = make_resolver();
  for (const Case& c : cases) check(r, t.path(), c);
}

TEST(Resolver, BadManifestsAndTargetsAreErrors) {
  TempDir t;
  t.write_tree({
      {"node_modules/notjson/package.json", "{ \"main\": "},
      {"node_modules/notjson/index.js", ""},
      {"node_modules/array/package.json", "[1, 2]"},
      {"node_modules/numexports/package.json", R"({"exports": 42})"},
      {"node_modules/nummain/package.json", R"({"main": 42})"},
      {"node_modules/mixed/package.json", R"({"exports": {".": "./i.js", "browser": "./b.js"}})"},
      {"node_modules/numkey/package.json", R"({"exports": {".": {"0": "./i.js", "default": "./i.js"}}})"},
      {"node_modules/numtarget/package.json", R"({"exports": {".": 7}})"},
      {"node_modules/esc/package.json",
       R"({"exports": {".": "../outside.js", "./abs": "/etc/passwd", "./bare": "lib/b.js",
                       "./dots": "./lib/../../outside.js", "./nm": "./node_modules/x/i.js",
                       "./url": "https://example.com/x.js", "./p/*": "./lib/*"}})"},
      {"node_modules/esc/lib/b.js", ""},
      {"node_modules/outside.js", ""},
      {"node_modules/badimports/package.json", R"({"imports": ["#x"]})"},
      {"node_modules/badimports/i/.keep", ""},
      {"node_modules/deep/package.json",
       R"({"exports": )" + std::string(200, '[') + R"("./i.js")" + std::string(200, ']') + "}"},
      {"node_modules/deep/i.js", ""},
      {"node_modules/dup/package.json", R"({"exports": "./first.js", "exports": "./second.js"})"},
      {"node_modules/dup/first.js", ""}, {"node_modules/dup/second.js", ""},
  });
  // A bad manifest is an error rather than a reason to fall back: notjson fails even though it has
  // an index.js. Targets must start with "./", stay inside the package, contain no node_modules
  // segment and not be URLs, and a "*" match that adds ".." is rejected. A map may not mix "."
  // keys with condition keys or use numeric condition keys. An imports value must be an object,
  // nesting depth is limited, and with a repeated key the later one wins.
  const Case cases[] = {
      {"", "notjson", "", {"'notjson'", "notjson/package.json", "not valid JSON"}},
      {"", "array", "", {"'array'", "not a JSON object"}},
      {"", "numexports", "", {"'numexports'", "\"exports\"", "a number"}},
      {"", "nummain", "", {"'nummain'", "\"main\"", "not a string"}},
      {"", "mixed", "", {"'mixed'", "mixes"}},
      {"", "numkey", "", {"'numkey'", "numeric key"}},
      {"", "numtarget", "", {"'numtarget'", "a number"}},
      {"", "esc", "", {"'esc'", "invalid target '../outside.js'"}},
      {"", "esc/abs", "", {"'esc/abs'", "invalid target '/etc/passwd'"}},
      {"", "esc/bare", "", {"'esc/bare'", "invalid target 'lib/b.js'"}},
      {"", "esc/dots", "", {"'esc/dots'", "invalid target"}},
      {"", "esc/nm", "", {"'esc/nm'", "invalid target"}},
      {"", "esc/url", "", {"'esc/url'", "invalid target"}},
      {"", "esc/p/../../outside.js", "", {"'esc/p/../../outside.js'", "matched by \"*\""}},
      {"node_modules/badimports/i", "#x", "", {"'#x'", "\"imports\"", "not an object"}},
      {"", "deep", "", {"'deep'", "nested more than"}},
      {"", "dup", "node_modules/dup/second.js"},  // a later duplicate key wins
  };
  Resolver r = make_resolver();
  for (const Case& c : cases) check(r, t.path(), c);
}

TEST(Resolver, SymbolicLinksGiveRealPaths) {
  TempDir t;
  t.write_tree({
      {"outside/linked/package.json", R"({"module": "esm/index.js"})"},
      {"outside/linked/esm/index.js", ""},
      {"outside/linked/esm/sibling.ts", ""},
      {"app/node_modules/linked", "-> ../../outside/linked"},
      {"app/src/real.ts", ""},
      {"app/src/link.ts", "-> real.ts"},
      {"app/src/dirlink", "-> ../../outside/linked/esm"},
      {"app/src/broken.ts", "-> nowhere.ts"},
      {"app/src/broken.js", ""},
      {"app/src/link2.ts", "-> link.ts"},
      {"outside/linked/up-target.ts", ""},
      {"outside/linked/esm/up.ts", "-> ../up-target.ts"},
  });
  // Results are real paths with every link followed, including links to links. A broken link
  // counts as no file, so probing goes on to broken.js. A link inside a linked directory is read
  // from where that directory really is.
  const Case cases[] = {
      {"app", "linked", "outside/linked/esm/index.js"},
      {"app/src", "./link", "app/src/real.ts"},
      {"app/src", "./link.ts", "app/src/real.ts"},
      {"app/src", "./dirlink", "outside/linked/esm/index.js"},
      {"app/src", "./dirlink/sibling", "outside/linked/esm/sibling.ts"},
      {"app/src", "./broken", "app/src/broken.js"},  // a broken link is no file
      {"app/src", "./link2", "app/src/real.ts"},      // a link to a link
      // a link inside a linked directory points from where the directory really is
      {"app/src", "./dirlink/up", "outside/linked/up-target.ts"},
  };
  Resolver r = make_resolver();
  for (const Case& c : cases) check(r, t.path(), c);

  fs::path root = t.path() / "app";
  auto linked = r.resolve(root, "linked");
  ASSERT_TRUE(linked.ok());
  // The real path lies outside the root, so its URL is "/@fs" followed by the absolute path.
  EXPECT_EQ(fs_path_to_url(root, *linked), "/@fs" + (t.path() / "outside/linked/esm/index.js").string());
  // has_resolved records only the real paths of successful resolutions, never link paths or the
  // manifests read along the way.
  EXPECT_TRUE(r.has_resolved(t.path() / "app/src/real.ts"));
  EXPECT_TRUE(r.has_resolved(t.path() / "outside/linked/esm/index.js"));
  EXPECT_FALSE(r.has_resolved(t.path() / "app/src/link.ts"));  // only real paths
  EXPECT_FALSE(r.has_resolved(t.path() / "outside/linked/package.json"));
}

// Preloading reads the dependencies' manifests into the caches (they never forget, so a later
// edit of a manifest shows what was read), resolves nothing, and leaves failures to resolve().
TEST(Resolver, PreloadReadsTheDependenciesManifests) {
  TempDir t;
  t.write_tree({
      {"app/package.json", R"({"dependencies": {"a": "1", "broken": "1", "missing": "1",
                                                  "../outside": "1", "@s/b": "1"}})"},
      {"app/node_modules/a/package.json", R"({"module": "first.js"})"},
      {"app/node_modules/a/first.js", ""},
      {"app/node_modules/a/second.js", ""},
      {"app/node_modules/broken/package.json", "{ not json"},
      {"app/node_modules/@s/b/package.json", R"({"exports": "./b.js"})"},
      {"app/node_modules/@s/b/b.js", ""},
  });
  const fs::path app = t.path() / "app";
  Resolver r = make_resolver();
  // Reads the manifests of the packages listed under "dependencies". Names that are missing,
  // broken or outside node_modules do not make the preload itself fail.
  r.preload_dependencies(app);
  // A preload records nothing as resolved.
  EXPECT_FALSE(r.has_resolved(app / "node_modules/a/first.js"));
  // The manifest is edited after the preload, but the resolver keeps the version it already read,
  // so "a" still gives first.js.
  t.write("app/node_modules/a/package.json", R"({"module": "second.js"})");
  auto a = r.resolve(app, "a");
  ASSERT_TRUE(a.ok()) << a.error().one_line();
  EXPECT_EQ(*a, app / "node_modules/a/first.js");  // the manifest read by the preload
  auto b = r.resolve(app, "@s/b");
  ASSERT_TRUE(b.ok()) << b.error().one_line();
  EXPECT_EQ(*b, app / "node_modules/@s/b/b.js");
  // The broken manifest from the preload fails only here, when it is resolved.
  auto broken = r.resolve(app, "broken");
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().one_line().find("is not valid JSON"), std::string::npos);

  // Without a preload the edited manifest is the one read.
  Resolver fresh = make_resolver();
  auto second = fresh.resolve(app, "a");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, app / "node_modules/a/second.js");
  // A root without a manifest, or with dependencies that are not an object, is no failure.
  fresh.preload_dependencies(t.path() / "nowhere");
  t.write("other/package.json", R"({"dependencies": ["a"]})");
  fresh.preload_dependencies(t.path() / "other");
}

TEST(Resolver, HasResolvedIgnoresQueryAndFailures) {
  TempDir t;
  t.write_tree({{"a.css", ""}, {"b.ts", ""}});
  Resolver r = make_resolver();
  // has_resolved records paths without their query: after "./a.css?raw" the plain path counts and
  // the "?raw" form does not. A failed lookup records nothing, not even b.ts, which exists but is
  // never tried for "./b.js".
  EXPECT_FALSE(r.has_resolved(t.path() / "a.css"));
  ASSERT_TRUE(r.resolve(t.path(), "./a.css?raw").ok());
  EXPECT_TRUE(r.has_resolved(t.path() / "a.css"));
  EXPECT_FALSE(r.has_resolved(t.path() / "a.css?raw"));
  EXPECT_FALSE(r.resolve(t.path(), "./b.js").ok());
  EXPECT_FALSE(r.has_resolved(t.path() / "b.ts"));
}

// Answers are kept for the resolver's life, negative ones included; a new resolver looks again.
TEST(Resolver, KeepsWhatItLearnt) {
  TempDir t;
  t.write_tree({{"src/a.ts", ""}, {"node_modules/p/package.json", R"({"main": "one.js"})"},
           {"node_modules/p/one.js", ""}, {"node_modules/p/two.js", ""}});
  Resolver r = make_resolver();
  // This miss is kept, so "./late" keeps failing even after late.ts is written below.
  EXPECT_FALSE(r.resolve(t.path() / "src", "./late").ok());
  ASSERT_TRUE(r.resolve(t.path() / "src", "./a").ok());
  ASSERT_TRUE(r.resolve(t.path(), "p").ok());
  // The new file, the edited manifest and the removal of a.ts are all hidden from r, which answers
  // from what it learnt; only the fresh resolver sees them.
  t.write_tree({{"src/late.ts", ""}, {"node_modules/p/package.json", R"({"main": "two.js"})"}});
  fs::remove(t.path() / "src/a.ts");

  EXPECT_FALSE(r.resolve(t.path() / "src", "./late").ok());
  auto a = r.resolve(t.path() / "src", "./a");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, t.path() / "src/a.ts");
  auto p = r.resolve(t.path(), "p");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(*p, t.path() / "node_modules/p/one.js");

  Resolver fresh = make_resolver();
  EXPECT_TRUE(fresh.resolve(t.path() / "src", "./late").ok());
  EXPECT_EQ(*fresh.resolve(t.path(), "p"), t.path() / "node_modules/p/two.js");
}

// Run under ThreadSanitizer too (-DZORUZE_SANITIZE=thread).
TEST(Resolver, ManyThreadsShareOneResolver) {
  TempDir t;
  t.write_tree({
      {"package.json", R"({"imports": {"#a": "./src/a.tsx"}})"},
      {"src/a.tsx", ""}, {"src/a.ts", ""}, {"src/dir/index.ts", ""}, {"src/link.ts", "-> a.ts"},
      {"node_modules/p/package.json", R"({"exports": {".": {"browser": "./b.js"}, "./*": "./lib/*.js"}})"},
      {"node_modules/p/b.js", ""}, {"node_modules/p/lib/x.js", ""},
      {"node_modules/q/package.json", R"({"module": "m.js", "main": "c.js"})"},
      {"node_modules/q/m.js", ""}, {"node_modules/q/c.js", ""},
  });
  const Case cases[] = {
      {"src", "./a", "src/a.tsx"},
      {"src", "./dir?x", "src/dir/index.ts?x"},
      {"src", "./link", "src/a.ts"},
      {"src", "#a", "src/a.tsx"},
      {"src", "p", "node_modules/p/b.js"},
      {"src", "p/x", "node_modules/p/lib/x.js"},
      {"src", "q", "node_modules/q/m.js"},
      {"src", "./missing", "", {"'./missing'"}},
      {"src", "p/y", "", {"'p/y'"}},
  };
  Resolver r = make_resolver();
  std::vector<std::thread> threads;
  // Each thread counts into its own slot, so the threads share no counter.
  std::vector<int> failures(8, 0);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 50; ++round) {
        for (std::size_t k = 0; k < std::size(cases); ++k) {
          // The offset (k + i) makes each thread start at a different row, so different lookups of
          // the same entries run at the same time.
          const Case& c = cases[(k + i) % std::size(cases)];
          auto got = r.resolve(t.path() / c.dir, c.request);
          // For an expected failure, only the first message part is compared.
          bool right = c.error.empty() ? got.ok() && *got == t.path() / c.want
                                       : !got.ok() && got.error().message().find(c.error[0]) != std::string::npos;
          if (!right) ++failures[i];
          // Strips the query before asking has_resolved; for example, src/dir/index.ts?x is
          // checked as src/dir/index.ts.
          if (got.ok() && !r.has_resolved(fs::path(got->string().substr(0, got->string().find('?')))))
            ++failures[i];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(failures[i], 0) << "thread " << i;
}

TEST(FsPathToUrl, UnderTheRootOrElsewhere) {
  struct UrlCase {
    std::string root, path, url;
  };
  // A trailing slash on the root is ignored, and the root must match whole path components, so
  // "/application" is not under "/app". The root itself maps to "/", and a path outside the root
  // gets "/@fs" before it. Spaces, "%", "#" and "?" are not encoded. Each byte that is not valid
  // UTF-8 becomes U+FFFD. With "/" as the root, every path is root-relative.
  const UrlCase cases[] = {
      {"/app", "/app/src/a.ts", "/src/a.ts"},
      {"/app", "/app", "/"},
      {"/app/", "/app/src/a.ts", "/src/a.ts"},
      {"/app", "/application/a.ts", "/@fs/application/a.ts"},
      {"/app", "/srv/shared/util.ts", "/@fs/srv/shared/util.ts"},
      {"/app", "/ap", "/@fs/ap"},
      {"/app/src", "/app", "/@fs/app"},
      {"/app", "/app/my file%20#?.ts", "/my file%20#?.ts"},
      {"/app", "/app/日本/ファイル.tsx", "/日本/ファイル.tsx"},
      {"/app", "/app/a.css?raw", "/a.css?raw"},
      {"/app", "/app/bad\xff\xfe.ts", "/bad\xEF\xBF\xBD\xEF\xBF\xBD.ts"},
      {"/app", "/other/\xc3.ts", "/@fs/other/\xEF\xBF\xBD.ts"},
      {"/", "/x/y.ts", "/x/y.ts"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fs_path_to_url(c.root, c.path), c.url);
  }
}

}  // namespace
}  // namespace zoruze::resolve
