// The multi-threaded runtime of the commands that serve or fetch: io threads, each running an
// io_context of its own, and a separate pool for blocking work (file reads, compiles), so a slow
// compile never holds up a thread that serves sockets.
//
// This header is light (no Boost): a command builds the runtime and blocks on it. Code that
// writes coroutines includes dev/runtime_asio.h, which exposes the executors and the helpers
// that move blocking work to the pool.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace zoruze::dev {

class Runtime {
 public:
  struct Impl;

  // `pool_threads` 0 = one per four processors the process may run on, at least 2;
  // `io_threads` 0 = half of those processors, at least 1.
  static std::unique_ptr<Runtime> make(std::size_t io_threads = 0, std::size_t pool_threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `fn` on an io thread and blocks the caller until it has returned; the io threads keep
  // running afterwards. Use for set-up that must happen on the runtime.
  void run_blocking(std::function<void()> fn);

  // Stops the io threads and the pool and joins them. The destructor calls it.
  void stop();

  Impl& impl() { return *impl_; }

 private:
  explicit Runtime(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zoruze::dev
