// The runtime: block_on from a plain thread, on_pool running blocking work off the io threads
// and resuming on the caller's executor, and a task that throws reported as a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include "dev/runtime_asio.h"

namespace zoruze::dev {
namespace {

namespace asio = boost::asio;

TEST(Runtime, BlockOnReturnsAndRethrows) {
  auto rt = Runtime::make(2, 2);
  auto answer = []() -> asio::awaitable<int> { co_return 42; };
  EXPECT_EQ(block_on(*rt, answer()), 42);
  auto fails = []() -> asio::awaitable<int> {
    throw std::runtime_error("boom");
    co_return 0;
  };
  EXPECT_THROW(block_on(*rt, fails()), std::runtime_error);
}

TEST(Runtime, OnPoolRunsOffTheIoThreadsAndResumesOnTheStrand) {
  auto rt = Runtime::make(2, 2);
  auto strand = asio::make_strand(io_of(*rt));
  struct Seen {
    std::thread::id before, inside, after;
    bool on_strand_after = false;
    int value = 0;
  } seen;
  auto task = [&]() -> asio::awaitable<void> {
    seen.before = std::this_thread::get_id();
    auto work = [&seen] {
      seen.inside = std::this_thread::get_id();
      return 7;
    };
    auto out = co_await on_pool(pool_of(*rt), std::move(work));
    seen.after = std::this_thread::get_id();
    seen.on_strand_after = strand.running_in_this_thread();
    seen.value = out.value.value_or(-1);
  };
  std::promise<void> done;
  asio::co_spawn(strand, task(), [&](std::exception_ptr) { done.set_value(); });
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(seen.value, 7);
  EXPECT_NE(seen.inside, seen.before);
  EXPECT_TRUE(seen.on_strand_after);
}

TEST(Runtime, ThrowingPoolTaskIsAFailureWithItsMessage) {
  auto rt = Runtime::make(1, 1);
  auto task = [&]() -> asio::awaitable<PoolOutcome<int>> {
    auto work = []() -> int { throw std::runtime_error("compile crashed"); };
    co_return co_await on_pool(pool_of(*rt), std::move(work));
  };
  PoolOutcome<int> out = block_on(*rt, task());
  EXPECT_FALSE(out.value.has_value());
  EXPECT_NE(out.failure.find("ended abnormally"), std::string::npos) << out.failure;
  EXPECT_NE(out.failure.find("compile crashed"), std::string::npos) << out.failure;
}

TEST(Runtime, ManyBlockingTasksDoNotHoldTheIoThread) {
  // One io thread; pool tasks that sleep must not stop a timer-free coroutine from running.
  auto rt = Runtime::make(1, 4);
  std::atomic<int> finished{0};
  auto slow = [&]() -> asio::awaitable<void> {
    auto work = [] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return 0;
    };
    co_await on_pool(pool_of(*rt), std::move(work));
    ++finished;
  };
  for (int i = 0; i < 4; ++i) asio::co_spawn(io_of(*rt), slow(), asio::detached);
  auto quick = []() -> asio::awaitable<int> { co_return 1; };
  EXPECT_EQ(block_on(*rt, quick()), 1);
  EXPECT_LT(finished.load(), 4);  // the quick one did not wait for the sleepers
}

}  // namespace
}  // namespace zoruze::dev
