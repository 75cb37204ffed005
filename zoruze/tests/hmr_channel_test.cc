/*
 * Tests a broadcast channel of HMR texts. Senders can be copied and moved; each push reaches every
 * subscribed receiver and returns their count. Each receiver holds a bounded queue that, when
 * overrun, reports a lag carrying the number dropped, before the oldest text it kept. A receiver
 * sees only texts sent after it subscribed, unsubscribes when destroyed, and reports closed once
 * all senders are gone and its queue is drained. Texts are taken either by polling try_receive or
 * by awaiting receive on an executor, and a cancelled receive must leave the receiver working.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "dev/hmr_receiver.h"

namespace zoruze::dev {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

std::string text_of(int i) { return "t" + std::to_string(i); }

// Everything the receiver holds right now, as texts and "lag N" / "closed" markers.
std::vector<std::string> drain(HmrReceiver& rx) {
  // Stops at the first closed marker; lags become "lag N", so the tables compare as plain strings.
  std::vector<std::string> out;
  while (auto got = rx.try_receive()) {
    if (auto* text = std::get_if<std::string>(&*got)) {
      out.push_back(*text);
    } else if (auto* lag = std::get_if<HmrLagged>(&*got)) {
      out.push_back("lag " + std::to_string(lag->missed));
    } else {
      out.push_back("closed");
      break;
    }
  }
  return out;
}

std::vector<std::string> texts(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(text_of(i));
  return out;
}

TEST(HmrChannel, WithoutReceiverTextsAreDiscarded) {
  HmrSender tx = make_hmr_sender();
  // With no receiver the text is dropped and the count is 0; a later subscriber never sees it.
  EXPECT_EQ(tx.send("before"), 0u);
  HmrReceiver rx = tx.subscribe();
  EXPECT_EQ(drain(rx), std::vector<std::string>{});
  EXPECT_EQ(tx.send("after"), 1u);
  EXPECT_EQ(drain(rx), std::vector<std::string>{"after"});
}

TEST(HmrChannel, ReceiverStartsAfterTheLastText) {
  auto [tx, first] = make_hmr_channel();
  tx.send("a");
  HmrReceiver late = tx.subscribe();
  EXPECT_EQ(tx.send("b"), 2u);
  EXPECT_EQ(drain(first), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(drain(late), std::vector<std::string>{"b"});
  { HmrReceiver gone = tx.subscribe(); }
  // "gone" subscribed and was destroyed inside the braces, so the count is back to two.
  EXPECT_EQ(tx.send("c"), 2u);  // a released receiver is unsubscribed
}

TEST(HmrChannel, LagIsReportedWithTheCountThenTheOldestHeld) {
  struct Case {
    int read_first;  // texts sent and read before the burst
    int burst;       // texts sent after
    std::vector<std::string> expected;
  };
  auto with_lag = [](int missed, std::vector<std::string> rest) {
    rest.insert(rest.begin(), "lag " + std::to_string(missed));
    return rest;
  };
  // With capacity 64 and 200 unread, 200 - 64 = 136 are dropped, giving "lag 136" and then
  // t136..t199. With 10 read first and 84 more sent (t10..t93), 84 - 64 = 20 are lost, leaving
  // t30..t93.
  const Case cases[] = {
      {0, 64, texts(0, 64)},                         // exactly the capacity: no lag
      {0, 65, with_lag(1, texts(1, 65))},
      {0, 200, with_lag(136, texts(136, 200))},
      {10, 64, texts(10, 74)},
      {10, 84, with_lag(20, texts(30, 94))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.read_first) + " then " + std::to_string(c.burst));
    auto [tx, rx] = make_hmr_channel(64);
    for (int i = 0; i < c.read_first; ++i) tx.send(text_of(i));
    EXPECT_EQ(drain(rx), texts(0, c.read_first));
    for (int i = c.read_first; i < c.read_first + c.burst; ++i) tx.send(text_of(i));
    EXPECT_EQ(drain(rx), c.expected);
  }
}

TEST(HmrChannel, ClosedOnceEverySenderIsGoneAndAllIsRead) {
  auto [tx, rx] = make_hmr_channel();
  // A copy and a move both count as senders; closed comes only after the last one is destroyed,
  // and texts sent before that are still delivered first.
  HmrSender copy = tx;
  HmrSender moved = std::move(tx);
  copy.send("a");
  { HmrSender drop = std::move(copy); }
  moved.send("b");
  EXPECT_EQ(drain(rx), (std::vector<std::string>{"a", "b"}));
  { HmrSender drop = std::move(moved); }
  EXPECT_EQ(drain(rx), std::vector<std::string>{"closed"});
}

TEST(HmrChannel, ReceiveWaitsForTextsAndClose) {
  asio::io_context ioc;
  auto [tx, rx] = make_hmr_channel();
  std::vector<std::string> got;
  auto reader = [&]() -> asio::awaitable<void> {
    for (;;) {
      HmrReceived r = co_await rx.receive();
      if (std::holds_alternative<HmrClosed>(r)) co_return;
      got.push_back(std::get<std::string>(r));
    }
  };
  auto done = asio::co_spawn(ioc, reader(), asio::use_future);
  std::thread runner([&] { ioc.run_for(10s); });
  // The sleep lets the reader suspend in receive first, so the texts must wake a parked waiter
  // rather than be found already queued.
  std::this_thread::sleep_for(20ms);  // let the reader park
  std::thread sender([tx = std::move(tx)]() mutable {
    tx.send("x");
    tx.send("y");
    // Moving into a local that dies at the end of the lambda destroys the last sender on that
    // thread, which must wake the reader with closed.
    HmrSender last = std::move(tx);
  });
  sender.join();
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  runner.join();
  done.get();
  EXPECT_EQ(got, (std::vector<std::string>{"x", "y"}));
}

TEST(HmrChannel, CancelledReceiveLeavesTheReceiverUsable) {
  using namespace asio::experimental::awaitable_operators;
  asio::io_context ioc;
  auto [tx, rx] = make_hmr_channel();
  auto body = [&]() -> asio::awaitable<std::string> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 10ms);
    // Nothing has been sent, so the 10 ms timer wins and || cancels the pending receive.
    auto first = co_await (rx.receive() || timer.async_wait(asio::use_awaitable));
    // The operators flatten the receive's variant: the timer is the last alternative.
    if (!std::holds_alternative<std::monostate>(first)) co_return "receive won without a text";
    tx.send("after cancel");
    // This receive getting the new text shows the cancelled one left the receiver able to take
    // texts.
    HmrReceived r = co_await rx.receive();
    co_return std::get<std::string>(r);
  };
  auto result = asio::co_spawn(ioc, body(), asio::use_future);
  ioc.run_for(10s);
  ASSERT_EQ(result.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(result.get(), "after cancel");
}

TEST(HmrChannel, ManySendersOneSlowReceiverLosesNothingUncounted) {
  constexpr int threads = 4, per_thread = 2000;
  asio::thread_pool pool(2);
  auto [tx, rx] = make_hmr_channel();
  std::atomic<long> texts_seen{0}, missed{0};
  auto reader = [&]() -> asio::awaitable<void> {
    for (;;) {
      HmrReceived r = co_await rx.receive();
      if (std::holds_alternative<HmrClosed>(r)) co_return;
      if (auto* lag = std::get_if<HmrLagged>(&r)) {
        missed += static_cast<long>(lag->missed);
      } else {
        ++texts_seen;
      }
    }
  };
  // The reader runs on a pool of two threads while four sender threads push 8000 texts. The check
  // is only that every text is received or counted in a lag.
  auto done = asio::co_spawn(pool, reader(), asio::use_future);
  std::vector<std::thread> senders;
  for (int t = 0; t < threads; ++t) {
    senders.emplace_back([tx = tx] {
      for (int i = 0; i < per_thread; ++i) tx.send(text_of(i));
    });
  }
  for (auto& s : senders) s.join();
  { HmrSender last = std::move(tx); }
  ASSERT_EQ(done.wait_for(20s), std::future_status::ready);
  done.get();
  EXPECT_EQ(texts_seen + missed, threads * per_thread);
}

TEST(HmrTexts, JsonForms) {
  EXPECT_EQ(hmr_reload_text(), R"({"type":"reload"})");
  EXPECT_EQ(hmr_update_text(), R"({"type":"update"})");
  EXPECT_EQ(hmr_error_text("a \"q\" \\ \t\n\x1b 日本語 / \x7f"),
            "{\"type\":\"error\",\"message\":\"a \\\"q\\\" \\\\ \\t\\n\\u001b 日本語 / \x7f\"}");
}

}  // namespace
}  // namespace zoruze::dev
