// The coroutine side of the runtime (dev/runtime.h): its io_contexts, block_on for a command's
// main thread, and on_pool, which runs a blocking function on the pool and resumes the awaiting
// coroutine on its own executor. Includes Asio: only for .cc files that already use it.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <future>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <thread>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "dev/runtime.h"

namespace zoruze::dev {

// One io_context per io thread, each run by its thread alone: a connection lives on one
// context and never meets a lock shared with other threads' connections.
struct Runtime::Impl {
  using Guard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
  std::vector<std::unique_ptr<boost::asio::io_context>> ios;
  boost::asio::thread_pool pool;
  std::vector<Guard> guards;
  // Work that only uses spare processor time (compiles ahead of requests): its threads run at
  // the lowest priority, so they never hold a processor that an io or pool thread wakes for.
  boost::asio::io_context background{1};
  std::optional<Guard> background_guard;
  std::vector<std::thread> threads;
  std::thread background_thread;
  std::atomic<std::size_t> next{0};
  explicit Impl(std::size_t pool_threads) : pool(pool_threads) {}
};

// The first io_context: start-up, the proxy's client, the accept loop.
inline boost::asio::io_context& io_of(Runtime& rt) { return *rt.impl().ios.front(); }
// The io_contexts in turn, for spreading connections over the io threads.
inline boost::asio::io_context& next_io(Runtime& rt) {
  auto& impl = rt.impl();
  return *impl.ios[impl.next.fetch_add(1, std::memory_order_relaxed) % impl.ios.size()];
}
inline boost::asio::thread_pool& pool_of(Runtime& rt) { return rt.impl().pool; }
inline boost::asio::io_context& background_of(Runtime& rt) { return rt.impl().background; }

// Runs the coroutine on the io threads and blocks the calling thread (not an io thread) until
// it ends; an exception escaping the coroutine is rethrown here.
template <typename T>
T block_on(Runtime& rt, boost::asio::awaitable<T> task) {
  std::promise<T> done;
  auto future = done.get_future();
  boost::asio::co_spawn(io_of(rt), std::move(task), [&done](std::exception_ptr e, auto... value) {
    if (e) {
      done.set_exception(e);
    } else {
      done.set_value(std::move(value)...);
    }
  });
  return future.get();
}

// The result of a function run on the pool: its value, or the description of a task that ended
// abnormally (an exception escaped it).
template <typename T>
struct PoolOutcome {
  std::optional<T> value;
  std::string failure;
};

// Runs `fn` on `pool` and resumes the caller on its own executor once it has returned. `fn`
// always runs to its end, even if the awaiting coroutine is gone by then.
template <typename Fn>
boost::asio::awaitable<PoolOutcome<std::invoke_result_t<Fn>>> on_pool(boost::asio::thread_pool& pool,
                                                                     Fn fn) {
  using T = std::invoke_result_t<Fn>;
  auto executor = co_await boost::asio::this_coro::executor;
  // A named initiation: GCC 12 mishandles closure temporaries inside co_await expressions.
  auto initiation = [&pool, executor](auto handler, Fn fn) {
    boost::asio::post(pool, [handler = std::move(handler), fn = std::move(fn), executor]() mutable {
      PoolOutcome<T> out;
      try {
        out.value.emplace(fn());
      } catch (const std::exception& e) {
        out.failure = std::string("the task ended abnormally: ") + e.what();
      } catch (...) {
        out.failure = "the task ended abnormally";
      }
      boost::asio::post(executor, [handler = std::move(handler), out = std::move(out)]() mutable {
        std::move(handler)(std::move(out));
      });
    });
  };
  auto outcome = co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                                      void(PoolOutcome<T>)>(
      std::move(initiation), boost::asio::use_awaitable, std::move(fn));
  co_return outcome;
}

}  // namespace zoruze::dev
