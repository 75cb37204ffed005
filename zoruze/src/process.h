// A child process started with posix_spawnp: program looked up on PATH, our environment plus
// overrides, optional working directory and stdout pipe; stdin and stderr inherited. Every
// descriptor from 3 up is closed in the child (sockets of the async runtime are not
// close-on-exec). A Child that is destroyed before it was reaped is sent SIGKILL and reaped.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "error.h"

namespace zoruze {

struct SpawnOptions {
  std::string program;             // looked up on PATH when it holds no slash
  std::vector<std::string> args = {};  // without argv[0] (the program is argv[0])
  std::filesystem::path cwd = {};      // empty: ours
  // Added to our environment; an inherited variable of the same name is replaced.
  std::vector<std::pair<std::string, std::string>> env = {};
  bool stdout_pipe = false;  // else stdout is inherited
};

struct ExitStatus {
  int code = 0;    // exit status when signal == 0
  int signal = 0;  // the signal that ended the child, or 0
  bool success() const { return signal == 0 && code == 0; }
};

class Child {
 public:
  // The operating-system error of posix_spawnp when the child cannot be started.
  static Result<Child> spawn(const SpawnOptions& options);

  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();  // SIGKILL and reap unless already reaped

  int pid() const { return pid_; }
  bool running() const { return pid_ > 0; }

  // The read end of the stdout pipe (close-on-exec), handed to the caller; -1 when there is
  // none or it was already taken.
  int take_stdout();

  // Blocks until the child ends; reaps it.
  Result<ExitStatus> wait();

  // SIGKILL and reap (no-op when already reaped).
  void kill();

 private:
  int pid_ = -1;
  int stdout_fd_ = -1;
};

}  // namespace zoruze
