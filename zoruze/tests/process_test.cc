/*
 * Tests Child, the handle that spawns a program, waits for it and kills it when released.
 * run_for_output spawns with a stdout pipe, reads the pipe to end of file, and only then waits, so
 * every output check depends on the child closing its stdout when it exits. The cases cover which
 * descriptors the child inherits, how the environment is merged, the working directory, how exit
 * status is decoded, killing on destruction, moved-from handles, spawn errors and the pipe's
 * close-on-exec flag.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace zoruze {
namespace {

using testing::TempDir;

// A spawn failure comes back as text rather than an assertion, so the caller's EXPECT_EQ shows the
// error. A bad exit status is only an EXPECT, so the output is still returned for comparison.
std::string run_for_output(SpawnOptions options) {
  options.stdout_pipe = true;
  auto child = Child::spawn(options);
  if (!child.ok()) return "spawn failed: " + child.error().one_line();
  std::string out = testing::read_all(child->take_stdout());
  auto status = child->wait();
  EXPECT_TRUE(status.ok() && status->success());
  return out;
}

TEST(Child, ClosesEveryInheritedDescriptorFromThree) {
  // Not close-on-exec, like the sockets of the async runtime.
  int leaked = ::fcntl(STDERR_FILENO, F_DUPFD, 40);
  // F_DUPFD returns the lowest free descriptor at or above its argument and leaves close-on-exec
  // cleared. Only closing by the spawner can hide this descriptor from the child.
  ASSERT_GE(leaked, 40);
  // This is the lowest free descriptor from 3 up, so the child must close the low range too, not
  // only high numbers like 40.
  int low = ::fcntl(STDERR_FILENO, F_DUPFD, 3);
  ASSERT_GE(low, 3);
  struct Case {
    int fd;
    std::string_view expected;
  };
  // Descriptors 1 and 2 must stay open: 1 is the pipe and 2 is the inherited stderr.
  for (const Case& c : {Case{1, "open\n"}, Case{2, "open\n"}, Case{low, "closed\n"},
                        Case{leaked, "closed\n"}}) {
    SCOPED_TRACE(c.fd);
    // The check runs inside the spawned shell, so /proc/self refers to the child's own descriptor
    // table.
    std::string script = "if [ -e /proc/self/fd/" + std::to_string(c.fd) +
                         " ]; then echo open; else echo closed; fi";
    EXPECT_EQ(run_for_output({.program = "sh", .args = {"-c", script}}), c.expected);
  }
  ::close(leaked);
  ::close(low);
}

// A is in our environment and in the overrides, B only in ours, and C only in the overrides.
TEST(Child, EnvironmentIsOursWithOverridesReplacingInheritedValues) {
  testing::ScopedEnv replaced("ZORUZE_PROCESS_TEST_A", "inherited");
  testing::ScopedEnv kept("ZORUZE_PROCESS_TEST_B", "kept");
  std::string out = run_for_output(
      {.program = "sh",
       .args = {"-c",
                "echo \"$ZORUZE_PROCESS_TEST_A $ZORUZE_PROCESS_TEST_B $ZORUZE_PROCESS_TEST_C\"; "
                "env | grep -c '^ZORUZE_PROCESS_TEST_A='"},
       .env = {{"ZORUZE_PROCESS_TEST_A", "override"}, {"ZORUZE_PROCESS_TEST_C", "added"}}});
  // The count of 1 from grep shows that the override replaced the inherited A entry rather than
  // adding a second one.
  EXPECT_EQ(out, "override kept added\n1\n");
}

TEST(Child, RunsInTheGivenWorkingDirectory) {
  TempDir dir;
  EXPECT_EQ(run_for_output({.program = "pwd", .cwd = dir.path()}), dir.path().string() + "\n");
}

TEST(Child, WaitReportsExitCodeOrSignal) {
  struct Case {
    std::string script;
    int code, signal;
  };
  // kill -9 $$ makes the shell signal itself. A signalled child reports code 0 and the signal
  // number, and success() holds only when both are zero.
  for (const Case& c : {Case{"exit 0", 0, 0}, Case{"exit 3", 3, 0}, Case{"kill -9 $$", 0, 9},
                        Case{"kill -15 $$", 0, 15}}) {
    SCOPED_TRACE(c.script);
    auto child = Child::spawn({.program = "sh", .args = {"-c", c.script}});
    ASSERT_TRUE(child.ok()) << child.error().one_line();
    auto status = child->wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->code, c.code);
    EXPECT_EQ(status->signal, c.signal);
    EXPECT_EQ(status->success(), c.code == 0 && c.signal == 0);
    EXPECT_FALSE(child->running());
  }
}

TEST(Child, DroppingARunningChildKillsAndReapsIt) {
  pid_t pid;
  {
    auto child = Child::spawn({.program = "sleep", .args = {"30"}});
    ASSERT_TRUE(child.ok());
    pid = child->pid();
    // kill with signal 0 sends nothing and returns 0 while the pid exists.
    ASSERT_EQ(::kill(pid, 0), 0);
  }
  // Reaped, not a zombie: the pid no longer exists.
  EXPECT_EQ(::kill(pid, 0), -1);
  // A zombie would still answer kill(pid, 0) with 0, so ESRCH proves the destructor both killed
  // and waited.
  EXPECT_EQ(errno, ESRCH);
}

TEST(Child, MovedFromHandleDoesNotKill) {
  auto child = Child::spawn({.program = "sh", .args = {"-c", "exit 7"}});
  ASSERT_TRUE(child.ok());
  Child moved = std::move(*child);
  { Child gone = std::move(*child); }  // an empty handle: nothing to kill
  // If the empty handle's destructor had acted on the pid, wait would report a signal instead of
  // code 7.
  auto status = moved.wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->code, 7);
}

TEST(Child, MissingProgramIsTheOperatingSystemError) {
  auto child = Child::spawn({.program = "zoruze-no-such-program-here"});
  ASSERT_FALSE(child.ok());
  // spawn itself fails here, rather than returning a child that exits, so the exec error reaches
  // the parent as the ENOENT error.
  EXPECT_EQ(child.error().one_line(), Error::from_errno(ENOENT).one_line());
}

TEST(Child, StdoutPipeIsCloseOnExecAndEndsWithTheChild) {
  auto child = Child::spawn({.program = "sh", .args = {"-c", "printf 'a\\nb'"}, .stdout_pipe = true});
  ASSERT_TRUE(child.ok());
  int fd = child->take_stdout();
  ASSERT_GE(fd, 0);
  // take_stdout hands the descriptor over once; the handle keeps -1 afterwards.
  EXPECT_EQ(child->take_stdout(), -1);
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  // printf writes no trailing newline, and read_all returns the bytes exactly as written.
  EXPECT_EQ(testing::read_all(fd), "a\nb");
  EXPECT_TRUE(child->wait().ok());
}

}  // namespace
}  // namespace zoruze
