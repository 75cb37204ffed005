// The coroutine side of the runtime (dev/runtime.h): its executors, block_on for a command's
// main thread, and on_pool, which runs a blocking function on the pool and resumes the awaiting
// coroutine on its own executor. Includes Asio: only for .cc files that already use it.
#pragma once

#include <exception>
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

struct Runtime::Impl {
  boost::asio::io_context io;
  boost::asio::thread_pool pool;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard;
  std::vector<std::thread> threads;
  explicit Impl(std::size_t pool_threads) : pool(pool_threads) {}
};

inline boost::asio::io_context& io_of(Runtime& rt) { return rt.impl().io; }
inline boost::asio::thread_pool& pool_of(Runtime& rt) { return rt.impl().pool; }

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
