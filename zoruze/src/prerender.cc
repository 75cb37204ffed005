// prerender::run, the command's one task: build, start the production server, wait for its
// readiness line, fetch every static route one at a time, copy the assets, write _headers, kill
// the server. The server's Child lives in this coroutine's frame, so every co_return after the
// start, failures included, kills it; after the readiness line a detached task drains its
// stdout so a chatty server never blocks on a full pipe.
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/this_coro.hpp>

#include "build.h"
#include "commands.h"
#include "dev/runtime_asio.h"
#include "prerender.h"
#include "process.h"
#include "readiness.h"
#include "text.h"
#include "zoruze_core.h"

namespace zoruze::prerender {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

void print_out(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void print_err(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

using Pipe = asio::posix::stream_descriptor;
constexpr std::size_t read_chunk = 8192;

// Waits for the readiness line on the server's stdout and returns its port; every other line is
// dropped. Lines are split as for every child (LF, CR before it removed, a last line without
// LF at the end, valid UTF-8 only).
asio::awaitable<Result<std::uint16_t>> wait_ready(Pipe& pipe) {
  LineSplitter lines;
  bool eof = false;
  std::array<char, read_chunk> chunk;
  for (;;) {
    auto line = lines.next_line();
    if (!line && eof) line = lines.finish();
    if (line) {
      if (!line->ok()) co_return std::move(*line).error();
      if (auto port_text = readiness_port_text(line->value(), ready_prefix)) {
        auto port = parse_port(*port_text);
        if (!port) co_return std::move(port).error().context("ポート解析に失敗");
        co_return *port;
      }
      continue;
    }
    if (eof) co_return Error("本番サーバーが READY を報告せず終了しました");
    auto [ec, n] = co_await pipe.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    lines.append(std::string_view(chunk.data(), n));
    if (ec == asio::error::eof) {
      eof = true;
    } else if (ec) {
      co_return Error::from_error_code(ec);
    }
  }
}

// Reads and drops the server's further output in fixed chunks (no line is ever assembled, so a
// server that writes without line feeds costs no memory) until the pipe ends.
asio::awaitable<void> drain(Pipe pipe) {
  std::array<char, read_chunk> chunk;
  for (;;) {
    auto [ec, n] = co_await pipe.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
  }
}

Result<void> write_page(const fs::path& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return Error::from_error_code(ec);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return Error::from_errno(errno);
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  int err = errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) return Error::from_errno(err);
  return Ok{};
}

}  // namespace

// GCC 12 pairs Asio's frame allocator (aligned_new) with the frame's sized operator delete and
// warns about a mismatch that is not there; the warning lands on large coroutines only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<Result<void>> run(fs::path root, fs::path out, dev::Runtime& runtime) {
  // Build, as `zoruze build` does.
  {
    const ZoruzeCore core(root);
    const fs::path dist = root / "dist";
    auto client = build::build_client(core, dist);
    if (!client) co_return std::move(client).error();
    auto server_modules = build::build_server(core, dist);
    if (!server_modules) co_return std::move(server_modules).error();
    print_out("[zoruze] build: client " + std::to_string(client->module_count) + " / server " +
              std::to_string(*server_modules) + " modules");
  }

  // The server script; a broken link or an unreadable path counts as missing.
  const fs::path script = root / start_script;
  std::error_code ec;
  if (!fs::exists(script, ec)) {
    co_return Error("@zoruze-dev/runtime が見つかりません: " + text::lossy_path_text(script));
  }

  // Start it on a port of its own choosing.
  SpawnOptions options;
  options.program = "node";
  options.args = {script.string()};
  options.cwd = root;
  options.env = {{"PORT", "0"}};
  options.stdout_pipe = true;
  auto spawned = Child::spawn(options);
  if (!spawned) co_return std::move(spawned).error().context("node の起動に失敗しました");
  Child server = std::move(spawned).value();

  // Its readiness line; other lines are dropped.
  auto executor = co_await asio::this_coro::executor;
  Pipe pipe(executor, server.take_stdout());
  auto ready = co_await wait_ready(pipe);
  if (!ready) co_return std::move(ready).error();
  const std::uint16_t port = *ready;
  asio::co_spawn(executor, drain(std::move(pipe)), asio::detached);

  // The routes; none is a failure before anything is written under `out`.
  auto routes = collect_static_routes(root);
  if (!routes) co_return std::move(routes).error();
  if (routes->empty()) co_return Error("プリレンダ対象の静的ルートがありません");

  // One client for every page.
  auto made = PageClient::make();
  if (!made) co_return std::move(made).error();
  PageClient client = std::move(made).value();
  fs::create_directories(out, ec);
  if (ec) co_return Error::from_error_code(ec);
  std::int32_t pages = 0;

  // The pages, one at a time; the exchange runs on the blocking pool so no io thread waits.
  for (const std::string& route : *routes) {
    const std::string url = page_url(port, route);
    auto outcome = co_await dev::on_pool(dev::pool_of(runtime), [&client, &url] { return client.get(url); });
    if (!outcome.value) co_return Error(outcome.failure);
    Result<Page> page = std::move(*outcome.value);
    if (!page) co_return std::move(page).error();
    if (page->status < 200 || page->status > 299) {
      print_err("[zoruze] " + route + ": " + status_text(page->status) + " のためスキップ");
      continue;
    }
    auto written = write_page(page_path(out, route), text::lossy_utf8(page->body));
    if (!written) co_return std::move(written).error();
    ++pages;
  }

  // The assets and their caching rule.
  const fs::path assets = out / "_zoruze";
  fs::create_directories(assets, ec);
  if (ec) co_return Error::from_error_code(ec);
  auto copied = copy_dir(root / "dist/client", assets);
  if (!copied) co_return std::move(copied).error();
  auto headers = write_headers_file(out / "_headers");
  if (!headers) co_return std::move(headers).error();

  // Kill the server (not waited for beyond the reap), then the end line.
  server.kill();
  print_out("[zoruze] prerender完了: " + std::to_string(pages) + " pages → " +
            text::lossy_path_text(out));
  co_return Ok{};
}
#pragma GCC diagnostic pop

}  // namespace zoruze::prerender

namespace zoruze::commands {

Result<void> prerender(const std::filesystem::path& root, const std::filesystem::path& out) {
  auto runtime = dev::Runtime::make();
  try {
    return dev::block_on(*runtime, prerender::run(root, out, *runtime));
  } catch (const std::exception& e) {
    return Error(std::string("prerender stopped: ") + e.what());
  }
}

}  // namespace zoruze::commands
