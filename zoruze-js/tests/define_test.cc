// Global defines: which expressions a key replaces and which it must leave alone.
#include <gtest/gtest.h>

#include "compile_for_test.h"

namespace zoruze::js {
namespace {

using testing::compile;

// Each key is a dotted name and each value is JavaScript expression text. The CFG case shows the
// value put in as an expression, printed as `{ "a": [1, 2] }` with the rest of the member chain
// kept after it.
const std::vector<std::pair<std::string, std::string>> defines = {
    {"import.meta.env.MODE", "\"production\""},
    {"import.meta.env.DEV", "false"},
    {"process.env.NODE_ENV", "\"production\""},
    {"import.meta.env.CFG", "{\"a\": [1, 2]}"},
    {"DEBUG", "0"},
};

// The input is compiled as TypeScript with the defines, and the expected text as plain JavaScript
// without them. Both go through the same printer, so the expected text need not match its spacing.
// `import.meta.env.OTHER` and the bare `import.meta.env` are not keys and stay as written. The
// shorthand `{ DEBUG }` becomes `DEBUG: 0`, and an optional chain `?.` does not match a key.
TEST(Define, Replacements) {
  struct Case {
    std::string_view in, out;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"f(import.meta.env.MODE);", "f('production');"},
           {"if (import.meta.env.DEV) x();", "if (false) x();"},
           {"f(process.env.NODE_ENV, DEBUG);", "f('production', 0);"},
           {"f(import.meta.env.CFG.a);", "f({ \"a\": [1, 2] }.a);"},
           {"f(import.meta.env.OTHER, import.meta.env);", "f(import.meta.env.OTHER, import.meta.env);"},
           {"const o = { DEBUG };", "const o = { DEBUG: 0 };"},
           // assignment targets keep their text
           {"import.meta.env.MODE = 'x'; DEBUG++;", "import.meta.env.MODE = 'x'; DEBUG++;"},
           // a local binding shadows the global name
           {"function g(process, DEBUG) { return process.env.NODE_ENV + DEBUG; }",
            "function g(process, DEBUG) { return process.env.NODE_ENV + DEBUG; }"},
           {"let DEBUG = 1; f(DEBUG);", "let DEBUG = 1; f(DEBUG);"},
           // property names are not expressions
           {"a.process.env.NODE_ENV; ({ DEBUG: 1 }).DEBUG;", "a.process.env.NODE_ENV; ({ DEBUG: 1 }).DEBUG;"},
           {"import.meta.env?.MODE;", "import.meta.env?.MODE;"},
       }) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(compile(c.in, "a.ts", defines), compile(c.out, "expected.js"));
  }
}

// The `typeof DEBUG` annotation is removed by TypeScript stripping. Only the initializer, an
// expression, becomes `0`.
TEST(Define, TypePositionsUntouched) {
  EXPECT_EQ(compile("let t: typeof DEBUG = DEBUG;", "a.ts", defines), compile("let t = 0;", "b.js"));
}

// The result of build_define_config says whether one key and value pair is usable. Keys that pass
// are dot-separated names. A key with `-`, an empty segment, an empty key or a leading digit
// fails. A value fails when it is empty, unbalanced (`(`) or more than one expression (`1 2`).
TEST(Define, UnusableConfigurationIsRejected) {
  struct Case {
    std::string_view key, value;
    bool ok;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"import.meta.env.A", "1", true},
           {"a.b.c", "'x'", true},
           {"import.meta.env.A-B", "1", false},
           {"a..b", "1", false},
           {"", "1", false},
           {"1a", "1", false},
           {"a", "(", false},
           {"a", "1 2", false},
           {"a", "", false},
       }) {
    SCOPED_TRACE(std::string(c.key) + " = " + std::string(c.value));
    // Each case gets its own arena and config, so one rejected pair cannot affect the next.
    Arena arena;
    DefineConfig config;
    EXPECT_EQ(build_define_config(arena, {{std::string(c.key), std::string(c.value)}}, config), c.ok);
  }
}

}  // namespace
}  // namespace zoruze::js
