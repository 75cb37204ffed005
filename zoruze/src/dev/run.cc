// The start-up order matters: the sidecar first (it knows our port from its environment but
// cannot reach us until we listen), the engine after it is ready, the watcher, and only then the
// listener, so nothing is served before the watcher runs. Every failure path releases the
// Sidecar, which kills the child.
#include "dev/run.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "commands.h"
#include "curl_loader.h"
#include "dev/hmr_channel.h"
#include "dev/proxy.h"
#include "dev/runtime_asio.h"
#include "dev/server.h"
#include "dev/state.h"
#include "dev/warm_up.h"
#include "dev/watcher.h"
#include "sidecar.h"

namespace zoruze::dev {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

void print_line(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

asio::awaitable<Result<void>> run(std::filesystem::path root, std::uint16_t port,
                                  Runtime& runtime) {
  const auto start = std::chrono::steady_clock::now();
  Result<Child> child = sidecar::start_child(root, port);
  if (!child) co_return std::move(child).error();
  co_return co_await run(std::move(root), port, runtime, start, std::move(child).value());
}

asio::awaitable<Result<void>> run(std::filesystem::path root, std::uint16_t port,
                                  Runtime& runtime, std::chrono::steady_clock::time_point start,
                                  Child sidecar_child) {
  Result<sidecar::Sidecar> spawned = co_await sidecar::wait_until_ready(std::move(sidecar_child));
  if (!spawned) co_return std::move(spawned).error();
  sidecar::Sidecar side = std::move(spawned).value();
  print_line("[zoruze] SSRサイドカー起動 (port " + std::to_string(side.reported_port) + ")");

  HmrSender first_sender = make_hmr_sender(hmr_channel_capacity);

  // Loaded while Node started (commands::dev); waits only if that took longer.
  if (auto loaded = curl_loader::wait(); !loaded) co_return std::move(loaded).error();
  auto client = HttpClient::make(runtime);
  if (!client) co_return std::move(client).error();
  auto state = std::make_shared<DevState>(root, first_sender, std::move(client).value(),
                                          side.reported_port);
  state->runtime = &runtime;
  // Parsed while the watcher starts and the first request is on its way: a dependency's
  // manifest was the largest part of the first compile that imports it.
  asio::post(background_of(runtime),
             [state] { state->core.resolver.preload_dependencies(state->core.root); });

  Result<Watcher> watcher = start_watcher(root, state);
  if (!watcher) co_return std::move(watcher).error();

  auto executor = co_await asio::this_coro::executor;
  tcp::acceptor acceptor(executor);
  boost::system::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) co_return Error::from_error_code(std::error_code(ec.value(), std::system_category()));

  auto elapsed = std::chrono::steady_clock::now() - start;
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  if (ms < 0) ms = 0;
  print_line("[zoruze] dev server ready: http://127.0.0.1:" + std::to_string(port) + " (" +
             std::to_string(ms) + "ms)");

  co_await serve(std::move(acceptor), state);
  co_return Ok{};
}

}  // namespace zoruze::dev

namespace zoruze::commands {

Result<void> dev(const std::filesystem::path& root, std::uint16_t port) {
  // Node takes far longer to report ready than anything below: it is started first, and the
  // runtime's threads, libcurl and warm compiles are made while it starts. Nothing of the
  // application is read before its readiness line (dev::run).
  const auto start = std::chrono::steady_clock::now();
  Result<Child> child = sidecar::start_child(root, port);
  if (!child) return std::move(child).error();
  auto runtime = dev::Runtime::make();
  // Joined on every way out, so it never runs while the process exits.
  std::jthread load_curl([] {
    // Below Node in the scheduler's eyes: on a busy machine Node's start comes first.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
    (void)curl_loader::wait();
  });
  // The compiles run on the pool: each of its first two threads (the pool has at least two)
  // compiles the built-in module once, which also grows that thread's own heap arena. The
  // pool finishes a started task before the runtime is released.
  for (int i = 0; i < 2; ++i) {
    boost::asio::post(dev::pool_of(*runtime), [] { (void)dev::warm_up_compiler(); });
  }
  try {
    return dev::block_on(*runtime,
                         dev::run(root, port, *runtime, start, std::move(child).value()));
  } catch (const std::exception& e) {
    return Error(std::string("the development server stopped: ") + e.what());
  }
}

}  // namespace zoruze::commands
