/*
 * Starts the Node sidecar and waits until it announces its port. start_child checks that the
 * script exists and spawns node with a stdout pipe. wait_until_ready wraps that pipe in a
 * LineReader and echoes lines until the readiness line, then moves the reader into
 * forward_sidecar_stdout, which keeps echoing. spawn runs the two steps in that order, and the
 * Child moves by value, so whichever owner drops it kills the process.
 */
#include "sidecar.h"

#include <cstdio>
#include <string>
#include <system_error>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "line_reader.h"
#include "readiness.h"
#include "text.h"

namespace zoruze::sidecar {

namespace asio = boost::asio;
namespace fs = std::filesystem;

void echo_line(std::string_view line) {
  std::string out;
  // 11 is the 10 bytes of "[sidecar] " plus the newline.
  out.reserve(line.size() + 11);
  out.append("[sidecar] ").append(line).push_back('\n');
  // One fwrite takes stdout's lock once, so the line never mixes with another writer's.
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Flushing each line makes it appear at once even when stdout is a pipe or a file.
  std::fflush(stdout);
}

asio::awaitable<void> forward_sidecar_stdout(LineReader reader) {
  for (;;) {
    auto line = co_await reader.next_line();
    // Both a read error and end of output, which is an empty optional, end the task without a
    // message.
    if (!line.ok() || !line->has_value()) co_return;
    echo_line(**line);
  }
}

Result<Child> start_child(const fs::path& root, std::uint16_t port) {
  fs::path script = root / script_path;
  std::error_code ec;
  // With an error_code, a failing existence check counts as a missing script instead of throwing.
  if (!fs::exists(script, ec)) {
    return Error("@zoruze-dev/runtime が見つかりません (" + text::lossy_path_text(script) +
                 "). アプリで `pnpm install` を実行してください");
  }

  SpawnOptions options;
  options.program = "node";
  options.args = {script.string()};
  options.cwd = root;
  options.env = {{"ZORUZE_DEV_PORT", std::to_string(port)}};
  options.stdout_pipe = true;
  auto child = Child::spawn(options);
  if (!child.ok()) return std::move(child).error().context("nodeの起動に失敗しました");
  return child;
}

asio::awaitable<Result<Sidecar>> wait_until_ready(Child child) {
  auto executor = co_await asio::this_coro::executor;
  LineReader reader(asio::posix::stream_descriptor(executor, child.take_stdout()));
  // Every co_return below before the readiness line drops `child`, which kills the process.
  for (;;) {
    auto line = co_await reader.next_line();
    if (!line.ok()) co_return std::move(line).error();
    if (!line->has_value()) co_return Error("サイドカーがREADYを報告せずに終了しました");
    // The readiness check comes before the echo, so the readiness line itself is never printed. A
    // readiness line with a bad port fails the whole start.
    if (auto port_text = readiness_port_text(**line, ready_prefix)) {
      auto reported = parse_port(*port_text);
      if (!reported.ok()) co_return std::move(reported).error().context("サイドカーのポートが不正です");
      // The reader, and with it the pipe, moves to the detached task on the same executor, so
      // output keeps being echoed after this coroutine returns.
      asio::co_spawn(executor, forward_sidecar_stdout(std::move(reader)), asio::detached);
      co_return Sidecar{std::move(child), *reported};
    }
    echo_line(**line);
  }
}

// root is taken by value, so the coroutine frame owns it across suspension instead of referring to
// the caller's object.
asio::awaitable<Result<Sidecar>> spawn(fs::path root, std::uint16_t port) {
  auto child = start_child(root, port);
  if (!child.ok()) co_return std::move(child).error();
  co_return co_await wait_until_ready(std::move(child).value());
}

}  // namespace zoruze::sidecar
