// `zoruze dev` as a process: the start-up lines in their order, serving with the fake sidecar
// installed where the runtime package puts it, the watcher raising the SSR version, and the
// failure when the port is taken (no sidecar left behind).
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dev_test_support.h"

namespace zoruze::dev {
namespace {

using namespace testing;
using json = nlohmann::json;

std::string zoruze_bin() {
  const char* bin = std::getenv("ZORUZE_BIN");
  return bin ? bin : "zoruze";
}

// A free port: bound to 0, read, closed.
std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

struct App : TempDir {
  App() {
    std::ifstream in(source_dir() / "zoruze/tests/fixtures/fake_sidecar.mjs");
    std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    write("node_modules/@zoruze-dev/runtime/server/sidecar.mjs", script);
    write("public.txt", "hello");
    write("routes/index.tsx", "export default () => null;\n");
  }
  ChildProcess start(std::uint16_t port) const {
    return ChildProcess::spawn({zoruze_bin(), "dev", path().string(), "--port", std::to_string(port)},
                               path(), {}, true);
  }
  // A dev server ended from outside (as the test's ChildProcess does) leaves its sidecar
  // running by design; the test ends it.
  ~App() {
    if (pid_t pid = sidecar_pid(); pid > 0) ::kill(pid, SIGKILL);
  }
  // The sidecar's pid, once it has written it.
  pid_t sidecar_pid() const {
    std::ifstream in(path() / "sidecar.pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
  }
};

// The value of the forwarded version header in an echo of the fake sidecar.
std::string version_of(const json& echo) {
  for (const auto& h : echo["headers"]) {
    if (h[0] == "x-zoruze-ssr-version") return h[1];
  }
  return "";
}

bool process_gone(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(DevExecutable, StartsInOrderAndServes) {
  App app;
  std::uint16_t port = free_port();
  ChildProcess dev = app.start(port);
  auto first = dev.read_line();
  auto second = dev.read_line();
  auto third = dev.read_line();
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(*first, "[sidecar] fake sidecar starting");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(*second, m, std::regex(R"(\[zoruze\] SSRサイドカー起動 \(port (\d+)\))")))
      << *second;
  EXPECT_NE(m[1].str(), "0");
  EXPECT_TRUE(std::regex_match(*third, std::regex(R"(\[zoruze\] dev server ready: http://127\.0\.0\.1:)" +
                                                  std::to_string(port) + R"( \(\d+ms\))")))
      << *third;

  HttpReply file = get(port, "/public.txt");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, "hello");
  HttpReply page = get(port, "/about");
  ASSERT_EQ(page.status, 200) << page.raw;
  json echo = json::parse(page.body);
  EXPECT_EQ(echo["devPort"], std::to_string(port));
  EXPECT_EQ(version_of(echo), "1");

  // A file change raises the version that forwarded requests carry.
  app.write("routes/index.tsx", "export default () => 1;\n");
  std::string version;
  for (int i = 0; i < 100 && version != "2"; ++i) {
    std::this_thread::sleep_for(20ms);
    HttpReply again = get(port, "/about");
    if (again.status == 200) version = version_of(json::parse(again.body));
  }
  EXPECT_EQ(version, "2");
}

TEST(DevExecutable, PortZeroIsPassedOnAsGiven) {
  App app;
  ChildProcess dev = app.start(0);
  std::optional<std::string> line;
  for (int i = 0; i < 3; ++i) line = dev.read_line();
  ASSERT_TRUE(line);
  EXPECT_TRUE(std::regex_match(*line, std::regex(R"(\[zoruze\] dev server ready: http://127\.0\.0\.1:0 \(\d+ms\))")))
      << *line;
}

TEST(DevExecutable, TakenPortFailsAndKillsTheSidecar) {
  App app;
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len);
  ChildProcess dev = app.start(ntohs(addr.sin_port));
  std::string output;
  while (auto line = dev.read_line()) output += *line + "\n";
  auto status = dev.wait_exit(10s);
  ::close(holder);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);
  EXPECT_NE(output.find("Error: Address already in use"), std::string::npos) << output;
  EXPECT_EQ(output.find("dev server ready"), std::string::npos) << output;
  pid_t sidecar = app.sidecar_pid();
  ASSERT_GT(sidecar, 0);
  EXPECT_TRUE(process_gone(sidecar, 5s));
}

}  // namespace
}  // namespace zoruze::dev
