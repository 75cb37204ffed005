// Connections of the dev server. See dev/server.h.
//
// HTTP/1.1: Beast reads the head (at most 64 KiB, else 431) and the body (at most 16 MiB, else
// 400 "length limit exceeded"); conflicting framing (Content-Length with Transfer-Encoding,
// several lengths, a coding other than chunked last) is refused with 400 before routing.
// HTTP/2: one nghttp2 server session per connection, at most 100 concurrent streams; a reader
// feeds it, a writer drains it, and each request runs as its own coroutine on the connection's
// io_context (run by one thread), submitting its answer when done (unless the stream closed
// meanwhile).
#include "dev/server.h"

#include <nghttp2/nghttp2.h>

#include <chrono>
#include <cstring>
#include <map>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "dev/hmr.h"
#include "dev/routes.h"
#include "dev/runtime_asio.h"
#include "dev/state.h"

namespace zoruze::dev {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::as_tuple;
using asio::use_awaitable;

namespace {

constexpr std::string_view http2_preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

// ---------------------------------------------------------------- HTTP/1.1

// Beast's request parser writing straight into our Request: no field map of Beast's in between.
// Beast checks the syntax, the framing (Content-Length, chunked), the head and body limits and
// keep-alive; we keep the method, target, version, fields in order, and the body.
class RequestParser final : public http::basic_parser<true> {
 public:
  Request request;
  unsigned version = 11;
  bool has_transfer_encoding = false;

  // Beast's request as the WebSocket handshake takes it.
  http::request<http::string_body> to_beast() const {
    http::request<http::string_body> req;
    req.method_string(request.method);
    req.target(request.target);
    req.version(version);
    for (const auto& [name, value] : request.headers) req.insert(name, value);
    req.body() = request.body;
    return req;
  }

 private:
  void on_request_impl(http::verb, beast::string_view method, beast::string_view target, int v,
                       beast::error_code&) override {
    request.method.assign(method.data(), method.size());
    request.target.assign(target.data(), target.size());
    version = static_cast<unsigned>(v);
  }
  void on_response_impl(int, beast::string_view, int, beast::error_code&) override {}
  void on_field_impl(http::field f, beast::string_view name, beast::string_view value,
                     beast::error_code&) override {
    if (f == http::field::transfer_encoding) has_transfer_encoding = true;
    request.headers.emplace_back(std::string(name), std::string(value));
  }
  void on_header_impl(beast::error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& length,
                         beast::error_code&) override {
    // The length is within the body limit here (Beast checked it).
    if (length) request.body.reserve(static_cast<std::size_t>(*length));
  }
  std::size_t on_body_impl(beast::string_view body, beast::error_code&) override {
    request.body.append(body.data(), body.size());
    return body.size();
  }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body,
                                 beast::error_code&) override {
    request.body.append(body.data(), body.size());
    return body.size();
  }
  void on_finish_impl(beast::error_code&) override {}
};

// The head of an answer as Beast builds it: fields in the order given (a repeated name kept next
// to its first), values trimmed, Content-Length set last unless the status has no body, then
// the Connection token the version and keep-alive call for.
http::response<http::empty_body> beast_head(const Response& response, unsigned version, bool keep_alive) {
  http::response<http::empty_body> head;
  head.version(version);
  head.result(response.status);
  for (const auto& [name, value] : response.headers) head.insert(name, value);
  // A 204 or 304 answer has no body and carries no length of its own.
  if (response.status != 204 && response.status != 304) {
    head.set(http::field::content_length, std::to_string(response.body_view().size()));
  }
  head.keep_alive(keep_alive);
  return head;
}

// "HTTP/1.1 200 OK\r\n" as Beast writes it (a three-digit code, the version's two digits).
void append_status_line(std::string& out, unsigned version, unsigned code,
                        std::string_view reason) {
  char line[13] = {'H', 'T', 'T', 'P', '/',
                   static_cast<char>('0' + version / 10), '.',
                   static_cast<char>('0' + version % 10), ' ',
                   static_cast<char>('0' + code / 100),
                   static_cast<char>('0' + (code / 10) % 10),
                   static_cast<char>('0' + code % 10), ' '};
  out.append(line, sizeof line);
  out.append(reason.data(), reason.size());
  out += "\r\n";
}

// Serializes a head to bytes exactly as Beast's serializer does: status line, each field as
// "name: value\r\n", an empty line.
void append_head(std::string& out, const http::response<http::empty_body>& head) {
  append_status_line(out, head.version(), head.result_int(), head.reason());
  for (const auto& field : head) {
    auto name = field.name_string();
    auto value = field.value();
    out.append(name.data(), name.size());
    out += ": ";
    out.append(value.data(), value.size());
    out += "\r\n";
  }
  out += "\r\n";
}

// True when Beast's fields would keep these headers exactly as they are: distinct names, none
// that Beast sets itself (Content-Length, Connection), values without blanks at their ends, and
// no line break or NUL anywhere.
bool is_plain_head(const Headers& headers) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  auto clean = [](std::string_view t) { return t.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; };
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const auto& [name, value] = headers[i];
    if (name.empty() || iequals(name, "content-length") || iequals(name, "connection")) return false;
    if (!value.empty() && (blank(value.front()) || blank(value.back()))) return false;
    if (!clean(name) || !clean(value)) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (iequals(name, headers[j].first)) return false;
    }
  }
  return true;
}

// The bytes beast_head and append_head give for a plain head (is_plain_head), written directly:
// the status line, the headers in order, Content-Length, then the Connection token for the
// version and keep-alive (HTTP/1.1 closing: close; HTTP/1.0 kept open: keep-alive).
void append_plain_head(std::string& out, const Response& response, unsigned version,
                       bool keep_alive) {
  unsigned code = response.status;
  append_status_line(out, version, code, http::obsolete_reason(http::int_to_status(code)));
  for (const auto& [name, value] : response.headers) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  if (code != 204 && code != 304) {
    out += "Content-Length: ";
    out += std::to_string(response.body_view().size());
    out += "\r\n";
  }
  if (version >= 11 && !keep_alive) out += "Connection: close\r\n";
  if (version < 11 && keep_alive) out += "Connection: keep-alive\r\n";
  out += "\r\n";
}

// Writes an answer with one gather write of its head and body (no Beast serializer: it costs a
// fifth of a small answer's instructions). Returns the error of the write.
asio::awaitable<beast::error_code> write_response(tcp::socket& socket, Response response,
                                                  unsigned version, bool keep_alive) {
  std::string head;
  head.reserve(256);
  if (is_plain_head(response.headers)) {
    append_plain_head(head, response, version, keep_alive);
  } else {
    append_head(head, beast_head(response, version, keep_alive));
  }
  std::string_view body_bytes = response.body_view();
  bool body = response.status != 204 && response.status != 304 && !response.head &&
              !body_bytes.empty();
  std::array<asio::const_buffer, 2> buffers{
      asio::buffer(head), body ? asio::buffer(body_bytes.data(), body_bytes.size()) : asio::const_buffer()};
  auto [ec, n] = co_await asio::async_write(socket, buffers, as_tuple(use_awaitable));
  co_return ec;
}

// A Transfer-Encoding that does not end in chunked leaves a request's length unknowable.
bool has_bad_framing(const RequestParser& parser) {
  return parser.has_transfer_encoding && !parser.chunked();
}

asio::awaitable<void> write_simple(tcp::socket& socket, unsigned status, std::string body) {
  co_await write_response(socket, text_response(status, std::move(body)), 11, false);
  beast::error_code ec;
  socket.shutdown(tcp::socket::shutdown_send, ec);
}

// Feeds the parser from the buffer, reading more from the socket when it needs more, until the
// head (`whole` false) or the whole message is parsed. At the end of the stream before any byte
// of a request: http::error::end_of_stream; inside one: what Beast's put_eof says. (What
// http::async_read_header and http::async_read do, on the plain socket.)
asio::awaitable<beast::error_code> read_request(tcp::socket& socket, beast::flat_buffer& buffer,
                                                RequestParser& parser, bool whole) {
  auto done = [&] { return whole ? parser.is_done() : parser.is_header_done(); };
  beast::error_code ec;
  while (!done()) {
    if (buffer.size() > 0) {
      std::size_t used = parser.put(buffer.data(), ec);
      buffer.consume(used);
      if (!ec) continue;
      if (ec != http::error::need_more) co_return ec;
      ec = {};
    }
    auto space = buffer.prepare(65536);
    auto [rec, n] = co_await socket.async_read_some(space, as_tuple(use_awaitable));
    buffer.commit(n);
    if (rec == asio::error::eof) {
      if (!parser.got_some()) co_return http::error::end_of_stream;
      parser.put_eof(ec);
      co_return ec;
    }
    if (rec) co_return rec;
  }
  co_return ec;
}

asio::awaitable<void> serve_http1(std::shared_ptr<DevState> state, tcp::socket socket,
                                  std::string initial) {
  beast::flat_buffer buffer;
  {
    auto space = buffer.prepare(initial.size());
    std::memcpy(space.data(), initial.data(), initial.size());
    buffer.commit(initial.size());
  }
  for (;;) {
    RequestParser parser;
    parser.header_limit(request_head_limit);
    parser.body_limit(proxy_body_limit);
    beast::error_code ec = co_await read_request(socket, buffer, parser, false);
    if (ec == http::error::end_of_stream || ec == asio::error::eof ||
        ec == asio::error::connection_reset) {
      co_return;
    }
    if (ec == http::error::header_limit) {
      co_await write_simple(socket, 431, "request header fields too large");
      co_return;
    }
    if (ec == http::error::body_limit) {
      co_await write_simple(socket, 400, "length limit exceeded");
      co_return;
    }
    if (ec) {
      co_await write_simple(socket, 400, "bad request: " + ec.message());
      co_return;
    }
    if (has_bad_framing(parser)) {
      co_await write_simple(socket, 400, "bad request: unsupported transfer encoding");
      co_return;
    }

    const Request& head = parser.request;
    const bool is_head = head.method == "HEAD";
    const bool upgrade_route =
        target_path(head.target) == hmr_route && (head.method == "GET" || is_head);
    if (upgrade_route) {
      std::optional<Response> refusal;
      std::optional<std::string_view> host = find_header(head.headers, "host");
      if (host && check_host(*host) != HostVerdict::Allowed) {
        refusal = check_host(*host) == HostVerdict::Foreign
                      ? text_response(403, "forbidden")
                      : text_response(400, "malformed Host header");
      } else {
        refusal = check_hmr_upgrade(head);
      }
      if (!refusal) {
        // The body of an upgrade request is empty; the handshake and the socket loop are the
        // HMR endpoint's.
        if (co_await read_request(socket, buffer, parser, true)) co_return;
        co_await accept_hmr_socket(std::move(state), beast::tcp_stream(std::move(socket)),
                                   parser.to_beast());
        co_return;
      }
      refusal->head = is_head;
      bool keep = parser.keep_alive();
      unsigned version = parser.version;
      if (co_await read_request(socket, buffer, parser, true)) co_return;
      auto wec = co_await write_response(socket, std::move(*refusal), version, keep);
      if (wec || !keep) co_return;
      continue;
    }

    // A client that waits for permission before sending its body (curl does for large ones).
    std::optional<std::string_view> expect = find_header(head.headers, "expect");
    if (expect && beast::iequals(*expect, "100-continue") && !parser.is_done()) {
      static constexpr std::string_view go_on = "HTTP/1.1 100 Continue\r\n\r\n";
      auto [cec, cn] = co_await asio::async_write(socket, asio::buffer(go_on.data(), go_on.size()),
                                                  as_tuple(use_awaitable));
      if (cec) co_return;
    }
    beast::error_code bec = co_await read_request(socket, buffer, parser, true);
    if (bec == http::error::body_limit) {
      co_await write_simple(socket, 400, "length limit exceeded");
      co_return;
    }
    if (bec) {
      if (bec != http::error::end_of_stream && bec != asio::error::eof) {
        co_await write_simple(socket, 400, "failed to read the request body: " + bec.message());
      }
      co_return;
    }
    unsigned version = parser.version;
    bool keep = parser.keep_alive();
    Response response =
        co_await handle_request(state, std::move(parser.request), Protocol::Http1);
    if (is_head) response.head = true;
    auto wec = co_await write_response(socket, std::move(response), version, keep);
    if (wec) co_return;
    if (!keep) {
      beast::error_code sec;
      socket.shutdown(tcp::socket::shutdown_send, sec);
      co_return;
    }
  }
}

// ---------------------------------------------------------------- HTTP/2

struct H2Stream {
  std::int32_t id = 0;
  Request request;
  std::string authority;
  bool too_large = false;
  bool closed = false;
  Response response;
  std::size_t offset = 0;
};

std::string lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

class H2Connection : public std::enable_shared_from_this<H2Connection> {
 public:
  H2Connection(std::shared_ptr<DevState> state, tcp::socket socket)
      : state_(std::move(state)), socket_(std::move(socket)), wake_(socket_.get_executor()) {}

  ~H2Connection() {
    if (session_) nghttp2_session_del(session_);
  }

  asio::awaitable<void> run(std::string initial) {
    if (!make_session()) co_return;
    nghttp2_settings_entry settings[] = {
        {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, http2_max_streams}};
    nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, 1);
    if (nghttp2_session_mem_recv(session_, reinterpret_cast<const std::uint8_t*>(initial.data()),
                                 initial.size()) < 0) {
      co_return;
    }
    asio::co_spawn(socket_.get_executor(), write_loop(shared_from_this()), asio::detached);
    std::array<std::uint8_t, 16384> buf;
    for (;;) {
      auto [ec, n] = co_await socket_.async_read_some(asio::buffer(buf), as_tuple(use_awaitable));
      if (ec) break;
      if (nghttp2_session_mem_recv(session_, buf.data(), n) < 0) break;
      wake();
      if (!nghttp2_session_want_read(session_) && !nghttp2_session_want_write(session_)) break;
    }
    closed_ = true;
    wake();
  }

 private:
  bool make_session() {
    nghttp2_session_callbacks* cbs = nullptr;
    if (nghttp2_session_callbacks_new(&cbs) != 0) return false;
    nghttp2_session_callbacks_set_on_begin_headers_callback(cbs, &H2Connection::on_begin_headers);
    nghttp2_session_callbacks_set_on_header_callback(cbs, &H2Connection::on_header);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cbs, &H2Connection::on_data);
    nghttp2_session_callbacks_set_on_frame_recv_callback(cbs, &H2Connection::on_frame);
    nghttp2_session_callbacks_set_on_stream_close_callback(cbs, &H2Connection::on_close);
    // nghttp2's own defaults stay on: streams beyond the announced maximum are refused even
    // before the peer acknowledged our settings, and floods of SETTINGS, PING and RST_STREAM
    // acknowledgements end the session.
    int rv = nghttp2_session_server_new(&session_, cbs, this);
    nghttp2_session_callbacks_del(cbs);
    return rv == 0;
  }

  void wake() { wake_.cancel(); }

  static asio::awaitable<void> write_loop(std::shared_ptr<H2Connection> self) {
    std::string out;
    for (;;) {
      for (;;) {
        const std::uint8_t* data = nullptr;
        ssize_t n = nghttp2_session_mem_send(self->session_, &data);
        if (n < 0) {
          self->closed_ = true;
          break;
        }
        if (n == 0) break;
        out.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
        if (out.size() > 65536) break;
      }
      if (!out.empty()) {
        auto [ec, n] = co_await asio::async_write(self->socket_, asio::buffer(out),
                                                  as_tuple(use_awaitable));
        out.clear();
        if (ec) {
          self->closed_ = true;
          boost::system::error_code cec;
          self->socket_.cancel(cec);
          co_return;
        }
        continue;
      }
      if (self->closed_ || (!nghttp2_session_want_read(self->session_) &&
                            !nghttp2_session_want_write(self->session_))) {
        break;
      }
      self->wake_.expires_at(asio::steady_timer::time_point::max());
      co_await self->wake_.async_wait(as_tuple(use_awaitable));
    }
    boost::system::error_code ec;
    self->socket_.shutdown(tcp::socket::shutdown_send, ec);
  }

  static H2Connection& of(void* user) { return *static_cast<H2Connection*>(user); }

  H2Stream* stream_of(std::int32_t id) {
    auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : it->second.get();
  }

  static int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
    auto s = std::make_shared<H2Stream>();
    s->id = frame->hd.stream_id;
    of(user).streams_[s->id] = std::move(s);
    return 0;
  }

  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name,
                       size_t namelen, const std::uint8_t* value, size_t valuelen, std::uint8_t,
                       void* user) {
    H2Stream* s = of(user).stream_of(frame->hd.stream_id);
    if (!s) return 0;
    std::string_view n(reinterpret_cast<const char*>(name), namelen);
    std::string_view v(reinterpret_cast<const char*>(value), valuelen);
    if (n == ":method") {
      s->request.method = v;
    } else if (n == ":path") {
      s->request.target = v;
    } else if (n == ":authority") {
      s->authority = v;
    } else if (!n.starts_with(":")) {
      s->request.headers.emplace_back(std::string(n), std::string(v));
    }
    return 0;
  }

  static int on_data(nghttp2_session*, std::uint8_t, std::int32_t id, const std::uint8_t* data,
                     size_t len, void* user) {
    H2Stream* s = of(user).stream_of(id);
    if (!s || s->too_large) return 0;
    if (s->request.body.size() + len > proxy_body_limit) {
      s->too_large = true;
      s->request.body.clear();
      return 0;
    }
    s->request.body.append(reinterpret_cast<const char*>(data), len);
    return 0;
  }

  static int on_frame(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
        (frame->hd.flags & NGHTTP2_FLAG_END_STREAM)) {
      auto& self = of(user);
      auto it = self.streams_.find(frame->hd.stream_id);
      if (it != self.streams_.end()) self.dispatch(it->second);
    }
    return 0;
  }

  static int on_close(nghttp2_session*, std::int32_t id, std::uint32_t, void* user) {
    auto& self = of(user);
    auto it = self.streams_.find(id);
    if (it != self.streams_.end()) {
      it->second->closed = true;
      self.streams_.erase(it);
    }
    return 0;
  }

  static ssize_t read_body(nghttp2_session*, std::int32_t, std::uint8_t* buf, size_t length,
                           std::uint32_t* flags, nghttp2_data_source* source, void*) {
    auto* s = static_cast<H2Stream*>(source->ptr);
    std::string_view body = s->response.body_view();
    std::size_t n = std::min(length, body.size() - s->offset);
    std::memcpy(buf, body.data() + s->offset, n);
    s->offset += n;
    if (s->offset == body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  void dispatch(std::shared_ptr<H2Stream> s) {
    if (s->authority.size() && !find_header(s->request.headers, "host")) {
      s->request.headers.emplace(s->request.headers.begin(), "host", s->authority);
    }
    asio::co_spawn(socket_.get_executor(), respond(shared_from_this(), std::move(s)),
                   asio::detached);
  }

  static asio::awaitable<void> respond(std::shared_ptr<H2Connection> self,
                                       std::shared_ptr<H2Stream> s) {
    bool is_head = s->request.method == "HEAD";
    Response response;
    if (s->too_large) {
      response = text_response(400, "length limit exceeded");
    } else {
      response = co_await handle_request(self->state_, std::move(s->request), Protocol::Http2);
    }
    if (s->closed || self->closed_) co_return;
    s->response = std::move(response);
    if (is_head) s->response.head = true;
    self->submit(*s);
    self->wake();
  }

  void submit(H2Stream& s) {
    std::vector<std::string> texts;
    texts.reserve(2 * s.response.headers.size() + 4);
    std::vector<nghttp2_nv> nva;
    auto add = [&](std::string name, std::string value) {
      texts.push_back(std::move(name));
      texts.push_back(std::move(value));
    };
    add(":status", std::to_string(s.response.status));
    for (const auto& [name, value] : s.response.headers) {
      std::string lname = lowercase(name);
      if (lname == "connection" || lname == "keep-alive" || lname == "transfer-encoding" ||
          lname == "upgrade" || lname == "proxy-connection" || lname == "content-length") {
        continue;
      }
      add(std::move(lname), value);
    }
    if (s.response.status == 204 || s.response.status == 304) {
      s.response.clear_body();
    } else {
      add("content-length", std::to_string(s.response.body_view().size()));
    }
    for (std::size_t i = 0; i < texts.size(); i += 2) {
      nva.push_back({reinterpret_cast<std::uint8_t*>(texts[i].data()),
                     reinterpret_cast<std::uint8_t*>(texts[i + 1].data()), texts[i].size(),
                     texts[i + 1].size(), NGHTTP2_NV_FLAG_NONE});
    }
    if (s.response.head || s.response.body_view().empty()) {
      s.response.clear_body();
      nghttp2_submit_response(session_, s.id, nva.data(), nva.size(), nullptr);
    } else {
      nghttp2_data_provider provider;
      provider.source.ptr = &s;
      provider.read_callback = &H2Connection::read_body;
      nghttp2_submit_response(session_, s.id, nva.data(), nva.size(), &provider);
    }
  }

  std::shared_ptr<DevState> state_;
  tcp::socket socket_;
  asio::steady_timer wake_;
  nghttp2_session* session_ = nullptr;
  std::map<std::int32_t, std::shared_ptr<H2Stream>> streams_;
  bool closed_ = false;
};

bool concerns_one_connection(const boost::system::error_code& ec) {
  return ec == asio::error::connection_aborted || ec == asio::error::connection_reset ||
         ec.value() == EPROTO || ec.value() == EPERM || ec.value() == ENETDOWN ||
         ec.value() == ENOPROTOOPT || ec.value() == EHOSTDOWN || ec.value() == ENONET ||
         ec.value() == EHOSTUNREACH || ec.value() == EOPNOTSUPP || ec.value() == ENETUNREACH;
}

}  // namespace

asio::awaitable<void> serve_connection(std::shared_ptr<DevState> state, tcp::socket socket) {
  boost::system::error_code nec;
  socket.set_option(tcp::no_delay(true), nec);
  // The HTTP/2 preface, compared as bytes arrive: a short HTTP/1.0 request differs early and is
  // served without waiting for 24 bytes.
  std::string got;
  std::array<char, 4096> buf;
  std::size_t matched = 0;
  for (;;) {
    auto [ec, n] = co_await socket.async_read_some(asio::buffer(buf), as_tuple(use_awaitable));
    if (ec) co_return;
    got.append(buf.data(), n);
    while (matched < got.size() && matched < http2_preface.size() &&
           got[matched] == http2_preface[matched]) {
      ++matched;
    }
    if (matched == http2_preface.size()) {
      auto conn = std::make_shared<H2Connection>(std::move(state), std::move(socket));
      co_await conn->run(std::move(got));
      co_return;
    }
    if (matched < got.size()) {
      co_await serve_http1(std::move(state), std::move(socket), std::move(got));
      co_return;
    }
  }
}

asio::awaitable<void> serve(tcp::acceptor acceptor, std::shared_ptr<DevState> state) {
  auto executor = co_await asio::this_coro::executor;
  auto& own = static_cast<asio::io_context&>(asio::query(executor, asio::execution::context));
  for (;;) {
    // Connections go to the io_contexts in turn; each context has one thread, so a connection's
    // handlers never run at once and need no strand.
    asio::io_context& io = state->runtime ? next_io(*state->runtime) : own;
    auto [ec, socket] = co_await acceptor.async_accept(io, as_tuple(use_awaitable));
    if (ec) {
      if (concerns_one_connection(ec)) continue;
      // EMFILE and the like: accepting again at once would spin.
      asio::steady_timer pause(executor, std::chrono::seconds(1));
      co_await pause.async_wait(as_tuple(use_awaitable));
      continue;
    }
    asio::co_spawn(io, serve_connection(state, std::move(socket)), asio::detached);
  }
}

}  // namespace zoruze::dev
