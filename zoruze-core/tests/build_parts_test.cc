// The pure pieces of the production builds: manifest bytes, content hashes, the server
// build's specifier table.
#include <gtest/gtest.h>

#include "build_internal.h"

namespace zoruze::build {
namespace {

TEST(Manifest, ExactBytes) {
  struct Case {
    std::optional<std::string> runtime;
    std::vector<std::pair<std::string, std::string>> islands;
    std::string text;
  };
  const Case cases[] = {
      {std::nullopt, {}, "{\n  \"runtime\": null,\n  \"islands\": {\n\n  }\n}\n"},
      {"islands.0123abcd.js", {},
       "{\n  \"runtime\": \"islands.0123abcd.js\",\n  \"islands\": {\n\n  }\n}\n"},
      {"islands.1.js",
       {{"Counter", "Counter.2.js"}, {"Menu", "Menu.3.js"}},
       "{\n  \"runtime\": \"islands.1.js\",\n  \"islands\": {\n    \"Counter\": \"Counter.2.js\",\n"
       "    \"Menu\": \"Menu.3.js\"\n  }\n}\n"},
      {std::nullopt,
       {{"a\"b\\c", "a\"b\\c.4.js"}, {"日本\x01", "m.js"}},
       "{\n  \"runtime\": null,\n  \"islands\": {\n    \"a\\\"b\\\\c\": \"a\\\"b\\\\c.4.js\",\n"
       "    \"日本\\u0001\": \"m.js\"\n  }\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(manifest_text(c.runtime, c.islands), c.text);
  }
}

TEST(ContentHash, LowThirtyTwoBitsOfXxh3AsEightHexDigits) {
  // XXH3-64 of the empty input is 2D06800538D394C2.
  EXPECT_EQ(content_hash(""), "38d394c2");
  // Any input gives eight digits. For the empty input above, the expected value is the last eight
  // digits of that XXH3 value, lowercased.
  EXPECT_EQ(content_hash("a").size(), 8u);
  EXPECT_NE(content_hash("a"), content_hash("b"));
}

// Plain substring replacement suffices here. In "__ZORUZE_DEP_10__", the text "__ZORUZE_DEP_1" is
// followed by "0", not "_", so the closing underscores keep DEP_1 from matching inside DEP_10.
TEST(ReplaceAll, PlaceholdersDoNotMatchInsideLongerOnes) {
  std::string code = R"(import"__ZORUZE_DEP_1__";import"__ZORUZE_DEP_10__";import"__ZORUZE_DEP_1__")";
  replace_all(code, "__ZORUZE_DEP_1__", "./a.js");
  EXPECT_EQ(code, R"(import"./a.js";import"__ZORUZE_DEP_10__";import"./a.js")");
}

// nullopt means the specifier is left alone. A specifier starting with a dot is rewritten when its
// extension is exactly ts, tsx, jsx or mjs (to .js) or css (to an empty data: module). Even ".ts"
// counts, while bare packages, root-absolute paths and "./A.TS" do not.
TEST(ServerSpecifier, RelativeSourcesNameTheWrittenModules) {
  struct Case {
    std::string_view in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"./Button.tsx", "./Button.js"},
      {"../lib/db.ts", "../lib/db.js"},
      {"./Icon.jsx", "./Icon.js"},
      {"./page.module.css", "data:text/javascript,"},
      {"./util.mjs", "./util.js"},
      {"./util.js", std::nullopt},
      {"./util", std::nullopt},
      {"./data.json", std::nullopt},
      {"preact/hooks", std::nullopt},
      {"ui-kit/style.css", std::nullopt},
      {"/abs/a.ts", std::nullopt},
      {"", std::nullopt},
      {"./A.TS", std::nullopt},
      {".ts", ".js"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(server_specifier(c.in), c.out);
  }
}

}  // namespace
}  // namespace zoruze::build
