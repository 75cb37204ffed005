// Helpers of the dev server's tests: temp trees, a raw HTTP/1.1 client over real sockets (every
// wait bounded), an in-process server on 127.0.0.1 port 0, child processes (the fake sidecar,
// the zoruze executable) whose output lines are read with a time-out.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "dev/hmr_channel.h"
#include "dev/proxy.h"
#include "dev/runtime_asio.h"
#include "dev/server.h"
#include "dev/state.h"
#include "temp_dir.h"

// Declared so that spawn can copy this process's own environment into the child's.
extern char** environ;

namespace zoruze::dev::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ZORUZE_SOURCE_DIR wins when set; otherwise three parent_path steps climb from this header's
// compile-time path, past tests and zoruze, to the directory holding zoruze.
inline fs::path source_dir() {
  const char* dir = std::getenv("ZORUZE_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::path(__FILE__).parent_path().parent_path().parent_path();
}

using zoruze::testing::TempDir;

// A response as parse_reply leaves it: status 0 when no full header block arrived, headers in
// arrival order with duplicates kept, and raw holding every byte read, for failure messages.
struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string raw;

  // ASCII comparison ignoring case, since HTTP header names are case-insensitive; the unsigned
  // char cast keeps tolower defined for bytes above 127.
  static bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) !=
          std::tolower(static_cast<unsigned char>(b[i]))) {
        return false;
      }
    }
    return true;
  }
  // The first header of that name, or nullopt; all() below gathers every value, for headers that
  // repeat.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (same(n, name)) return v;
    }
    return std::nullopt;
  }
  std::vector<std::string> all(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers) {
      if (same(n, name)) out.push_back(v);
    }
    return out;
  }
};

inline int connect_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads from fd until EOF or the deadline; false on time-out.
inline bool read_until_eof(int fd, std::string& out, std::chrono::milliseconds timeout) {
  // The time left is recomputed each round, so the whole read is bounded, not each poll. A poll
  // that times out or fails returns false; a read of zero or less ends the loop as EOF with true.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

inline HttpReply parse_reply(std::string raw) {
  HttpReply r;
  r.raw = raw;
  // Until the blank line ending the headers has arrived, and at least a status line's worth of
  // bytes, only raw is filled.
  std::size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos || raw.size() < 12) return r;
  // The status is the three digits after "HTTP/1.1 ", at offsets 9 to 11.
  r.status = std::atoi(raw.substr(9, 3).c_str());
  // Header lines start after the status line. Each splits at its first colon and loses the value's
  // leading spaces, so "Content-Type: a:b" gives the value "a:b".
  std::size_t pos = raw.find("\r\n") + 2;
  while (pos < end) {
    std::size_t eol = raw.find("\r\n", pos);
    std::string line = raw.substr(pos, eol - pos);
    std::size_t colon = line.find(':');
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    r.headers.emplace_back(line.substr(0, colon), value);
    pos = eol + 2;
  }
  // The body is everything after the blank line, with no Content-Length or chunked decoding.
  r.body = raw.substr(end + 4);
  return r;
}

// Sends `bytes` as they are and reads the whole answer until the server closes.
inline HttpReply raw_http(std::uint16_t port, std::string_view bytes,
                          std::chrono::milliseconds timeout = 10s) {
  // A failed connect gives an empty reply with status 0.
  int fd = connect_loopback(port);
  if (fd < 0) return {};
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // A failed send stops sending, but the read still runs, so whatever the server answered to a
    // partial request is returned.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string raw;
  // The time-out result is ignored; a reply cut off at the deadline is parsed as it stands.
  read_until_eof(fd, raw, timeout);
  ::close(fd);
  return parse_reply(std::move(raw));
}

inline std::string request(std::string_view method, std::string_view target,
                           std::string_view extra_headers = "", std::string_view body = "",
                           std::string_view host = "localhost") {
  // Connection: close asks the server to close after replying, which is the EOF raw_http reads
  // until; extra_headers must bring their own CRLFs.
  std::string r = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: " +
                  std::string(host) + "\r\nConnection: close\r\n" + std::string(extra_headers);
  // A POST always carries Content-Length, 0 for an empty body; other methods get it only with a
  // body.
  if (!body.empty() || method == "POST") r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  r += "\r\n";
  r += body;
  return r;
}

inline HttpReply get(std::uint16_t port, std::string_view target) {
  return raw_http(port, request("GET", target));
}

// A child process with its stdout (and stderr, when asked) on a pipe.
struct ChildProcess {
  // pid is -1 when there is no child or it has been reaped. out is the read end of the pipe.
  // pending holds bytes read past the last returned line.
  pid_t pid = -1;
  int out = -1;
  std::string pending;

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // The source is left with -1 in pid and out, so its destructor neither kills nor closes.
  ChildProcess(ChildProcess&& o) noexcept : pid(o.pid), out(o.out), pending(std::move(o.pending)) {
    o.pid = -1;
    o.out = -1;
  }
  // Swapping hands this object's old child and pipe to the source, whose destructor then kills and
  // closes them.
  ChildProcess& operator=(ChildProcess&& o) noexcept {
    std::swap(pid, o.pid);
    std::swap(out, o.out);
    std::swap(pending, o.pending);
    return *this;
  }

  static ChildProcess spawn(const std::vector<std::string>& argv, const fs::path& cwd,
                            const std::vector<std::string>& extra_env, bool merge_stderr) {
    ChildProcess c;
    int fds[2];
    // The pipe is close-on-exec. dup2 in the child clears that flag on fd 1 (and 2), so the child
    // keeps only those copies.
    if (::pipe2(fds, O_CLOEXEC) != 0) return c;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    // With merge_stderr, stderr shares the pipe and read_line sees both streams interleaved.
    if (merge_stderr) posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    // Extra entries are appended after the inherited environment.
    for (const auto& e : extra_env) env.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // argv is copied because posix_spawnp takes non-const char*, and the copies must live through
    // the call.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    // posix_spawnp searches PATH for argv[0]. On failure pid is -1 but out is still set, and with
    // the write end closed read_line then sees EOF.
    if (posix_spawnp(&c.pid, argp[0], &fa, nullptr, argp.data(), envp.data()) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    c.out = fds[0];
    return c;
  }

  // The next line without its line feed; nullopt at EOF or time-out.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // A line already buffered is returned without touching the pipe.
      std::size_t nl = pending.find('\n');
      if (nl != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buf[4096];
      ssize_t n = ::read(out, buf, sizeof buf);
      // On EOF a last line without a line feed stays in pending and is not returned.
      if (n <= 0) return std::nullopt;
      pending.append(buf, static_cast<std::size_t>(n));
    }
  }

  // The exit status, waiting at most `timeout`; nullopt if it still runs.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // waitpid with WNOHANG is polled every 10 ms until the deadline.
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        pid = -1;
        // A death by signal reads as 128 plus the signal number, e.g. 137 for SIGKILL.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  // A child still running is killed and reaped so no zombie remains; the pipe is closed
  // afterwards.
  ~ChildProcess() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
};

// The fake sidecar of tests/fixtures, started directly; `port` is what it reported.
struct FakeSidecar {
  ChildProcess child;
  std::uint16_t port = 0;
  explicit FakeSidecar(const fs::path& cwd) {
    // The child's environment gets ZORUZE_DEV_PORT=0 on top of this process's own.
    child = ChildProcess::spawn(
        {"node", (source_dir() / "zoruze/tests/fixtures/fake_sidecar.mjs").string()}, cwd,
        {"ZORUZE_DEV_PORT=0"}, false);
    // At most four lines are read, each within read_line's 10 s limit; port stays 0 if the ready
    // line never comes.
    for (int i = 0; i < 4; ++i) {
      auto line = child.read_line();
      if (!line) break;
      if (line->starts_with("ZORUZE_SIDECAR_READY ")) {
        // 21 is the length of "ZORUZE_SIDECAR_READY ", so atoi parses the number right after the
        // marker.
        port = static_cast<std::uint16_t>(std::atoi(line->c_str() + 21));
        break;
      }
    }
  }
};

// The dev server's connections served in-process on 127.0.0.1, port 0, with a DevState for
// `root` whose proxy goes to `sidecar_port`.
struct InProcessServer {
  // runtime is declared first, so it is destroyed after state, which keeps a raw pointer to it.
  std::unique_ptr<Runtime> runtime;
  std::shared_ptr<DevState> state;
  std::uint16_t port = 0;

  InProcessServer(const fs::path& root, std::uint16_t sidecar_port) {
    runtime = Runtime::make(2, 2);
    auto client = HttpClient::make(*runtime);
    state = std::make_shared<DevState>(root, make_hmr_sender(), std::move(client).value(),
                                       sidecar_port);
    state->runtime = runtime.get();
    runtime->run_blocking([this] {
      using tcp = boost::asio::ip::tcp;
      // Binding to port 0 lets the system choose a free port, and local_endpoint reads the choice
      // back into port.
      tcp::acceptor acceptor(io_of(*runtime),
                             tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0));
      port = acceptor.local_endpoint().port();
      boost::asio::co_spawn(io_of(*runtime), serve(std::move(acceptor), state),
                            boost::asio::detached);
    });
  }
  ~InProcessServer() { runtime->stop(); }
};

// Runs a shell command and returns its standard output (the command bounds its own time).
inline std::string run_capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  // Reading goes on until fread returns 0, at end or on error; the status from pclose is
  // discarded.
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

}  // namespace zoruze::dev::testing
