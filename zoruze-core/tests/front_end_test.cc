// The front end as the production builds use it: joined error texts, the top-level module
// sources with their declaration kinds, replacing a source, minified printing.
#include "front_end.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zoruze::front_end {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(FrontEnd, JoinedErrorTexts) {
  const std::string bad = "let = ; const ;";
  Result<Compiled> parse = compile("src/a.ts", bad, {}, ErrorStyle::Joined);
  ASSERT_FALSE(parse.ok());
  EXPECT_THAT(parse.error().message(), StartsWith("parse error in src/a.ts: "));
  EXPECT_EQ(parse.error().message().find('\n'), std::string::npos);

  const std::string jsx = "<a:b>{...xs}</a:b>;";
  Result<Compiled> transform = compile("a.tsx", jsx, {}, ErrorStyle::Joined);
  ASSERT_FALSE(transform.ok());
  EXPECT_THAT(transform.error().message(), StartsWith("transform error in a.tsx: "));
  EXPECT_THAT(transform.error().message(), HasSubstr("; "));  // both errors, joined
}

TEST(FrontEnd, TopLevelSourcesAndReplacement) {
  const std::string source =
      "import a from './a';\n"
      "import type { T } from './types';\n"  // removed before anyone sees it
      "import './side';\n"
      "export * from './all';\n"
      "export { b } from './b';\n"
      "const x: T = a;\n"
      "export { x };\n"
      "function f() { return import('./lazy'); }\n"
      "export const el = <p />;\n";
  Result<Compiled> c = compile("a.tsx", source, {}, ErrorStyle::Joined);
  ASSERT_TRUE(c.ok()) << c.error().message();
  std::vector<std::string> seen;
  for (const ModuleSource& s : top_level_module_sources(*c->program)) {
    const char* kind = s.declaration == SourceDeclaration::Import      ? "import "
                       : s.declaration == SourceDeclaration::ExportAll ? "export* "
                                                                       : "export ";
    seen.push_back(kind + std::string(s.literal->value));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"import preact/jsx-runtime", "import ./a",
                                            "import ./side", "export* ./all", "export ./b"}));

  for (const ModuleSource& s : top_level_module_sources(*c->program))
    if (s.literal->value == "./a") replace_module_source(*c, s.literal, "/x/a.js?v=1");
  std::string minified = print(*c, source, /*minify=*/true);
  EXPECT_THAT(minified, HasSubstr("from\"/x/a.js?v=1\""));
  EXPECT_EQ(minified.find("\n\t"), std::string::npos);
  EXPECT_THAT(print(*c, source, /*minify=*/false), HasSubstr("import a from \"/x/a.js?v=1\";\n"));
}

// Defines in each kind of file: plain JavaScript decides from the text alone whether it needs
// scope tables or a walk, so every way of spelling `import.meta`, and a shadowed root name,
// must come out as in a TypeScript file.
TEST(FrontEnd, DefinesInEveryKindOfFile) {
  const ClientDefines meta = {{"import.meta.env.MODE", "\"dev\""}};
  const ClientDefines global = {{"import.meta.env.MODE", "\"dev\""},
                                {"process.env.NODE_ENV", "\"production\""}};
  struct Case {
    const char* path;
    const char* source;
    const ClientDefines* defines;
    const char* want;  // the readable output, whole
  };
  const Case cases[] = {
      {"a.js", "export const m = import.meta.env.MODE;", &meta, "export const m = \"dev\";\n"},
      {"a.mjs", "f(import /* a */ .\n// b\n meta.env.MODE);", &meta, "f(\"dev\"); /* a */ // b\n"},
      // line comments ended by a carriage return and by U+2028
      {"a.mjs", "f(import // a\r.meta.env.MODE, import // b\u2028.meta.env.MODE);", &meta,
       "f(\"dev\", \"dev\"); // a\n// b\n"},
      {"a.js", "export const u = import.meta.url, m = import.meta.env.MODE.x;", &meta,
       "export const u = import.meta.url, m = \"dev\".x;\n"},
      {"a.js", "f(\"import.meta.env.MODE\", metaData);", &meta,
       "f(\"import.meta.env.MODE\", metaData);\n"},
      {"a.cjs", "const p = (process) => process.env.NODE_ENV;\ng(process.env.NODE_ENV);",
       &global, "const p = (process) => process.env.NODE_ENV;\ng(\"production\");\n"},
      {"a.ts", "export const m: string = import.meta.env.MODE;", &meta,
       "export const m = \"dev\";\n"},
      {"a.jsx", "export const e = <p>{import.meta.env.MODE}</p>;", &meta,
       "import { jsx as _jsx } from \"preact/jsx-runtime\";\n"
       "export const e = /* @__PURE__ */ _jsx(\"p\", {\n\tchildren: \"dev\"\n});\n"},
      {"a.d.ts", "declare const m: string;\nexport { m };", &global, ""},
  };
  for (const Case& c : cases) {
    Result<Compiled> out = compile(c.path, c.source, *c.defines, ErrorStyle::Joined);
    ASSERT_TRUE(out.ok()) << c.path << ": " << out.error().message();
    EXPECT_EQ(print(*out, c.source, /*minify=*/false), c.want) << c.path << ": " << c.source;
  }
}

}  // namespace
}  // namespace zoruze::front_end
