// The router's pure helpers: query and percent decoding, extensions and content types, the
// refused-name rule, the fallback's lexical rule and the Host check.
#include <gtest/gtest.h>

#include "dev/routes.h"

namespace zoruze::dev {
namespace {

// Each case gives the input, whether '+' counts as a space, and the expected bytes. An escape
// needs two hex digits in either case ("%2F", "%2f"); otherwise the '%' and what follows stay
// literal ("%4", "100%", "%zz"). "%00" yields a real NUL byte, and three separate escapes rebuild
// one multi-byte UTF-8 character.
TEST(PercentDecode, Escapes) {
  struct Case {
    std::string_view in;
    bool plus;
    std::string out;
  };
  for (const Case& c : {
           Case{"a%20b", false, "a b"},
           Case{"%2Fapp%2froutes", false, "/app/routes"},
           Case{"a+b", false, "a+b"},
           Case{"a+b", true, "a b"},
           Case{"%2B", true, "+"},
           Case{"100%", false, "100%"},
           Case{"%4", false, "%4"},
           Case{"%zz%41", false, "%zzA"},
           Case{"%00x", false, std::string("\0x", 2)},
           Case{"%e3%81%82", false, "あ"},
       }) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(percent_decode(c.in, c.plus), c.out);
  }
}

// Query values are decoded with '+' as a space ("/a b.ts"). Unknown keys are ignored and empty
// pieces between '&' are skipped. A bare key reads as an empty value. `v` stays optional, so an
// absent `v` (nullopt) differs from an empty one ("").
TEST(SsrModuleQueryReader, AcceptsAndSkips) {
  struct Case {
    std::string_view query;
    std::string path;
    std::optional<std::string> v;
  };
  for (const Case& c : {
           Case{"path=%2Fapp%2Froutes%2Findex.tsx&v=3", "/app/routes/index.tsx", "3"},
           Case{"path=/a.ts&x=1", "/a.ts", std::nullopt},
           Case{"x=1&path=/a+b.ts", "/a b.ts", std::nullopt},
           Case{"path=&v=", "", ""},
           Case{"path", "", std::nullopt},
           Case{"&&path=/a.ts&", "/a.ts", std::nullopt},
       }) {
    SCOPED_TRACE(c.query);
    auto q = parse_ssr_module_query(c.query);
    // ASSERT rather than EXPECT, so a refused query ends the case before q-> is read.
    ASSERT_TRUE(q.ok()) << q.error().one_line();
    EXPECT_EQ(q->path, c.path);
    EXPECT_EQ(q->v, c.v);
  }
}

// Every refusal must name the offending field in backquotes, for a missing `path` or for a
// repeated `path` or `v`. The last case shows keys are percent-decoded before the duplicate check,
// since "pat%68" counts as a second `path`.
TEST(SsrModuleQueryReader, RefusalsNameTheField) {
  struct Case {
    std::string_view query;
    std::string_view field;
  };
  for (const Case& c : {
           Case{"", "`path`"},
           Case{"v=3", "`path`"},
           Case{"path=/a.ts&path=/b.ts", "`path`"},
           Case{"path=/a.ts&v=1&v=2", "`v`"},
           Case{"pat%68=/a.ts&path=/b.ts", "`path`"},
       }) {
    SCOPED_TRACE(c.query);
    auto q = parse_ssr_module_query(c.query);
    ASSERT_FALSE(q.ok());
    EXPECT_NE(q.error().one_line().find(c.field), std::string::npos) << q.error().one_line();
  }
}

// The lookup is case-sensitive ("P.PNG" is not image/png), and only the last suffix counts
// (".js.map" goes by "map"). Some names fall back to application/octet-stream: a dot-file, a
// trailing dot, no dot, a dot only in a directory, or an extension missing from the table such as
// ".htm".
TEST(ContentType, ExtensionTable) {
  struct Case {
    std::string_view path;
    std::string_view type;
  };
  for (const Case& c : {
           Case{"/a/index.html", "text/html; charset=utf-8"},
           Case{"/a/x.json", "application/json"},
           Case{"/a/x.js.map", "application/json"},
           Case{"/a/p.png", "image/png"},
           Case{"/a/P.PNG", "application/octet-stream"},
           Case{"/a/p.jpg", "image/jpeg"},
           Case{"/a/p.jpeg", "image/jpeg"},
           Case{"/a/i.svg", "image/svg+xml"},
           Case{"/a/favicon.ico", "image/x-icon"},
           Case{"/a/m.wasm", "application/wasm"},
           Case{"/a/page.htm", "application/octet-stream"},
           Case{"/a/.png", "application/octet-stream"},
           Case{"/a/README", "application/octet-stream"},
           Case{"/a/name.", "application/octet-stream"},
           Case{"/a.png/file", "application/octet-stream"},
       }) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(content_type_for(c.path), c.type);
  }
}

// Three distinct results: the last suffix for an ordinary name, an empty string for a trailing
// dot, and nullopt for a dot-file, for "..", or for a name without a dot.
TEST(PathExtension, Forms) {
  EXPECT_EQ(path_extension("/a/b.tar.gz"), "gz");
  EXPECT_EQ(path_extension("/a/name."), "");
  EXPECT_EQ(path_extension("/a/.png"), std::nullopt);
  EXPECT_EQ(path_extension("/a/.."), std::nullopt);
  EXPECT_EQ(path_extension("noext"), std::nullopt);
}

// Refusal goes by path component, ignoring case. These are refused: a component equal to ".env" or
// starting with ".env." (a directory too, and ".env." itself), one equal to ".git", a file ending
// in .pem, .key or .crt, and any path holding a NUL byte, kept in the view by its explicit length
// of 10. Near names such as ".envrc", ".gitx", ".github", "x.git", "keys.ts" and a "pem" directory
// pass.
TEST(RefusedPath, SecretsAndGitAgainstLookAlikes) {
  struct Case {
    std::string_view path;
    bool refused;
  };
  for (const Case& c : {
           Case{"/app/.env", true},
           Case{"/app/.ENV", true},
           Case{"/app/sub/.env.local", true},
           Case{"/app/.Env.Production", true},
           Case{"/app/.envrc", false},
           Case{"/app/.env.", true},
           Case{"/app/.gitx/a.js", false},
           Case{"/app/.gi", false},
           Case{"/app/env.ts", false},
           Case{"/app/src/.env/file.js", true},
           Case{"/app/server.pem", true},
           Case{"/app/id.KEY", true},
           Case{"/app/site.crt", true},
           Case{"/app/keys.ts", false},
           Case{"/app/pem/index.ts", false},
           Case{"/app/.git/config", true},
           Case{"/app/.GIT/HEAD", true},
           Case{"/app/.github/workflow.yml", false},
           Case{"/app/x.git/a.js", false},
           Case{std::string_view("/app/a\0.js", 10), true},
           Case{"/app/src/main.tsx", false},
       }) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_refused_path(c.path), c.refused);
  }
}

// The target is joined to root without percent decoding ("%2e%2e" and "%20" stay literal). The
// query is dropped and repeated leading slashes collapse. nullopt comes from any ".." component,
// an empty remainder, a refused name, or a target not starting with '/'; "..b" is an ordinary
// name.
TEST(FallbackCandidate, LexicalRule) {
  const std::filesystem::path root = "/app";
  struct Case {
    std::string_view target;
    std::optional<std::string> file;
  };
  for (const Case& c : {
           Case{"/src/App.tsx", "/app/src/App.tsx"},
           Case{"//src/App.tsx", "/app/src/App.tsx"},
           Case{"/src/App.tsx?v=1", "/app/src/App.tsx"},
           Case{"/", std::nullopt},
           Case{"//", std::nullopt},
           Case{"/?x=1", std::nullopt},
           Case{"/src/../src/App.tsx", std::nullopt},
           Case{"/../secret.txt", std::nullopt},
           Case{"/a/..", std::nullopt},
           Case{"/a/..b/c", "/app/a/..b/c"},
           Case{"/%2e%2e/secret.txt", "/app/%2e%2e/secret.txt"},
           Case{"/my%20file.txt", "/app/my%20file.txt"},
           Case{"/.env", std::nullopt},
           Case{"/.ENV", std::nullopt},
           Case{"/.git/config", std::nullopt},
           Case{"@127.0.0.2:9/x", std::nullopt},
           Case{"", std::nullopt},
       }) {
    SCOPED_TRACE(c.target);
    auto got = fallback_candidate(root, c.target);
    if (c.file) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->string(), *c.file);
    } else {
      EXPECT_FALSE(got.has_value()) << got->string();
    }
  }
  // A root that ends in a separator (the file system's root) gets no second one.
  EXPECT_EQ(fallback_candidate("/", "/src/App.tsx")->string(), "/src/App.tsx");
  // Root "/app/" and target "//a.ts" collapse both the root's trailing separator and the doubled
  // slash, giving "/app/a.ts", not "/app//a.ts".
  EXPECT_EQ(fallback_candidate("/app/", "//a.ts")->string(), "/app/a.ts");
}

// Allowed are localhost and its subdomains in any case, with or without a port, the IPv4 literals
// in the table, and bracketed [::1]. Other names, names merely containing "localhost", and an
// octet of 256 are Foreign. Hosts that are empty, contain a space, have a non-numeric port, an
// unclosed bracket, trailing text after the bracket, or a slash are Malformed.
TEST(HostCheck, LoopbackNamesOnly) {
  struct Case {
    std::string_view host;
    HostVerdict verdict;
  };
  for (const Case& c : {
           Case{"localhost", HostVerdict::Allowed},
           Case{"localhost:3000", HostVerdict::Allowed},
           Case{"LOCALHOST:3000", HostVerdict::Allowed},
           Case{"app.localhost:3000", HostVerdict::Allowed},
           Case{"127.0.0.1:3000", HostVerdict::Allowed},
           Case{"10.1.2.3", HostVerdict::Allowed},
           Case{"[::1]:3000", HostVerdict::Allowed},
           Case{"[::1]", HostVerdict::Allowed},
           Case{"example.com", HostVerdict::Foreign},
           Case{"evil.com:3000", HostVerdict::Foreign},
           Case{"localhost.evil.com", HostVerdict::Foreign},
           Case{"notlocalhost", HostVerdict::Foreign},
           Case{"127.0.0.1.nip.io", HostVerdict::Foreign},
           Case{"256.0.0.1", HostVerdict::Foreign},
           Case{"", HostVerdict::Malformed},
           Case{"local host", HostVerdict::Malformed},
           Case{"localhost:abc", HostVerdict::Malformed},
           Case{"[::1", HostVerdict::Malformed},
           Case{"[::1]x", HostVerdict::Malformed},
           Case{"a/b", HostVerdict::Malformed},
       }) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(check_host(c.host), c.verdict);
  }
}

}  // namespace
}  // namespace zoruze::dev
