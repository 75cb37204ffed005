// posix_spawnp with file actions: chdir (addchdir_np), stdout onto the pipe's write end, and
// closefrom(3) so no descriptor of ours (sockets, the pipe's own ends) reaches the child.
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

// The process's own environment, read by child_environment to build the child's.
extern char** environ;

namespace zoruze {

namespace {

// Our environment with each override replacing a variable of the same name, then appended.
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    // An entry without '=' counts wholly as its name, since find returns npos and substr then
    // takes the rest.
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : overrides) replaced = replaced || key == name;
    if (!replaced) out.emplace_back(entry);
  }
  // Overrides always come last, in their own order; a key repeated among them is appended twice.
  for (const auto& [key, value] : overrides) out.push_back(key + "=" + value);
  return out;
}

// Pairs init with destroy so every return from spawn releases the file actions.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

ExitStatus to_exit_status(int status) {
  ExitStatus out;
  // A status that is neither a signal death nor a normal exit leaves both fields at their
  // defaults.
  if (WIFSIGNALED(status)) {
    out.signal = WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    out.code = WEXITSTATUS(status);
  }
  return out;
}

}  // namespace

Result<Child> Child::spawn(const SpawnOptions& options) {
  FileActions actions;
  int pipe_fds[2] = {-1, -1};
  if (options.stdout_pipe) {
    // Both ends are close-on-exec, so neither leaks through the spawn; dup2 onto descriptor 1
    // clears that flag on the copy, so only the child's stdout stays open.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return Error::from_errno(errno);
    posix_spawn_file_actions_adddup2(actions.get(), pipe_fds[1], STDOUT_FILENO);
  }
  if (!options.cwd.empty()) {
    posix_spawn_file_actions_addchdir_np(actions.get(), options.cwd.c_str());
  }
  posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);

  std::vector<std::string> env = child_environment(options.env);
  std::vector<char*> envp;
  // envp and argv point into env and args, which must stay alive until posix_spawnp returns.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> args;
  args.push_back(options.program);
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, options.program.c_str(), actions.get(), nullptr, argv.data(),
                          envp.data());
  // The parent drops the write end at once, so its reader sees end of file when the child and
  // anything inheriting its stdout have exited.
  if (options.stdout_pipe) ::close(pipe_fds[1]);
  if (rc != 0) {
    if (options.stdout_pipe) ::close(pipe_fds[0]);
    // posix_spawnp reports failure through its return value, not errno.
    return Error::from_errno(rc);
  }
  Child child;
  child.pid_ = pid;
  child.stdout_fd_ = pipe_fds[0];
  return child;
}

Child::Child(Child&& other) noexcept : pid_(other.pid_), stdout_fd_(other.stdout_fd_) {
  other.pid_ = -1;
  other.stdout_fd_ = -1;
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The child this object already held is killed and reaped before the other's is taken over.
    kill();
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
    pid_ = std::exchange(other.pid_, -1);
    stdout_fd_ = std::exchange(other.stdout_fd_, -1);
  }
  return *this;
}

Child::~Child() {
  kill();
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

int Child::take_stdout() { return std::exchange(stdout_fd_, -1); }

Result<ExitStatus> Child::wait() {
  if (pid_ <= 0) return Error::from_errno(ECHILD);
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Error::from_errno(errno);
  // Cleared after reaping so kill and the destructor never signal a reused pid.
  pid_ = -1;
  return to_exit_status(status);
}

void Child::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  // Waits for the killed child so no zombie remains, retrying when a signal interrupts the wait.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace zoruze
