// The proxy to the sidecar. libcurl's multi handle lives on one strand: curl opens its sockets
// through us as Asio sockets, asks us to watch them (CURLMOPT_SOCKETFUNCTION) and to time it
// (CURLMOPT_TIMERFUNCTION); every curl call happens on that strand. A forwarded request waits on
// a channel that the strand fills when curl reports the transfer done.
//
// Forwarded: the method, the origin-form target, "x-zoruze-ssr-version" first, then the
// browser's headers grouped by name (Host, Content-Length, Expect and hop-by-hop headers
// dropped), the body whole. Relayed back: the final status, headers grouped by name without
// Content-Length, Transfer-Encoding and hop-by-hop headers, the whole body.
#include "dev/proxy.h"

#include <curl/curl.h>

#include <charconv>
#include <mutex>
#include <unordered_map>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "dev/routes.h"
#include "dev/runtime_asio.h"
#include "dev/state.h"

namespace zoruze::dev {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

using DoneChannel = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

// Matches a name with iequals against the fixed hop-by-hop names and against each name that a
// Connection header listed. For example, "Connection: X-Trace" makes X-Trace hop-by-hop too.
bool is_hop_by_hop(std::string_view name, const std::vector<std::string>& listed) {
  static constexpr std::string_view fixed[] = {"connection", "keep-alive", "transfer-encoding",
                                               "te",         "trailer",    "upgrade",
                                               "proxy-connection"};
  for (auto f : fixed) {
    if (iequals(name, f)) return true;
  }
  for (const auto& l : listed) {
    if (iequals(name, l)) return true;
  }
  return false;
}

// Strips spaces and tabs from both ends, and also CR and LF from the end, because curl hands
// header lines over with their line ending. For example, " text/html\r\n" becomes "text/html".
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' ||
                        s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// The names listed by the Connection headers.
std::vector<std::string> connection_tokens(const Headers& headers) {
  // Every Connection header adds its tokens. Each value is split on commas, trimmed, and empty
  // tokens are skipped, so "keep-alive, , X-Foo" gives {"keep-alive", "X-Foo"}.
  std::vector<std::string> out;
  for (const auto& [name, value] : headers) {
    if (!iequals(name, "connection")) continue;
    std::string_view v = value;
    while (!v.empty()) {
      std::size_t comma = v.find(',');
      std::string_view token = trim(v.substr(0, comma));
      if (!token.empty()) out.emplace_back(token);
      if (comma == std::string_view::npos) break;
      v.remove_prefix(comma + 1);
    }
  }
  return out;
}

// Grouped by name (first appearance decides the place), values in the order received, without
// the hop-by-hop headers and the names in `drop`.
Headers grouped_end_to_end(const Headers& headers, std::initializer_list<std::string_view> drop) {
  std::vector<std::string> listed = connection_tokens(headers);
  Headers out;
  // Marks each input header once it is consumed. Dropped headers are marked too, so their later
  // copies are never looked at again.
  std::vector<bool> taken(headers.size(), false);
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (taken[i]) continue;
    const std::string& name = headers[i].first;
    bool dropped = is_hop_by_hop(name, listed);
    for (auto d : drop) dropped = dropped || iequals(name, d);
    // The scan starts at i itself, so the first header of a name is followed by its later copies.
    // For example, [A:1, B:2, A:3] gives [A:1, A:3, B:2].
    for (std::size_t j = i; j < headers.size(); ++j) {
      if (taken[j] || !iequals(headers[j].first, name)) continue;
      taken[j] = true;
      if (!dropped) out.emplace_back(headers[j].first, headers[j].second);
    }
  }
  return out;
}

}  // namespace

// Shared ownership lets each pending socket wait and posted start hold the client alive, while the
// timer handler holds only a weak pointer.
struct HttpClient::Impl : std::enable_shared_from_this<HttpClient::Impl> {
  struct Socket {
    explicit Socket(asio::strand<asio::io_context::executor_type> ex) : socket(ex) {}
    tcp::socket socket;
    // Set by on_socket. A completing wait checks it again, so a wait whose interest was withdrawn
    // calls no curl function.
    int want = 0;  // CURL_POLL_IN / CURL_POLL_OUT bits
    // reading and writing keep at most one wait of each kind pending per socket. closed stops any
    // handler that completes after curl closed the socket.
    bool reading = false;
    bool writing = false;
    bool closed = false;
  };

  // One forwarded request. It is held by the coroutine and, while curl runs it, by the transfers
  // map. The destructor frees the easy handle and the header list.
  struct Transfer {
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    std::string url;
    std::string body;
    char error[CURL_ERROR_SIZE] = {};
    unsigned status = 0;
    Headers headers;
    // Set at the blank line that ends a header block. It is reset by each status line, so after
    // redirects or 1xx responses it speaks only of the last response.
    bool headers_done = false;
    std::string response_body;
    CURLcode result = CURLE_OK;
    std::shared_ptr<DoneChannel> done;
    ~Transfer() {
      if (easy) curl_easy_cleanup(easy);
      if (header_list) curl_slist_free_all(header_list);
    }
  };

  // The timer is built on the strand, so its handler runs with every other curl call.
  explicit Impl(asio::io_context& io) : strand(asio::make_strand(io)), timer(strand) {}
  ~Impl() {
    if (multi) curl_multi_cleanup(multi);
  }

  asio::strand<asio::io_context::executor_type> strand;
  asio::steady_timer timer;
  CURLM* multi = nullptr;
  // Keyed by the native descriptor, which is what curl passes back to the socket and close
  // callbacks.
  std::unordered_map<curl_socket_t, std::shared_ptr<Socket>> sockets;
  // Keyed by the easy handle, so finish_done can find the transfer behind a CURLMSG_DONE message.
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> transfers;

  // ---- curl callbacks (all on the strand) ----

  static curl_socket_t open_socket(void* self, curlsocktype purpose, curl_sockaddr* addr) {
    auto* impl = static_cast<Impl*>(self);
    // Only IPv4 or IPv6 connection sockets are made. The socket is opened but not connected; curl
    // connects it through the returned descriptor.
    if (purpose != CURLSOCKTYPE_IPCXN || (addr->family != AF_INET && addr->family != AF_INET6)) {
      return CURL_SOCKET_BAD;
    }
    auto s = std::make_shared<Socket>(impl->strand);
    boost::system::error_code ec;
    s->socket.open(addr->family == AF_INET ? tcp::v4() : tcp::v6(), ec);
    if (ec) return CURL_SOCKET_BAD;
    curl_socket_t fd = s->socket.native_handle();
    impl->sockets[fd] = std::move(s);
    return fd;
  }

  // Sets closed before closing, so wait handlers that complete after this return without calling
  // curl. Erasing drops only the map's reference, because each pending handler holds its own.
  static int close_socket(void* self, curl_socket_t fd) {
    auto* impl = static_cast<Impl*>(self);
    auto it = impl->sockets.find(fd);
    if (it == impl->sockets.end()) return ::close(fd);
    it->second->closed = true;
    boost::system::error_code ec;
    it->second->socket.close(ec);
    impl->sockets.erase(it);
    return 0;
  }

  static int on_socket(CURL*, curl_socket_t fd, int what, void* self, void*) {
    auto* impl = static_cast<Impl*>(self);
    auto it = impl->sockets.find(fd);
    if (it == impl->sockets.end()) return 0;
    // CURL_POLL_REMOVE clears the interest to 0. arm then starts nothing, and pending waits end
    // quietly.
    it->second->want = what == CURL_POLL_REMOVE ? 0 : what;
    impl->arm(it->second, fd);
    return 0;
  }

  static int on_timer(CURLM*, long ms, void* self) {
    auto* impl = static_cast<Impl*>(self);
    // curl sends one timeout at a time, so the previous wait is cancelled first. A negative ms
    // asks for no timer at all.
    impl->timer.cancel();
    if (ms < 0) return 0;
    impl->timer.expires_after(std::chrono::milliseconds(ms));
    impl->timer.async_wait([weak = impl->weak_from_this()](boost::system::error_code ec) {
      auto impl = weak.lock();
      if (ec || !impl) return;
      impl->action(CURL_SOCKET_TIMEOUT, 0);
    });
    return 0;
  }

  // Called once per header line. A status line such as "HTTP/1.1 302 Found\r\n" sets status 302
  // and empties the headers. A line starting with a space or tab is folded into the previous
  // value.
  static size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
      t->headers.clear();
      t->headers_done = false;
      std::size_t sp = line.find(' ');
      unsigned status = 0;
      if (sp != std::string_view::npos) {
        std::from_chars(line.data() + sp + 1, line.data() + line.size(), status);
      }
      t->status = status;
    } else if (line == "\r\n" || line == "\n") {
      t->headers_done = true;
    } else if ((line.front() == ' ' || line.front() == '\t') && !t->headers.empty()) {
      t->headers.back().second += " ";
      t->headers.back().second += trim(line);
    } else {
      std::size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        t->headers.emplace_back(std::string(line.substr(0, colon)),
                                std::string(trim(line.substr(colon + 1))));
      }
    }
    // Returning the full length tells curl the line was consumed. Any other count makes curl fail
    // the transfer.
    return size * n;
  }

  static size_t on_body(char* data, size_t size, size_t n, void* user) {
    static_cast<Transfer*>(user)->response_body.append(data, size * n);
    return size * n;
  }

  // ---- driving curl ----

  void arm(const std::shared_ptr<Socket>& s, curl_socket_t fd) {
    // After curl handles the readiness, the wait is started again as long as the interest stays
    // and the socket is open. operation_aborted is ignored; other errors reach curl as
    // CURL_CSELECT_ERR.
    if ((s->want & CURL_POLL_IN) && !s->reading && !s->closed) {
      s->reading = true;
      s->socket.async_wait(tcp::socket::wait_read,
                           [self = shared_from_this(), s, fd](boost::system::error_code ec) {
                             s->reading = false;
                             if (s->closed || (ec && ec == asio::error::operation_aborted)) return;
                             if (!(s->want & CURL_POLL_IN)) return;
                             self->action(fd, ec ? CURL_CSELECT_ERR : CURL_CSELECT_IN);
                             if (!s->closed) self->arm(s, fd);
                           });
    }
    if ((s->want & CURL_POLL_OUT) && !s->writing && !s->closed) {
      s->writing = true;
      s->socket.async_wait(tcp::socket::wait_write,
                           [self = shared_from_this(), s, fd](boost::system::error_code ec) {
                             s->writing = false;
                             if (s->closed || (ec && ec == asio::error::operation_aborted)) return;
                             if (!(s->want & CURL_POLL_OUT)) return;
                             self->action(fd, ec ? CURL_CSELECT_ERR : CURL_CSELECT_OUT);
                             if (!s->closed) self->arm(s, fd);
                           });
    }
  }

  void action(curl_socket_t fd, int mask) {
    int running = 0;
    // The running count is not used. Finished transfers are found through curl_multi_info_read in
    // finish_done instead.
    curl_multi_socket_action(multi, fd, mask, &running);
    finish_done();
  }

  void finish_done() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      CURLcode code = msg->data.result;
      // The handle leaves the multi before the transfer's last map reference goes away. The
      // coroutine's own pointer then owns the Transfer.
      curl_multi_remove_handle(multi, easy);
      auto it = transfers.find(easy);
      if (it == transfers.end()) continue;
      auto t = std::move(it->second);
      transfers.erase(it);
      t->result = code;
      // The channel has room for one token, so try_send never waits. The token stays until the
      // coroutine receives it.
      t->done->try_send(boost::system::error_code{});
    }
  }

  void start(std::shared_ptr<Transfer> t) {
    // curl_multi_add_handle must run on the strand. The map entry keeps the Transfer alive while
    // curl uses its buffers.
    asio::post(strand, [self = shared_from_this(), t = std::move(t)]() mutable {
      CURL* easy = t->easy;
      self->transfers.emplace(easy, t);
      if (curl_multi_add_handle(self->multi, easy) != CURLM_OK) {
        self->transfers.erase(easy);
        // A transfer that curl would not take is finished at once as CURLE_FAILED_INIT, so the
        // waiting coroutine still wakes.
        t->result = CURLE_FAILED_INIT;
        t->done->try_send(boost::system::error_code{});
      }
    });
  }
};

HttpClient::HttpClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;

Result<std::shared_ptr<HttpClient>> HttpClient::make(Runtime& runtime) {
  static std::once_flag global;
  // curl_global_init runs once per process, however many clients are made.
  std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto impl = std::make_shared<Impl>(io_of(runtime));
  impl->multi = curl_multi_init();
  if (!impl->multi) return Error("the HTTP client could not be made");
  curl_multi_setopt(impl->multi, CURLMOPT_SOCKETFUNCTION, &Impl::on_socket);
  // The callbacks get a raw Impl pointer, which stays valid while the HttpClient holds impl_.
  curl_multi_setopt(impl->multi, CURLMOPT_SOCKETDATA, impl.get());
  curl_multi_setopt(impl->multi, CURLMOPT_TIMERFUNCTION, &Impl::on_timer);
  curl_multi_setopt(impl->multi, CURLMOPT_TIMERDATA, impl.get());
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

boost::asio::awaitable<Response> proxy_to_sidecar(std::shared_ptr<DevState> state,
                                                  Request request) {
  // Only origin-form targets: the URL must always name the sidecar.
  std::string_view target = request.target.empty() ? std::string_view("/") : request.target;
  if (target.front() != '/') co_return text_response(400, "invalid request target");
  // An oversized body is refused before any curl handle is made.
  if (request.body.size() > proxy_body_limit) co_return text_response(400, "length limit exceeded");

  using Transfer = HttpClient::Impl::Transfer;
  auto t = std::make_shared<Transfer>();
  t->url = "http://127.0.0.1:" + std::to_string(state->sidecar_port) + std::string(target);
  t->body = std::move(request.body);
  auto executor = co_await asio::this_coro::executor;
  // The channel is on the coroutine's own executor, while the strand only try_sends into it.
  t->done = std::make_shared<DoneChannel>(executor, 1);

  CURL* easy = curl_easy_init();
  if (!easy) co_return text_response(500, "the HTTP client could not make a request");
  t->easy = easy;
  const auto& impl = state->http_client->impl();
  curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpClient::Impl::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpClient::Impl::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &HttpClient::Impl::open_socket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, impl.get());
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &HttpClient::Impl::close_socket);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, impl.get());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // "*" turns off any proxy, including one named in the environment.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http");

  // Method and body. POST goes through curl's own POST so that a 301/302/303 turns into a GET
  // as browsers do; HEAD must use NOBODY (a custom HEAD would wait for a body).
  const std::string& method = request.method;
  bool sends_body = !t->body.empty() || (method != "GET" && method != "HEAD");
  if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method != "GET" && method != "POST") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (sends_body && method != "HEAD") {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
    if (method == "GET") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
  }

  // Headers: ours first, then the browser's (an empty value needs curl's "Name;" form).
  auto append = [&t](std::string line) {
    t->header_list = curl_slist_append(t->header_list, line.c_str());
  };
  // ssr_version is read atomically at the moment the request is forwarded.
  append("x-zoruze-ssr-version: " + std::to_string(state->ssr_version.load(std::memory_order_seq_cst)));
  bool has_content_type = false;
  // Host is dropped because curl derives it from the URL. Content-Length is dropped because it
  // comes from POSTFIELDSIZE_LARGE.
  for (const auto& [name, value] : grouped_end_to_end(request.headers, {"host", "content-length", "expect"})) {
    if (iequals(name, "content-type")) has_content_type = true;
    // For example, "X-Empty" with value "" is passed as "X-Empty;", which curl sends as an empty
    // header rather than removing it.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  // A bare "Name:" removes the header curl would add itself: Expect for bodies it sends, and
  // Content-Type on bodies when the browser sent none.
  append("Expect:");
  if (!has_content_type) append("Content-Type:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->header_list);

  impl->start(t);
  // The error code is not used; the outcome of the transfer is in t->result.
  auto [ec] = co_await t->done->async_receive(asio::as_tuple(asio::use_awaitable));
  (void)ec;

  bool redirect_pending = t->status >= 300 && t->status < 400 && find_header(t->headers, "location");
  // A failure still relays the response when a full final header block with a status arrived that
  // is not a redirect curl was about to follow. For example, a 200 whose body failed keeps its
  // status with an empty body, while a failing 302 with Location becomes 502.
  if (t->result != CURLE_OK && !(t->headers_done && t->status != 0 && !redirect_pending)) {
    std::string why = t->error[0] ? std::string(t->error) : curl_easy_strerror(t->result);
    co_return text_response(502, "SSRサイドカーへの接続に失敗: " + why + " (" + t->url + ")");
  }
  // Status 0 comes from a status line whose code could not be parsed.
  if (t->status < 100 || t->status > 999) {
    co_return text_response(500, "invalid status code " + std::to_string(t->status));
  }
  Response response;
  response.status = t->status;
  // Transfer-Encoding and the other hop-by-hop headers go through is_hop_by_hop; Content-Length is
  // dropped by name.
  response.headers = grouped_end_to_end(t->headers, {"content-length"});
  if (t->result == CURLE_OK) response.body = std::move(t->response_body);
  co_return response;
}

}  // namespace zoruze::dev
