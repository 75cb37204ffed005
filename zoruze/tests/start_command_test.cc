// `zoruze start` through the real executable: messages, exit statuses, what node receives.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"
#include "test_support.h"

// Lets env_names_but_port list this test process's environment, which the spawned zoruze inherits.
extern char** environ;

namespace zoruze {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// ZORUZE_BIN overrides the path. Otherwise the binary next to this test executable is used, found
// through the /proc/self/exe link.
fs::path zoruze_bin() {
  if (const char* bin = std::getenv("ZORUZE_BIN")) return bin;
  return fs::read_symlink("/proc/self/exe").parent_path() / "zoruze";
}

struct ZoruzeRun {
  // -1 remains when spawn or wait fails. Otherwise this holds the exit code, or 128 plus the
  // signal number.
  int status = -1;
  std::string out, err;
};

// Runs zoruze with `args` in `cwd`, stdout through a pipe and stderr into a file.
ZoruzeRun run_zoruze(const fs::path& cwd, std::vector<std::string> args) {
  TempDir scratch;
  fs::path err_path = scratch / "stderr";
  // O_CLOEXEC keeps this descriptor itself out of the child; only the dup2 copy on descriptor 2 is
  // inherited.
  int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // The copy restores the test's own stderr right after spawn; between the two dup2 calls, this
  // process's stderr writes also land in the file.
  int saved = ::dup(STDERR_FILENO);
  ::fflush(stderr);
  ::dup2(err_fd, STDERR_FILENO);  // the child inherits it as its stderr
  auto child = Child::spawn({.program = zoruze_bin().string(), .args = std::move(args), .cwd = cwd,
                             .stdout_pipe = true});
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(err_fd);
  ZoruzeRun run;
  if (!child.ok()) {
    run.err = child.error().one_line();
    return run;
  }
  run.out = testing::read_all(child->take_stdout());
  auto status = child->wait();
  // For example, SIGKILL (9) gives 137, which keeps a killed child distinct from the exit code 0
  // that the tests expect on success.
  if (status.ok()) run.status = status->signal != 0 ? 128 + status->signal : status->code;
  // The file is read after wait, once the child can write no more to it.
  run.err = testing::read_file(err_path);
  return run;
}

// An application with the runtime's start script and, if `built`, a manifest.
void make_app(const fs::path& root, bool runtime, bool built) {
  // runtime installs start_modes.mjs as the start script and built writes
  // dist/client/manifest.json; these are the two things start checks.
  fs::create_directories(root);
  if (runtime) {
    fs::path script = root / "node_modules/@zoruze-dev/runtime/server/start.mjs";
    fs::create_directories(script.parent_path());
    fs::copy_file(testing::fixtures_dir() / "start_modes.mjs", script);
  }
  if (built) testing::write_file(root / "dist/client/manifest.json", "{}");
}

// Every variable name except PORT, sorted and joined with commas; for example A=1, PORT=2 and
// HOME=/x give "A,HOME". It runs after the ScopedEnv calls, so START_MODE is listed and the
// inherited PORT is left out.
std::string env_names_but_port() {
  std::vector<std::string> names;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    if (name != "PORT") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

// The app is named relative to dir. The cases are the default port 3000, an explicit -p, and 0
// passed unchanged.
TEST(StartCommand, NodeGetsTheScriptTheRootAndPort) {
  TempDir dir;
  fs::path root = dir / "app";
  make_app(root, true, true);
  testing::ScopedEnv mode("START_MODE", "report");
  testing::ScopedEnv inherited("PORT", "1234");  // replaced, not doubled
  struct Case {
    std::vector<std::string> args;
    std::string port;
  };
  for (const Case& c : {Case{{"start", "app"}, "3000"}, Case{{"start", "app", "-p", "8080"}, "8080"},
                        Case{{"start", "app", "-p", "0"}, "0"}}) {
    SCOPED_TRACE(c.port);
    ZoruzeRun run = run_zoruze(dir.path(), c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");  // nothing of zoruze's own
    // The fixture reports PORT once with zoruze's value, an absolute cwd at the app root, and
    // otherwise the same environment names this test has.
    EXPECT_EQ(run.out, "PORT=" + c.port + "\ncwd=" + root.string() + "\nargs=1\nenv=" +
                           env_names_but_port() + "\n");
  }
}

// Each case must exit with status 1, write one Error line to stderr and nothing to stdout.
TEST(StartCommand, Failures) {
  TempDir dir;
  make_app(dir / "bare", false, false);
  make_app(dir / "unbuilt", true, false);
  make_app(dir / "built", true, true);
  make_app(dir / "dir-manifest", true, false);
  // A directory at the manifest path makes this app count as built.
  fs::create_directories(dir / "dir-manifest/dist/client/manifest.json");  // only existence counts
  fs::create_symlink(dir / "nowhere.mjs", dir / "dangling-runtime");
  make_app(dir / "dangling", false, true);
  fs::create_directories(dir / "dangling/node_modules/@zoruze-dev/runtime/server");
  // A manifest exists, but the start script is a symlink to nothing.
  fs::create_symlink(dir / "nowhere.mjs", dir / "dangling/node_modules/@zoruze-dev/runtime/server/start.mjs");

  const std::string not_found = "@zoruze-dev/runtime が見つかりません: ";
  const std::string script = "/node_modules/@zoruze-dev/runtime/server/start.mjs";
  struct Case {
    std::string name;
    fs::path cwd;
    std::vector<std::string> args;
    std::string mode;
    std::string err;  // the whole of stderr; status 1 in every case
  };
  // bare lacks both the script and dist and still gets the script error, so the script is checked
  // first. The build hint repeats the directory as typed, or "." when it was omitted. Exit status
  // 3 and a signal give the same message.
  const Case cases[] = {
      {"the script is tested first", dir.path(), {"start", "bare"}, "report",
       "Error: " + not_found + (dir / "bare").string() + script + "\n"},
      {"a dangling link is nothing", dir.path(), {"start", "dangling"}, "report",
       "Error: " + not_found + (dir / "dangling").string() + script + "\n"},
      {"dir as typed", dir.path(), {"start", "unbuilt"}, "report",
       "Error: dist が未ビルドです。先に `zoruze build unbuilt` を実行してください\n"},
      {"dir as typed, with a dot", dir.path(), {"start", "./unbuilt/"}, "report",
       "Error: dist が未ビルドです。先に `zoruze build ./unbuilt/` を実行してください\n"},
      {"the default dir", dir / "unbuilt", {"start"}, "report",
       "Error: dist が未ビルドです。先に `zoruze build .` を実行してください\n"},
      {"exit status 3", dir.path(), {"start", "built"}, "exit3",
       "Error: zoruze start が異常終了しました\n"},
      {"killed by a signal", dir.path(), {"start", "built"}, "kill-self",
       "Error: zoruze start が異常終了しました\n"},
      {"a directory named manifest.json passes", dir.path(), {"start", "dir-manifest"}, "exit3",
       "Error: zoruze start が異常終了しました\n"},
      {"dir that does not exist", dir.path(), {"start", "missing"}, "report",
       "Error: No such file or directory (os error 2)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scoped inside the loop, so each case's START_MODE is restored before the next case.
    testing::ScopedEnv mode("START_MODE", c.mode);
    ZoruzeRun run = run_zoruze(c.cwd, c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

TEST(StartCommand, NodeNotOnThePath) {
  TempDir dir;
  make_app(dir / "built", true, true);
  // With node absent from PATH, zoruze reports only the OS ENOENT text and exits 1.
  testing::ScopedEnv path("PATH", (dir / "no-bin").string());
  ZoruzeRun run = run_zoruze(dir.path(), {"start", "built"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: No such file or directory (os error 2)\n");
}

}  // namespace
}  // namespace zoruze
