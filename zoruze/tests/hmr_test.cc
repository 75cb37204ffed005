/*
 * Tests the HMR upgrade check and the WebSocket endpoint behind it. check_hmr_upgrade is exercised
 * as a pure function over Request values built with upgrade_request, with_header and
 * without_header, and a table fixes both each refusal status and the order in which the checks
 * run. HmrServer runs a real loopback acceptor on two io_context threads, reads one HTTP request
 * per connection and passes the stream to accept_hmr_socket together with a shared DevState; the
 * hmr_tx sender in that state is what tests broadcast through. Client is a blocking Beast
 * WebSocket client. Tests call wait_for_receivers before sending, because a text sent before a
 * socket is registered never reaches it.
 */
#include "dev/hmr.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "dev/hmr_channel.h"
#include "dev/state.h"
#include "test_support.h"

namespace zoruze::dev {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A valid upgrade request: GET on the HMR path with Host, Connection: Upgrade, Upgrade: websocket,
// a key and version 13. Every row of the table below is derived from it.
Request upgrade_request() {
  return Request{"GET",
                 "/__zoruze/hmr",
                 {{"Host", "localhost:3000"},
                  {"Connection", "Upgrade"},
                  {"Upgrade", "websocket"},
                  {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                  {"Sec-WebSocket-Version", "13"}},
                 ""};
}

// Only the first header whose name matches exactly, case included, gets the new value, and one is
// appended if none matched. Later headers of the same name keep their values.
Request with_header(Request r, std::string name, std::string value) {
  bool replaced = false;
  for (auto& [k, v] : r.headers) {
    if (k == name && !replaced) v = value, replaced = true;
  }
  if (!replaced) r.headers.emplace_back(name, value);
  return r;
}

// Matching is exact, so a header spelled in another case survives the erase.
Request without_header(Request r, std::string_view name) {
  std::erase_if(r.headers, [&](const auto& h) { return h.first == name; });
  return r;
}

TEST(CheckHmrUpgrade, StatusesInOrder) {
  Request base = upgrade_request();
  Request head = base;
  head.method = "HEAD";
  Request post = base;
  post.method = "POST";
  // This request carries two Connection headers: keep-alive first, then upgrade. The table expects
  // 400, so only the first one may be read.
  Request second_connection = with_header(base, "Connection", "keep-alive");
  second_connection.headers.emplace_back("Connection", "upgrade");
  struct Case {
    std::string name;
    Request request;
    unsigned status;  // 0: accepted
  };
  // Rows that combine faults fix the order of the checks: the method (405) is checked before the
  // upgrade headers (400), and those before Origin (403). For example, HEAD with a null Origin
  // gives 405, not 403.
  const Case cases[] = {
      {"valid", base, 0},
      {"HEAD", head, 405},
      {"POST", post, 405},
      {"plain GET of the page", Request{"GET", "/__zoruze/hmr", {{"Host", "localhost:3000"}}, ""}, 400},
      {"Upgrade spelled with capitals", with_header(base, "Upgrade", "WebSocket"), 0},
      {"Upgrade listing other tokens", with_header(base, "Upgrade", "websocket, h2c"), 400},
      {"Connection keep-alive and Upgrade", with_header(base, "Connection", "keep-alive, Upgrade"), 0},
      {"Connection without upgrade", with_header(base, "Connection", "keep-alive"), 400},
      {"only the first Connection header counts", second_connection, 400},
      {"Connection not UTF-8", with_header(base, "Connection", "upgrade\xff"), 400},
      {"header names in any case", with_header(without_header(base, "Upgrade"), "UPGRADE", "websocket"), 0},
      {"no Upgrade", without_header(base, "Upgrade"), 400},
      {"no key", without_header(base, "Sec-WebSocket-Key"), 400},
      {"version 8", with_header(base, "Sec-WebSocket-Version", "8"), 400},
      {"no version", without_header(base, "Sec-WebSocket-Version"), 400},
      {"sub-protocols requested", with_header(base, "Sec-WebSocket-Protocol", "a, b"), 0},
      // the Origin rule comes after the upgrade tests
      {"own origin", with_header(base, "Origin", "http://localhost:3000"), 0},
      {"own origin, other case", with_header(base, "Origin", "http://LocalHost:3000"), 0},
      {"foreign origin", with_header(base, "Origin", "http://evil.example"), 403},
      {"same host, other port", with_header(base, "Origin", "http://localhost:3001"), 403},
      {"https origin", with_header(base, "Origin", "https://localhost:3000"), 403},
      {"null origin", with_header(base, "Origin", "null"), 403},
      {"origin without Host", with_header(without_header(base, "Host"), "Origin", "http://localhost:3000"), 403},
      {"method before origin", with_header(head, "Origin", "null"), 405},
      {"upgrade headers before origin",
       with_header(without_header(base, "Sec-WebSocket-Key"), "Origin", "null"), 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Response> refusal = check_hmr_upgrade(c.request);
    if (c.status == 0) {
      // gtest evaluates the streamed operands only when the expectation fails, which is exactly
      // when a refusal exists, so the dereference always has a value.
      EXPECT_FALSE(refusal.has_value()) << refusal->status << " " << refusal->body;
    } else {
      ASSERT_TRUE(refusal.has_value());
      EXPECT_EQ(refusal->status, c.status);
      // Every refusal must explain itself with a non-empty body.
      EXPECT_FALSE(refusal->body.empty());
    }
  }
}

// An HMR endpoint on 127.0.0.1 port 0: reads one request per connection and hands it to
// accept_hmr_socket, as the HTTP server does after check_hmr_upgrade.
class HmrServer {
 public:
  // Binding port 0 lets the system pick a free port, which is read back before any client
  // connects. The accept loop is spawned before the two threads start run(), so those threads have
  // work to do. With two threads, the accept loop and the serve coroutines may run in parallel.
  HmrServer() {
    state_ = std::make_shared<DevState>(root_.path(), make_hmr_sender(), nullptr, 0);
    acceptor_.open(tcp::v4());
    acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    asio::co_spawn(ioc_, accept_loop(), asio::detached);
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { ioc_.run(); });
  }
  // ioc_ must be stopped and both threads joined before any member is destroyed, since the threads
  // are still running coroutines that use acceptor_ and state_.
  ~HmrServer() {
    ioc_.stop();
    for (auto& t : threads_) t.join();
  }

  std::uint16_t port() const { return port_; }
  const HmrSender& tx() const { return state_->hmr_tx; }

  // Polls every millisecond for up to 10 seconds. It is true only when the count equals n exactly,
  // so it can also wait for the count to fall after a socket closes.
  bool wait_for_receivers(std::size_t n) {
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(1ms)) {
      if (tx().receiver_count() == n) return true;
    }
    return false;
  }

 private:
  // Each accepted connection gets its own detached coroutine, so a stalled socket never delays
  // later accepts.
  asio::awaitable<void> accept_loop() {
    for (;;) {
      tcp::socket socket = co_await acceptor_.async_accept(asio::use_awaitable);
      asio::co_spawn(ioc_, serve(std::move(socket)), asio::detached);
    }
  }

  // Unlike the real HTTP server, this path never calls check_hmr_upgrade. The single request read
  // here is handed over as it is.
  asio::awaitable<void> serve(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    http::request<http::string_body> req;
    co_await http::async_read(stream, buffer, req, asio::use_awaitable);
    co_await accept_hmr_socket(state_, std::move(stream), std::move(req));
  }

  // Declared first, so the temporary root outlives the DevState that points at it.
  testing::TempDir root_;
  asio::io_context ioc_;
  std::shared_ptr<DevState> state_;
  // Must be declared after ioc_, because it is constructed from it.
  tcp::acceptor acceptor_{ioc_};
  std::uint16_t port_ = 0;
  std::vector<std::thread> threads_;
};

// A blocking Beast client; every read gives up after 10 seconds.
class Client {
 public:
  explicit Client(std::uint16_t port, std::string protocols = "") : ws_(ioc_) {
    auto& socket = ws_.next_layer();
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    timeval timeout{10, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ws_.set_option(websocket::stream_base::decorator([protocols](websocket::request_type& req) {
      if (!protocols.empty()) req.set(http::field::sec_websocket_protocol, protocols);
      req.set(http::field::origin, "http://127.0.0.1");
    }));
    // Control frames are only processed inside a read, so pongs are recorded only while read() is
    // running.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      if (kind == websocket::frame_type::pong) pongs_.emplace_back(payload);
    });
    // Zero lifts Beast's cap on message size, which the 256 KiB texts in the lagging test need.
    ws_.read_message_max(0);
    // handshake throws on a refusal, so a constructed Client is always connected. response_ keeps
    // the 101 reply so its headers can be checked.
    ws_.handshake(response_, "127.0.0.1", "/__zoruze/hmr");
  }

  // The next message as text, or "<error: ...>".
  std::string read() {
    beast::flat_buffer buffer;
    beast::error_code ec;
    ws_.read(buffer, ec);
    if (ec) {
      // Kept so a test can tell a Close frame (websocket::error::closed) from a connection that
      // was simply dropped.
      last_error_ = ec;
      return "<error: " + ec.message() + ">";
    }
    // Every HMR message must arrive as a text frame.
    EXPECT_TRUE(ws_.got_text());
    return beast::buffers_to_string(buffer.data());
  }

  websocket::stream<tcp::socket>& ws() { return ws_; }
  const websocket::response_type& response() const { return response_; }
  const std::vector<std::string>& pongs() const { return pongs_; }
  beast::error_code last_error() const { return last_error_; }

 private:
  asio::io_context ioc_;
  websocket::stream<tcp::socket> ws_;
  websocket::response_type response_;
  std::vector<std::string> pongs_;
  beast::error_code last_error_;
};

TEST(HmrSocket, TwoSocketsReceiveEveryTextInOrder) {
  HmrServer server;
  // No receiver exists yet. Because each client later reads exactly the 40 texts in order, this
  // text cannot have been queued for them.
  server.tx().send("before any socket");  // never delivered
  Client a(server.port(), "vite-hmr, other");
  Client b(server.port());
  ASSERT_TRUE(server.wait_for_receivers(2));
  EXPECT_EQ(a.response().result(), http::status::switching_protocols);
  // Client a asked for two sub-protocols, but the server selects none and negotiates no
  // extensions.
  EXPECT_EQ(a.response().count(http::field::sec_websocket_protocol), 0u);
  EXPECT_EQ(a.response().count(http::field::sec_websocket_extensions), 0u);

  std::vector<std::string> sent;
  for (int i = 0; i < 40; ++i) sent.push_back(R"({"type":"update","n":)" + std::to_string(i) + "}");
  // send returns the number of receivers that took the text: 2 here, for every text.
  for (const std::string& t : sent) EXPECT_EQ(server.tx().send(t), 2u);
  for (Client* c : {&a, &b}) {
    std::vector<std::string> got;
    for (std::size_t i = 0; i < sent.size(); ++i) got.push_back(c->read());
    EXPECT_EQ(got, sent);
  }
}

TEST(HmrSocket, BrowserTrafficIsIgnoredPingAnsweredCloseEndsOnlyThatSocket) {
  HmrServer server;
  Client a(server.port());
  Client b(server.port());
  ASSERT_TRUE(server.wait_for_receivers(2));

  // The server must ignore a text sent by the browser and answer the ping with a pong carrying the
  // same payload.
  a.ws().text(true);
  a.ws().write(asio::buffer(std::string("hello from the browser")));
  a.ws().ping("are you there");
  // The pong is seen while the client reads; texts keep coming until it is.
  std::atomic<bool> stop{false};
  // Sends a tick every 5 ms so that a.read() keeps returning and gives the control callback a
  // chance to see the pong. It stops after 2000 ticks, about 10 seconds, or as soon as stop is
  // set.
  std::thread ticking([&] {
    for (int i = 0; i < 2000 && !stop; ++i) {
      server.tx().send("tick");
      std::this_thread::sleep_for(5ms);
    }
  });
  // The loop ends at the first pong, or at any result other than "tick" such as an error. ticks
  // counts the texts read before the pong showed up.
  int ticks = 0;
  while (a.pongs().empty() && a.read() == "tick") ++ticks;
  stop = true;
  ticking.join();
  EXPECT_EQ(a.pongs(), std::vector<std::string>{"are you there"});
  EXPECT_GT(ticks, 0);

  // Only a's receiver goes away. The server's count drops from 2 to 1 and b keeps receiving.
  a.ws().close(websocket::close_code::normal);  // returns once the server's Close came back
  ASSERT_TRUE(server.wait_for_receivers(1));
  server.tx().send("last");
  std::string got;
  // b first drains the ticks it had buffered. 3000 reads exceeds the 2000-tick cap, so the first
  // result that is not "tick" must be "last".
  for (int i = 0; i < 3000 && (got = b.read()) == "tick"; ++i) {
  }
  EXPECT_EQ(got, "last");
}

TEST(HmrSocket, ALaggingSocketIsClosedWithoutCloseFrame) {
  HmrServer server;
  Client stuck(server.port());
  Client reader(server.port());
  ASSERT_TRUE(server.wait_for_receivers(2));

  // Big texts fill the stuck socket's buffers, so its writer waits while the channel runs on.
  constexpr int count = 200;
  std::vector<std::string> sent;
  // Each text is its index followed by 256 KiB of 'x', so every text is unique and large enough to
  // fill socket buffers quickly.
  for (int i = 0; i < count; ++i) sent.push_back(std::to_string(i) + std::string(256 * 1024, 'x'));
  std::atomic<int> read_ok{0}, read_count{0};
  std::thread reading([&] {
    for (int i = 0; i < count; ++i, ++read_count) {
      if (reader.read() == sent[i]) ++read_ok;
    }
  });
  for (int i = 0; i < count; ++i) {
    // The reading socket stays well inside the channel's capacity; the stuck one cannot.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // Keeps the sender at most about 32 texts ahead of the reader, waiting up to 10 seconds per
    // text. For example, text 40 is sent only once 8 reads are done. stuck never reads, so it
    // falls behind without bound.
    while (read_count < i - 32 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(100us);
    }
    server.tx().send(sent[i]);
  }
  reading.join();
  // All 200 texts reached the reader intact and in order, even though the other socket stalled.
  EXPECT_EQ(read_ok.load(), count);

  // Drains whatever the stuck socket had buffered, up to the first error. Fewer than 200 texts
  // arrive, and the error is not websocket::error::closed, meaning the server dropped the
  // connection without a Close frame and unregistered that receiver.
  int delivered = 0;
  std::string last;
  while ((last = stuck.read()).rfind("<error", 0) != 0) ++delivered;
  EXPECT_LT(delivered, count);
  EXPECT_NE(stuck.last_error(), websocket::error::closed);  // no Close frame came
  EXPECT_TRUE(server.wait_for_receivers(1));
}

}  // namespace
}  // namespace zoruze::dev
