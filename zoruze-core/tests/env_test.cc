/*
 * Tests load_client_defines, which reads .env and then .env.local from a directory and returns
 * define pairs: the PUBLIC_ entries as import.meta.env keys with quoted values, sorted by key,
 * followed by MODE, DEV and PROD taken from the NODE_ENV process variable. NodeEnv pins NODE_ENV
 * for the scope of a test or case. with_mode builds each expected list by appending the three mode
 * pairs. TempDir gives each case its own directory to hold the files.
 */
#include "env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include "temp_dir.h"

namespace zoruze::env {
namespace {

namespace fs = std::filesystem;
using zoruze::testing::TempDir;
using Pairs = ClientDefines;

// Sets or unsets NODE_ENV for one test and restores it afterwards.
class NodeEnv {
 public:
  // Saves the current value before changing it, so the destructor can put it back; a nullopt
  // argument unsets the variable.
  explicit NodeEnv(std::optional<std::string> value) {
    if (const char* old = getenv("NODE_ENV")) old_ = old;
    if (value)
      setenv("NODE_ENV", value->c_str(), 1);
    else
      unsetenv("NODE_ENV");
  }
  // Puts back the saved value, or unsets the variable if it was unset when the object was built.
  ~NodeEnv() {
    if (old_)
      setenv("NODE_ENV", old_->c_str(), 1);
    else
      unsetenv("NODE_ENV");
  }

 private:
  // Stays nullopt when NODE_ENV was unset at construction.
  std::optional<std::string> old_;
};

// Takes the pairs by value and appends MODE, DEV and PROD in that order, with DEV always the
// opposite of PROD. For example, with_mode({}, "\"production\"", true) adds MODE "production", DEV
// false and PROD true.
Pairs with_mode(Pairs pairs, const std::string& mode_literal, bool production) {
  pairs.emplace_back("import.meta.env.MODE", mode_literal);
  pairs.emplace_back("import.meta.env.DEV", production ? "false" : "true");
  pairs.emplace_back("import.meta.env.PROD", production ? "true" : "false");
  return pairs;
}

TEST(ClientDefines, Mode) {
  struct Case {
    std::optional<std::string> node_env;
    std::string mode_literal;
    bool production;
  };
  // Only the exact value "production" selects production; any other value, including the empty
  // string or a different case, becomes the quoted mode with DEV true. An unset or non-UTF-8
  // NODE_ENV gives "development".
  const Case cases[] = {
      {std::nullopt, "\"development\"", false},
      {"production", "\"production\"", true},
      {"Production", "\"Production\"", false},
      {"prod", "\"prod\"", false},
      {"", "\"\"", false},
      {"test", "\"test\"", false},
      {"\xFF", "\"development\"", false},  // not UTF-8: as if unset
  };
  TempDir dir;
  // The NODE_ENV line in .env neither sets the mode nor, lacking the PUBLIC_ prefix, appears as a
  // pair, so every case expects only the three mode pairs.
  dir.write(".env", "NODE_ENV=production\n");  // an ordinary entry: not the mode
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node_env.value_or("(unset)"));
    NodeEnv env(c.node_env);
    // The NodeEnv object lives inside the loop body, so each case's value is undone before the
    // next case starts.
    EXPECT_EQ(load_client_defines(dir.path()), with_mode({}, c.mode_literal, c.production));
  }
}

// Each case writes at most .env and .env.local; a nullopt means that file is left out.
TEST(ClientDefines, Files) {
  struct Case {
    const char* name;
    std::optional<std::string> env, env_local;
    Pairs expected;  // the PUBLIC_ pairs, before the three mode pairs
  };
  // Keys from both files are merged and sorted byte by byte, so "PUBLIC_" comes first and
  // uppercase comes before lowercase. A key from .env.local replaces the .env value but keeps its
  // sorted place, and a later line in the same file wins. Unquoted values and keys are trimmed of
  // blanks, and a "#" in a value is kept. Only matching outer quotes are stripped; a lone or
  // mismatched quote stays and is escaped. Comment, export, unprefixed, keyless and valueless
  // lines are skipped. CRLF ends a line but a lone CR does not. A byte-order mark spoils the first
  // key, and invalid UTF-8 drops only its own file.
  const Case cases[] = {
      {"neither file", std::nullopt, std::nullopt, {}},
      {"key order across files", "PUBLIC_B=2\n", "PUBLIC_A=1\n",
       {{"import.meta.env.PUBLIC_A", "\"1\""}, {"import.meta.env.PUBLIC_B", "\"2\""}}},
      {"byte order", "PUBLIC_a=1\nPUBLIC_Z=2\nPUBLIC_=3\nPUBLIC_AB=4\nPUBLIC_A=5\n", std::nullopt,
       {{"import.meta.env.PUBLIC_", "\"3\""},
        {"import.meta.env.PUBLIC_A", "\"5\""},
        {"import.meta.env.PUBLIC_AB", "\"4\""},
        {"import.meta.env.PUBLIC_Z", "\"2\""},
        {"import.meta.env.PUBLIC_a", "\"1\""}}},
      {"local wins and keeps its place", "PUBLIC_A=1\nPUBLIC_B=env\n", "PUBLIC_B=local\n",
       {{"import.meta.env.PUBLIC_A", "\"1\""}, {"import.meta.env.PUBLIC_B", "\"local\""}}},
      {"later line wins", "PUBLIC_X=1\nPUBLIC_X=2\n", std::nullopt,
       {{"import.meta.env.PUBLIC_X", "\"2\""}}},
      {"blanks and equals signs",
       "PUBLIC_X = a b \nPUBLIC_Y=a=b\nPUBLIC_Z=abc # note\n\tPUBLIC_W\t=\t1\t",
       std::nullopt,
       {{"import.meta.env.PUBLIC_W", "\"1\""},
        {"import.meta.env.PUBLIC_X", "\"a b\""},
        {"import.meta.env.PUBLIC_Y", "\"a=b\""},
        {"import.meta.env.PUBLIC_Z", "\"abc # note\""}}},
      {"quotes",
       "PUBLIC_A=\" x \"\nPUBLIC_B=' y '\nPUBLIC_C=\"open\nPUBLIC_D=\"mixed'\nPUBLIC_E=\"\n"
       "PUBLIC_F=\"\"\nPUBLIC_G='\nPUBLIC_H=\"a\"b\"\n",
       std::nullopt,
       {{"import.meta.env.PUBLIC_A", "\" x \""},
        {"import.meta.env.PUBLIC_B", "\" y \""},
        {"import.meta.env.PUBLIC_C", "\"\\\"open\""},
        {"import.meta.env.PUBLIC_D", "\"\\\"mixed'\""},
        {"import.meta.env.PUBLIC_E", "\"\\\"\""},
        {"import.meta.env.PUBLIC_F", "\"\""},
        {"import.meta.env.PUBLIC_G", "\"'\""},
        {"import.meta.env.PUBLIC_H", "\"a\\\"b\""}}},
      {"values in the quoted form", "PUBLIC_N=a\\nb\nPUBLIC_T=a\tb\nPUBLIC_J=日本語\n",
       std::nullopt,
       {{"import.meta.env.PUBLIC_J", "\"日本語\""},
        {"import.meta.env.PUBLIC_N", "\"a\\\\nb\""},
        {"import.meta.env.PUBLIC_T", "\"a\\tb\""}}},
      {"skipped lines",
       "  # PUBLIC_A=1\n#PUBLIC_B=2\nPUBLIC_C\n=4\nexport PUBLIC_D=5\nSECRET=6\npublic_e=7\n\n",
       std::nullopt, {}},
      {"CRLF line ends", "PUBLIC_A=1\r\nPUBLIC_B=\"2\"\r\n", std::nullopt,
       {{"import.meta.env.PUBLIC_A", "\"1\""}, {"import.meta.env.PUBLIC_B", "\"2\""}}},
      {"lone carriage return is not a line break", "PUBLIC_A=1\rPUBLIC_B=2\n", std::nullopt,
       {{"import.meta.env.PUBLIC_A", "\"1\\rPUBLIC_B=2\""}}},
      {"byte-order mark stays on the first key", "\xEF\xBB\xBFPUBLIC_X=1\nPUBLIC_Y=2\n",
       std::nullopt, {{"import.meta.env.PUBLIC_Y", "\"2\""}}},
      {"no final line feed", "PUBLIC_X=1", std::nullopt, {{"import.meta.env.PUBLIC_X", "\"1\""}}},
      {"invalid UTF-8 loses the whole file", "PUBLIC_A=1\nPUBLIC_B=\xFF\n", "PUBLIC_C=3\n",
       {{"import.meta.env.PUBLIC_C", "\"3\""}}},
      {"invalid local file, valid base", "PUBLIC_A=1\n", "PUBLIC_A=\xC3\n",
       {{"import.meta.env.PUBLIC_A", "\"1\""}}},
      {"key that is no member name", "PUBLIC_A-B=1\n", std::nullopt,
       {{"import.meta.env.PUBLIC_A-B", "\"1\""}}},
  };
  // NODE_ENV is unset for the whole test, so every expected list ends with the development mode
  // pairs.
  NodeEnv env(std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case keeps files from one case out of the next.
    TempDir dir;
    if (c.env) dir.write(".env", *c.env);
    if (c.env_local) dir.write(".env.local", *c.env_local);
    EXPECT_EQ(load_client_defines(dir.path()), with_mode(c.expected, "\"development\"", false));
  }
}

TEST(ClientDefines, UnreadableFilesAreSkipped) {
  NodeEnv env(std::nullopt);
  TempDir dir;
  // A directory named .env cannot be read as a file; the failure is skipped rather than reported,
  // and .env.local is still used.
  fs::create_directory(dir.path() / ".env");  // a directory: the read fails
  dir.write(".env.local", "PUBLIC_A=1\n");
  EXPECT_EQ(load_client_defines(dir.path()),
            with_mode({{"import.meta.env.PUBLIC_A", "\"1\""}}, "\"development\"", false));
  // A directory that does not exist is not an error either: only the mode pairs come back.
  EXPECT_EQ(load_client_defines(dir.path() / "missing"),
            with_mode({}, "\"development\"", false));
}

}  // namespace
}  // namespace zoruze::env
