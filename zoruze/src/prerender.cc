// prerender::run, the command's one task: build, start the production server, wait for its
// readiness line, fetch every static route one at a time, copy the assets, write _headers, kill
// the server. The server's Child lives in this coroutine's frame, so every co_return after the
// start, failures included, kills it; after the readiness line a detached task drains its
// stdout so a chatty server never blocks on a full pipe.
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/this_coro.hpp>

#include "build.h"
#include "commands.h"
#include "dev/runtime_asio.h"
#include "line_reader.h"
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

// Reads and drops the server's output until it ends. A line that is not valid UTF-8 is an
// error of that line only; the reader goes on with the next one.
asio::awaitable<void> drain(LineReader reader) {
  for (int bad_lines = 0;;) {
    auto line = co_await reader.next_line();
    if (line.ok() && !line->has_value()) co_return;
    // A pipe error repeats on every call; give up after a run of errors.
    if (!line.ok()) {
      if (++bad_lines > 64) co_return;
    } else {
      bad_lines = 0;
    }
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
  // 1. Build, as `zoruze build` does.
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

  // 2. The server script; a broken link or an unreadable path counts as missing.
  const fs::path script = root / start_script;
  std::error_code ec;
  if (!fs::exists(script, ec)) {
    co_return Error("@zoruze-dev/runtime が見つかりません: " + text::lossy_path_text(script));
  }

  // 3. Start it on a port of its own choosing.
  SpawnOptions options;
  options.program = "node";
  options.args = {script.string()};
  options.cwd = root;
  options.env = {{"PORT", "0"}};
  options.stdout_pipe = true;
  auto spawned = Child::spawn(options);
  if (!spawned) co_return std::move(spawned).error().context("node の起動に失敗しました");
  Child server = std::move(spawned).value();

  // 4. Its readiness line; other lines are dropped.
  auto executor = co_await asio::this_coro::executor;
  LineReader reader(asio::posix::stream_descriptor(executor, server.take_stdout()));
  std::uint16_t port = 0;
  for (;;) {
    auto line = co_await reader.next_line();
    if (!line) co_return std::move(line).error();
    if (!line->has_value()) co_return Error("本番サーバーが READY を報告せず終了しました");
    if (auto port_text = readiness_port_text(**line, ready_prefix)) {
      auto parsed = parse_port(*port_text);
      if (!parsed) co_return std::move(parsed).error().context("ポート解析に失敗");
      port = *parsed;
      break;
    }
  }
  asio::co_spawn(executor, drain(std::move(reader)), asio::detached);

  // 5, 6. The routes; none is a failure before anything is written under `out`.
  auto routes = collect_static_routes(root);
  if (!routes) co_return std::move(routes).error();
  if (routes->empty()) co_return Error("プリレンダ対象の静的ルートがありません");

  // 7. One client for every page.
  auto made = PageClient::make();
  if (!made) co_return std::move(made).error();
  PageClient client = std::move(made).value();
  fs::create_directories(out, ec);
  if (ec) co_return Error::from_error_code(ec);
  std::int32_t pages = 0;

  // 8. The pages, one at a time; the exchange runs on the blocking pool so no io thread waits.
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

  // 9, 10. The assets and their caching rule.
  const fs::path assets = out / "_zoruze";
  fs::create_directories(assets, ec);
  if (ec) co_return Error::from_error_code(ec);
  auto copied = copy_dir(root / "dist/client", assets);
  if (!copied) co_return std::move(copied).error();
  auto headers = write_headers_file(out / "_headers");
  if (!headers) co_return std::move(headers).error();

  // 11, 12. Kill the server (not waited for beyond the reap), then the end line.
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
