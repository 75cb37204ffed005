/*
 * Tests sidecar::spawn against a fixture script copied to sidecar::script_path under a temporary
 * root; the SIDECAR_MODE variable selects its behaviour. run_spawn drives the coroutine on a
 * private io_context while gtest captures stdout and stderr, then keeps running the context so the
 * forwarding task can print the child's remaining output before the captures are read.
 * process_gone uses the pid found in sidecar.pid under the root to confirm that failures, and
 * releasing the result, leave no process behind. The cases cover echoing before readiness,
 * forwarding after it, passing the port, invalid UTF-8, bad ports, and a missing script or node.
 */
#include "sidecar.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/detached.hpp>
#include <gtest/gtest.h>

#include "test_support.h"

namespace zoruze {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using testing::TempDir;

// copy_file with default options fails if the target already exists, so each root can be installed
// into only once.
void install_fake_sidecar(const fs::path& root) {
  fs::path script = root / sidecar::script_path;
  fs::create_directories(script.parent_path());
  fs::copy_file(testing::fixtures_dir() / "sidecar_modes.mjs", script);
}

// An empty or unreadable pid file gives false. Polling runs up to 200 times at 10 ms, about two
// seconds, because ESRCH appears only once the child has been reaped.
bool process_gone(const fs::path& root) {
  std::string pid = testing::read_file(root / "sidecar.pid");
  if (pid.empty()) return false;
  for (int i = 0; i < 200; ++i) {  // kill-on-release reaps, so this is normally at once
    if (::kill(std::stoi(pid), 0) == -1 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// result stays empty if spawn never completed within the wait, which is distinct from spawn
// returning an error.
struct SpawnRun {
  std::optional<Result<sidecar::Sidecar>> result;
  std::string stdout_text, stderr_text;
};

// Runs spawn() and then the io_context until every task has ended (the forwarding task ends at
// the child's end of output or at a read error), capturing stdout.
SpawnRun run_spawn(const fs::path& root, std::uint16_t port, const std::string& mode) {
  // Set before spawn so that the child inherits it; the previous value is restored when run_spawn
  // returns.
  testing::ScopedEnv env("SIDECAR_MODE", mode);
  SpawnRun run;
  asio::io_context ioc;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();  // the child inherits the captured descriptor
  // Set by the coroutine, so the loop can stop at spawn's return instead of running on into the
  // forwarder. run_one_for returning 0 means no handler ran within 20 s, or no work is left.
  bool done = false;
  asio::co_spawn(
      ioc,
      [&]() -> asio::awaitable<void> {
        run.result.emplace(co_await sidecar::spawn(root, port));
        done = true;
      },
      asio::detached);
  // spawn() has no time-out of its own; the children of these tests end or report at once.
  while (!done && ioc.run_one_for(std::chrono::seconds(20)) != 0) {
  }
  // Until the forwarder ends, at the end of output or at a read error.
  if (run.result && run.result->ok()) ioc.run_for(std::chrono::seconds(20));
  // The captures are read only after the forwarder's run, so lines printed after readiness are
  // included.
  run.stdout_text = ::testing::internal::GetCapturedStdout();
  run.stderr_text = ::testing::internal::GetCapturedStderr();
  return run;
}

TEST(Sidecar, EchoesLinesUntilReadyAndForwardsTheRest) {
  TempDir root;
  install_fake_sidecar(root.path());
  SpawnRun run = run_spawn(root.path(), 3000, "ready");
  ASSERT_TRUE(run.result.has_value());
  ASSERT_TRUE(run.result->ok()) << run.result->error().one_line();
  // The port is the one the readiness line reported, not the 3000 that was passed in.
  EXPECT_EQ((*run.result)->reported_port, 4321);
  // A line far longer than the read buffer comes through whole.
  std::string long_line = "[sidecar] " + std::string(20000, 'x') + "\n";
  std::size_t at = run.stdout_text.find(long_line);
  ASSERT_NE(at, std::string::npos);
  // find succeeds only if the 20000-character line arrived unbroken. Replacing it keeps the
  // expected text readable.
  run.stdout_text.replace(at, long_line.size(), "<long line>\n");
  // Before readiness, lines are echoed with the prefix, near-misses included: lowercase, no
  // number, a leading space. The readiness line itself is not echoed. A final line without a
  // newline gets one added.
  EXPECT_EQ(run.stdout_text,
            "[sidecar] dev port 3000\n"
            "[sidecar] cwd " + root.path().string() + "\n"
            "<long line>\n"
            "[sidecar] zoruze_sidecar_ready 1\n"
            "[sidecar] ZORUZE_SIDECAR_READY\n"
            "[sidecar]  ZORUZE_SIDECAR_READY 2\n"
            // after the readiness line: the forwarder, a second readiness line included
            "[sidecar] after ready\n"
            "[sidecar] ZORUZE_SIDECAR_READY 5\n"
            "[sidecar] later\n"
            "[sidecar] last without newline\n");
  EXPECT_EQ(run.stderr_text, "to stderr\n");  // the child's stderr is ours, unprefixed
}

TEST(Sidecar, PassesThePortAsGiven) {
  TempDir root;
  install_fake_sidecar(root.path());
  SpawnRun run = run_spawn(root.path(), 0, "ready");
  ASSERT_TRUE(run.result && run.result->ok());
  // 22 characters is "[sidecar] dev port 0\n[", so the first line ends right after the 0 and
  // another line follows.
  EXPECT_EQ(run.stdout_text.substr(0, 22), "[sidecar] dev port 0\n[");
}

TEST(Sidecar, ForwardingStopsSilentlyAtInvalidUtf8) {
  TempDir root;
  install_fake_sidecar(root.path());
  SpawnRun run = run_spawn(root.path(), 3000, "ready-then-bad-utf8");
  ASSERT_TRUE(run.result && run.result->ok());
  EXPECT_EQ((*run.result)->reported_port, 1234);
  // Invalid UTF-8 after readiness ends only the forwarding: no error surfaces and nothing is
  // printed, while the child stays alive.
  EXPECT_TRUE((*run.result)->child.running());  // the sidecar keeps running
  EXPECT_EQ(run.stdout_text, "");
  // Destroying the Sidecar releases its child; process_gone then checks that it was killed and
  // reaped.
  run.result.reset();
  EXPECT_TRUE(process_gone(root.path()));
}

TEST(Sidecar, FailuresBeforeReadyKillTheChild) {
  struct Case {
    std::string mode;
    std::string error;
    std::string echoed;
  };
  const Case cases[] = {
      {"exit-without-ready", "サイドカーがREADYを報告せずに終了しました", "[sidecar] starting\n"},
      {"bad-port", "サイドカーのポートが不正です: port number too large (above 65535)", ""},
      {"bad-utf8", "output line is not valid UTF-8", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // A fresh root is used per case, because install_fake_sidecar cannot copy over an existing
    // script.
    TempDir root;
    install_fake_sidecar(root.path());
    SpawnRun run = run_spawn(root.path(), 3000, c.mode);
    ASSERT_TRUE(run.result.has_value());
    ASSERT_FALSE(run.result->ok());
    EXPECT_EQ(run.result->error().one_line(), c.error);
    EXPECT_EQ(run.stdout_text, c.echoed);
    EXPECT_TRUE(process_gone(root.path()));
  }
}

// A missing file and a dangling symlink both count as no script and give the same message.
TEST(Sidecar, NothingAtTheScriptPath) {
  TempDir root;
  fs::path script = root.path() / sidecar::script_path;
  std::string expected = "@zoruze-dev/runtime が見つかりません (" + script.string() +
                         "). アプリで `pnpm install` を実行してください";
  {
    SpawnRun run = run_spawn(root.path(), 3000, "ready");
    ASSERT_TRUE(run.result && !run.result->ok());
    EXPECT_EQ(run.result->error().one_line(), expected);
  }
  fs::create_directories(script.parent_path());
  fs::create_symlink(root.path() / "missing.mjs", script);  // dangling
  {
    SpawnRun run = run_spawn(root.path(), 3000, "ready");
    ASSERT_TRUE(run.result && !run.result->ok());
    EXPECT_EQ(run.result->error().one_line(), expected);
    // The dangling link adds no OS cause to the error, so it is treated exactly like the missing
    // file.
    EXPECT_TRUE(run.result->error().causes().empty());
  }
}

TEST(Sidecar, NodeMissingFromPath) {
  TempDir root;
  install_fake_sidecar(root.path());
  // PATH names a directory that does not exist, so looking up node fails.
  testing::ScopedEnv path("PATH", (root.path() / "empty-bin").string());
  SpawnRun run = run_spawn(root.path(), 3000, "ready");
  ASSERT_TRUE(run.result && !run.result->ok());
  EXPECT_EQ(run.result->error().message(), "nodeの起動に失敗しました");
  // The OS ENOENT text is attached as the one cause beneath the top message.
  EXPECT_EQ(run.result->error().causes(), std::vector<std::string>{Error::from_errno(ENOENT).message()});
}

}  // namespace
}  // namespace zoruze
