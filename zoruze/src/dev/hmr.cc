// One task per HMR socket, on a strand of its own. The loop runs a reader and a writer side by
// side: the reader keeps one read pending at all times (the WebSocket layer answers pings and
// the browser's Close only while a read is pending) and discards what it reads; the writer
// sends each channel text as one text frame. Whichever stops first closes the TCP socket (no
// Close frame of ours), which ends the other.
#include "dev/hmr.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "dev/hmr_receiver.h"
#include "dev/state.h"
#include "text.h"

namespace zoruze::dev {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

using WebSocket = websocket::stream<beast::tcp_stream>;

constexpr std::size_t max_message_bytes = 64 * 1024 * 1024;
constexpr std::size_t read_piece_bytes = 64 * 1024;
constexpr std::size_t max_key_bytes = 24;  // a key is 16 random bytes in base64

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lowered(a) == ascii_lowered(b);
}

const std::string* first_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) return &value;
  }
  return nullptr;
}

Response rejection(unsigned status, std::string reason) {
  Response res;
  res.status = status;
  res.headers.emplace_back("content-type", "text/plain; charset=utf-8");
  res.body = std::move(reason);
  return res;
}

void close_socket(WebSocket& ws) {
  beast::error_code ignored;
  beast::get_lowest_layer(ws).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(ws).socket().close(ignored);
}

asio::awaitable<void> read_loop(WebSocket& ws) {
  beast::flat_buffer buffer;
  int errors_in_a_row = 0;
  for (;;) {
    auto [ec, n] = co_await ws.async_read_some(buffer, read_piece_bytes,
                                               asio::as_tuple(asio::use_awaitable));
    buffer.clear();
    if (!ec) {
      errors_in_a_row = 0;
      continue;
    }
    // After a Close or a failure the layer reports the socket as done; a first error on a
    // still-open socket is passed over, a second in a row ends it.
    if (!ws.is_open() || ++errors_in_a_row >= 2) break;
  }
  close_socket(ws);
}

asio::awaitable<void> write_loop(WebSocket& ws, HmrReceiver& receiver) {
  for (;;) {
    HmrReceived got = co_await receiver.receive();
    const std::string* text = std::get_if<std::string>(&got);
    if (text == nullptr) break;  // lagged or closed
    auto [ec, n] = co_await ws.async_write(asio::buffer(*text), asio::as_tuple(asio::use_awaitable));
    if (ec) break;
  }
  close_socket(ws);
}

asio::awaitable<void> handle_hmr(WebSocket ws, std::shared_ptr<DevState> state) {
  HmrReceiver receiver = state->hmr_tx.subscribe();
  using namespace asio::experimental::awaitable_operators;
  try {
    co_await (read_loop(ws) || write_loop(ws, receiver));
  } catch (const std::exception&) {
    // a cancelled wait; the socket is closed below either way
  }
  close_socket(ws);
}

asio::awaitable<void> run_socket(std::shared_ptr<DevState> state, beast::tcp_stream stream,
                                 http::request<http::string_body> request) {
  stream.expires_never();
  WebSocket ws(std::move(stream));
  ws.read_message_max(max_message_bytes);
  ws.auto_fragment(false);
  ws.text(true);
  // check_hmr_upgrade accepted the request under its own rules (an HTTP/1.0 request, a
  // Connection value that holds "upgrade" inside a longer token); the layer's handshake
  // checks are stricter, so it sees the request in its plain form. It never answers a
  // sub-protocol or an extension.
  request.version(11);
  request.set(http::field::connection, "upgrade");
  request.set(http::field::upgrade, "websocket");
  if (request.count(http::field::host) == 0) request.set(http::field::host, "localhost");
  auto [ec] = co_await ws.async_accept(request, asio::as_tuple(asio::use_awaitable));
  if (ec) co_return;
  co_await handle_hmr(std::move(ws), std::move(state));
}

}  // namespace

std::optional<Response> check_hmr_upgrade(const Request& request) {
  if (request.method != "GET") return rejection(405, "WebSocket upgrade needs the GET method");
  const std::string* connection = first_header(request.headers, "connection");
  if (connection == nullptr || !text::is_valid_utf8(*connection) ||
      ascii_lowered(*connection).find("upgrade") == std::string::npos) {
    return rejection(400, "Connection header did not include 'upgrade'");
  }
  const std::string* upgrade = first_header(request.headers, "upgrade");
  if (upgrade == nullptr || !equals_ignoring_case(*upgrade, "websocket")) {
    return rejection(400, "Upgrade header did not name 'websocket'");
  }
  const std::string* key = first_header(request.headers, "sec-websocket-key");
  if (key == nullptr) return rejection(400, "Sec-WebSocket-Key header missing");
  if (key->size() > max_key_bytes) return rejection(400, "Sec-WebSocket-Key header too long");
  const std::string* version = first_header(request.headers, "sec-websocket-version");
  if (version == nullptr || *version != "13") {
    return rejection(400, "Sec-WebSocket-Version header did not name 13");
  }
  // A page of another site must not listen to this server's messages: the socket is open
  // only to the server's own pages (or to clients that send no Origin, which no page can do).
  if (const std::string* origin = first_header(request.headers, "origin")) {
    const std::string* host = first_header(request.headers, "host");
    if (host == nullptr || !equals_ignoring_case(*origin, "http://" + *host)) {
      return rejection(403, "forbidden");
    }
  }
  return std::nullopt;
}

asio::awaitable<void> accept_hmr_socket(std::shared_ptr<DevState> state, beast::tcp_stream stream,
                                        http::request<http::string_body> request) {
  auto strand = asio::make_strand(stream.get_executor());
  try {
    co_await asio::co_spawn(strand, run_socket(std::move(state), std::move(stream), std::move(request)),
                            asio::use_awaitable);
  } catch (const std::exception&) {
    // the socket task ends silently
  }
}

}  // namespace zoruze::dev
