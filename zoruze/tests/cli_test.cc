// The command line, through the real executable (ZORUZE_BIN): exit statuses and which stream
// carries what. Only calls that end before any server or child process starts are run here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "canonical.h"
#include "cli.h"
#include "temp_dir.h"

// The test's environment is passed to posix_spawn as envp, so the child sees ZORUZE_BIN and
// everything else the test sees.
extern char** environ;

namespace zoruze::cli {
namespace {

namespace fs = std::filesystem;
using zoruze::testing::TempDir;

struct Outcome {
  int status = -1;  // exit status; -1 when killed or not run
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the executable with `args` (argv[0] = `argv0`), stdout and stderr to files, in `cwd`;
// kills it after 20 s.
Outcome run_zoruze(const std::vector<std::string>& args, const std::string& argv0 = "zoruze",
               const fs::path& cwd = fs::temp_directory_path()) {
  const char* bin = std::getenv("ZORUZE_BIN");
  EXPECT_NE(bin, nullptr) << "ZORUZE_BIN is not set";
  // The default Outcome has status -1 and empty streams, so every later expectation in the calling
  // test fails as well.
  if (bin == nullptr) return {};
  // io must outlive the child and the reads at the end, because both output files live inside it.
  TempDir io;
  const fs::path out = io.path() / "out", err = io.path() / "err";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With stdin on /dev/null, a child that reads stdin sees end of file instead of waiting on the
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The working directory changes only in the child, which lets relative arguments such as
  // "app-link" resolve against `cwd`.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  // storage keeps the strings alive while argv points into them; data() gives the non-const char*
  // that posix_spawn's argv needs.
  std::vector<std::string> storage{argv0};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid;
  // posix_spawn, unlike posix_spawnp, uses `bin` as a path without any PATH lookup.
  int rc = posix_spawn(&pid, bin, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(rc, 0) << "cannot start " << bin;
  if (rc != 0) return {};

  Outcome r;
  int wstatus = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    // WNOHANG polls the child every 5 ms, so the deadline can be checked between polls.
    pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The blocking wait after SIGKILL reaps the child, so no zombie is left behind.
      waitpid(pid, &wstatus, 0);
      ADD_FAILURE() << "timed out";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child that ended by a signal keeps status -1, which no test expects.
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// Brackets make empty arguments visible in traces: {"dev", ""} becomes "[dev] [] ".
std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += "[" + a + "] ";
  return s;
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(CommandLine, NoArgumentsPrintsHelpOnStderr) {
  Outcome r = run_zoruze({});
  // No arguments at all is treated as a usage error (status 2), with the help going to stderr.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(contains(r.err, "Usage: zoruze")) << r.err;
  EXPECT_TRUE(contains(r.err, "開発サーバーを起動する")) << r.err;
}

TEST(CommandLine, HelpAndVersionOnStdout) {
  for (const char* flag : {"-V", "--version"}) {
    SCOPED_TRACE(flag);
    Outcome r = run_zoruze({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "zoruze 0.1.1\n");
    EXPECT_EQ(r.err, "");
  }

  Outcome top = run_zoruze({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_EQ(top.err, "");
  // The subcommands in their order, `help` last.
  std::size_t at = 0;
  // Each name is searched with two spaces before and after, as in the listing column. The search
  // starts from the last hit, so the names must appear in this order.
  for (const char* line : {"dev  ", "build  ", "start  ", "prerender  ", "help  "}) {
    std::size_t found = top.out.find(std::string("  ") + line, at);
    EXPECT_NE(found, std::string::npos) << line << " in\n" << top.out;
    // A missing name leaves `at` where it was, so the remaining names are still checked.
    at = found == std::string::npos ? at : found;
  }

  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> shows;
  };
  // "<sub> --help", "<sub> -h" and "help <sub>" are all expected to print the subcommand's usage
  // on stdout with status 0.
  const Case cases[] = {
      {{"dev", "--help"}, {"Usage: zoruze dev", "開発サーバーを起動する", "DIR", "=.",
                           "アプリのルートディレクトリ", "-p,--port", "PORT", "3000"}},
      {{"help", "start"}, {"Usage: zoruze start", "ビルド済みアプリを本番モードで配信する",
                           "-p,--port", "3000"}},
      {{"help", "build"}, {"Usage: zoruze build", "本番用にクライアントモジュールグラフをビルドする"}},
      {{"prerender", "-h"}, {"Usage: zoruze prerender", "静的サイトとして事前レンダリングする (SSG)",
                             "-o,--out", "OUT", "dist/static",
                             "出力ディレクトリ (dir からの相対 or 絶対)"}},
      {{"help"}, {"Usage: zoruze [OPTIONS] SUBCOMMAND", "prerender", "-V,--version"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    Outcome r = run_zoruze(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const auto& s : c.shows) EXPECT_TRUE(contains(r.out, s)) << s << " in\n" << r.out;
  }
}

TEST(CommandLine, UsageErrorsExitWithStatus2) {
  // Every entry must exit with status 2, print nothing on stdout and say something on stderr. This
  // covers a repeated -p, an option before the subcommand, a wrong-case subcommand, an empty DIR,
  // and a second positional argument.
  const std::vector<std::vector<std::string>> cases = {
      {"dev", "-V"},
      {"build", "--version"},
      {"dev", "-p", "70000"},
      {"dev", "-p", "65536"},
      {"start", "--port", "abc"},
      {"dev", "-p", ""},
      {"dev", "--port="},
      {"dev", "-p", "0x50"},
      {"start", "-p", "010"},
      {"dev", "-p", "+80"},
      {"dev", "-p", "-1"},
      {"dev", "-p", " 80"},
      {"dev", "-p"},
      {"dev", "-p", "1", "-p", "2"},
      {"dev", ""},
      {"build", ""},
      {"prerender", "-o", ""},
      {"prerender", "app", "--out="},
      {"dev", "a", "b"},
      {"build", "a", "b"},
      {"prerender", "-x"},
      {"-p", "80", "dev"},
      {"deploy"},
      {"Dev"},
      {"help", "deploy"},
      {"build", "-o", "out"},  // -o belongs to prerender only
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(joined(args));
    Outcome r = run_zoruze(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
}

TEST(CommandLine, MissingDirFailsWithTheOsError) {
  // Port 0 and 65535 pass the parser; the missing directory then fails every command before
  // anything else runs.
  const std::vector<std::vector<std::string>> cases = {
      {"dev", "/nonexistent/zoruze-app", "-p", "0"},
      {"dev", "/nonexistent/zoruze-app", "--port", "65535"},
      {"build", "/nonexistent/zoruze-app"},
      {"start", "/nonexistent/zoruze-app", "-p", "0"},
      {"prerender", "/nonexistent/zoruze-app", "-o", "/tmp/x"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(joined(args));
    Outcome r = run_zoruze(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The message is the OS error text followed by its number, with nothing from the command
    // added.
    EXPECT_EQ(r.err, "Error: No such file or directory (os error 2)\n");
  }
}

TEST(CommandLine, UsageNamesTheProgramAsStarted) {
  // The usage names the program after the last slash of argv[0], while the version line always
  // says zoruze.
  Outcome r = run_zoruze({"help", "dev"}, "/opt/tools/zz");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "Usage: zz dev")) << r.out;
  Outcome v = run_zoruze({"--version"}, "/opt/tools/zz");
  EXPECT_EQ(v.out, "zoruze 0.1.1\n");
}

TEST(CommandLine, PortValues) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> port;
  };
  // Only plain decimals without a leading zero, except "0" itself, from 0 to 65535 are accepted.
  // Signs, leading zeros, hex, inner spaces and full-width digits are all refused.
  for (const Case& c : {Case{"0", 0}, Case{"80", 80}, Case{"3000", 3000}, Case{"65535", 65535},
                        Case{"65536", std::nullopt}, Case{"70000", std::nullopt},
                        Case{"100000", std::nullopt}, Case{"", std::nullopt},
                        Case{"00", std::nullopt}, Case{"010", std::nullopt},
                        Case{"0x50", std::nullopt}, Case{"+80", std::nullopt},
                        Case{"-0", std::nullopt}, Case{"8 0", std::nullopt},
                        Case{"８０", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    // A std::nullopt expectation means the text is refused.
    EXPECT_EQ(parse_port(c.text), c.port);
  }
}

TEST(CommandLine, PrerenderOutputDir) {
  // An absolute output directory is kept as it is, and a relative one is joined to the app
  // directory without normalizing, as "../out" shows.
  EXPECT_EQ(output_dir("/srv/app", "/var/www"), fs::path("/var/www"));
  EXPECT_EQ(output_dir("/srv/app", "site"), fs::path("/srv/app/site"));
  EXPECT_EQ(output_dir("/srv/app", "dist/static"), fs::path("/srv/app/dist/static"));
  EXPECT_EQ(output_dir("/srv/app", "../out"), fs::path("/srv/app/../out"));
}

TEST(CommandLine, Canonicalize) {
  TempDir tmp;
  // The expected results start from a canonical path, because the temporary directory itself may
  // lie under a symbolic link.
  const fs::path real = fs::canonical(tmp.path());
  fs::create_directories(real / "app" / "src");
  std::ofstream(real / "app" / "file.txt") << "x";
  fs::create_directory_symlink(real / "app", real / "link");
  // A link that points at itself fails resolution with ELOOP, which is the error checked below.
  fs::create_symlink(real / "loop", real / "loop");

  struct Case {
    fs::path in;
    fs::path out;  // empty: fails
  };
  const Case cases[] = {
      {real / "link", real / "app"},
      {real / "link/./src/..", real / "app"},
      {real / "app//src/", real / "app/src"},
      {real / "app/file.txt", real / "app/file.txt"},  // a regular file is fine
      {real / "missing", {}},
      {real / "loop", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.string());
    auto r = commands::canonicalize(c.in);
    // ASSERT stops the case before *r is read from a failed result.
    ASSERT_EQ(r.ok(), !c.out.empty());
    if (r.ok()) {
      EXPECT_EQ(*r, c.out);
    }
  }
  EXPECT_EQ(commands::canonicalize(real / "missing").error().one_line(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(commands::canonicalize(real / "loop").error().one_line(),
            "Too many levels of symbolic links (os error 40)");
  // The loop error carries only the OS error, with no context chain.
  EXPECT_TRUE(commands::canonicalize(real / "loop").error().causes().empty());
}

// `zoruze build` on an application without sources: the summary names the canonical
// dist/client, also when the directory is relative and reached through a symbolic link.
TEST(BuildCommand, SummaryNamesTheCanonicalOutput) {
  TempDir tmp;
  const fs::path real = fs::canonical(tmp.path());
  fs::create_directories(real / "apps" / "empty");
  fs::create_directory_symlink(real / "apps" / "empty", real / "app-link");

  // The relative "app-link" is resolved from `real`, and the summary must name the link's target,
  // apps/empty.
  Outcome r = run_zoruze({"build", "app-link"}, "zoruze", real);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // With no sources, every count is zero, but a manifest is still written.
  EXPECT_EQ(r.out, "[zoruze] build完了: client 0 modules / 0 islands, server 0 modules → " +
                       (real / "apps/empty/dist/client").string() + "\n");
  EXPECT_TRUE(fs::exists(real / "apps/empty/dist/client/manifest.json"));
}

TEST(BuildCommand, FailedClientBuildStopsBeforeTheServerBuild) {
  TempDir tmp;
  const fs::path app = fs::canonical(tmp.path());
  fs::create_directories(app / "islands");
  fs::create_directories(app / "routes");
  // The unbalanced island source makes the client build fail while the route itself is valid.
  std::ofstream(app / "islands" / "Broken.tsx") << "export default function ( {\n";
  std::ofstream(app / "routes" / "index.tsx") << "export default function Page() { return 1; }\n";

  Outcome r = run_zoruze({"build", app.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");  // no summary line
  EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
  // No dist/server shows that the server build never started after the client build failed.
  EXPECT_FALSE(fs::exists(app / "dist" / "server"));
}

}  // namespace
}  // namespace zoruze::cli
