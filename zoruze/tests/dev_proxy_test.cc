// The proxy to the sidecar over real sockets: an in-process server forwarding to the fake
// sidecar of tests/fixtures, which echoes what it received as JSON.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dev/routes.h"
#include "dev_test_support.h"

namespace zoruze::dev {
namespace {

using namespace testing;
using json = nlohmann::json;

// The fixture shares one temporary app directory and one fake sidecar across the whole suite, and
// gives each test a fresh in-process server pointed at that sidecar, so state such as the SSR
// version counter starts over in every test.
class DevProxy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app = new TempDir;
    // p.png holds seven bytes, which the HTTP/2 test later checks as a content-length of 7.
    app->write("p.png", "PNGDATA");
    app->write("index.html", "<html>");
    sidecar = new FakeSidecar(app->path());
  }
  static void TearDownTestSuite() {
    delete sidecar;
    delete app;
  }
  void SetUp() override {
    // A port of 0 means the sidecar never reported ready; the ASSERT ends the test before a server
    // is built against it.
    ASSERT_NE(sidecar->port, 0) << "the fake sidecar did not report ready";
    server = std::make_unique<InProcessServer>(app->path(), sidecar->port);
  }

  // The sidecar's echo of a request.
  static json echo_of(const HttpReply& r) {
    // EXPECT rather than ASSERT, so a wrong status is reported with the first 300 raw bytes and
    // parsing still goes on.
    EXPECT_EQ(r.status, 200) << r.raw.substr(0, 300);
    // With a null callback and exceptions off, a body that is not JSON yields a discarded value
    // instead of throwing.
    return json::parse(r.body, nullptr, false);
  }
  static std::vector<std::pair<std::string, std::string>> headers_of(const json& echo) {
    std::vector<std::pair<std::string, std::string>> out;
    // The echo lists each header as a two-element [name, value] array in the order the sidecar
    // received them, duplicates included.
    for (const auto& h : echo["headers"]) out.emplace_back(h[0], h[1]);
    return out;
  }
  static std::vector<std::string> values(const json& echo, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers_of(echo)) {
      // Names are matched with HttpReply::same, as the tests pass lower-case names while requests
      // send names such as Accept and X-One.
      if (HttpReply::same(n, name)) out.push_back(v);
    }
    return out;
  }

  static TempDir* app;
  static FakeSidecar* sidecar;
  std::unique_ptr<InProcessServer> server;
};

TempDir* DevProxy::app = nullptr;
FakeSidecar* DevProxy::sidecar = nullptr;

// Checks the exact order the proxy writes: the rewritten host first, then the version header, then
// the client's headers.
TEST_F(DevProxy, ForwardedHeadersPathAndVersion) {
  HttpReply r = raw_http(server->port,
                         request("GET", "/search?q=1&r=2",
                                 "Accept: text/a\r\nX-One: 1\r\nAccept: text/b\r\n"));
  json echo = echo_of(r);
  EXPECT_EQ(echo["method"], "GET");
  EXPECT_EQ(echo["url"], "/search?q=1&r=2");
  auto headers = headers_of(echo);
  ASSERT_GE(headers.size(), 4u);
  EXPECT_TRUE(HttpReply::same(headers[0].first, "host"));
  // Host is rewritten to the sidecar's own loopback address and port.
  EXPECT_EQ(headers[0].second, "127.0.0.1:" + std::to_string(sidecar->port));
  EXPECT_EQ(headers[1], (std::pair<std::string, std::string>{"x-zoruze-ssr-version", "1"}));
  // Grouped by name in first-appearance order: both accept values before x-one.
  EXPECT_EQ(values(echo, "accept"), (std::vector<std::string>{"text/a", "text/b"}));
  EXPECT_EQ(headers[2].second, "text/a");
  EXPECT_EQ(headers[3].second, "text/b");
  EXPECT_EQ(values(echo, "x-one"), std::vector<std::string>{"1"});
  // The browser's Host never arrives; the connection's hop-by-hop header neither.
  EXPECT_EQ(values(echo, "host").size(), 1u);
  // Connection may be absent or keep-alive, but never the client's own value.
  EXPECT_TRUE(values(echo, "connection").empty() ||
              values(echo, "connection") == std::vector<std::string>{"keep-alive"});
  EXPECT_TRUE(values(echo, "expect").empty());
  EXPECT_TRUE(values(echo, "content-type").empty());
  EXPECT_EQ(r.header("x-echo"), "1");
  // The relayed answer carries a content-length equal to the body it delivered and is not chunked.
  EXPECT_EQ(r.header("content-length"), std::to_string(r.body.size()));
  EXPECT_FALSE(r.header("transfer-encoding").has_value());
}

TEST_F(DevProxy, VersionHeaderFollowsTheCounterAndComesFirst) {
  EXPECT_EQ(values(echo_of(get(server->port, "/a")), "x-zoruze-ssr-version"),
            std::vector<std::string>{"1"});
  // Storing 4 into the shared counter changes what the next forwarded request carries.
  server->state->ssr_version.store(4);
  json echo = echo_of(raw_http(server->port, request("GET", "/a", "x-zoruze-ssr-version: 99\r\n")));
  // The proxy's value 4 comes before the client's own 99, and the client's value is kept.
  EXPECT_EQ(values(echo, "x-zoruze-ssr-version"), (std::vector<std::string>{"4", "99"}));
  EXPECT_EQ(values(echo, "accept"), std::vector<std::string>{"*/*"});
}

TEST_F(DevProxy, HopByHopHeadersAreDropped) {
  json echo = echo_of(raw_http(
      server->port, request("GET", "/a",
                            "Connection: close, X-Private\r\nX-Private: 1\r\nKeep-Alive: 5\r\n"
                            "TE: trailers\r\nUpgrade: h2c\r\nProxy-Connection: x\r\nX-Kept: 2\r\n")));
  // X-Private is dropped only because the Connection header names it; the other four are
  // hop-by-hop by name.
  for (std::string_view name : {"x-private", "keep-alive", "te", "upgrade", "proxy-connection"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(values(echo, name).empty());
  }
  // An ordinary header sent alongside them survives.
  EXPECT_EQ(values(echo, "x-kept"), std::vector<std::string>{"2"});
}

TEST_F(DevProxy, MethodsAndBodies) {
  json post = echo_of(raw_http(server->port,
                               request("POST", "/p.png", "Content-Type: text/plain\r\n", "hello")));
  EXPECT_EQ(post["method"], "POST");
  EXPECT_EQ(post["body"], "hello");
  EXPECT_EQ(values(post, "content-type"), std::vector<std::string>{"text/plain"});
  // The forwarded body gets its own content-length, here 5 for "hello".
  EXPECT_EQ(values(post, "content-length"), std::vector<std::string>{"5"});

  json put = echo_of(raw_http(server->port, request("PUT", "/x", "", "abc")));
  EXPECT_EQ(put["method"], "PUT");
  EXPECT_EQ(put["body"], "abc");
  // A body without Content-Type is forwarded without one being added.
  EXPECT_TRUE(values(put, "content-type").empty());

  json custom = echo_of(raw_http(server->port, request("PURGE", "/cache")));
  EXPECT_EQ(custom["method"], "PURGE");

  // A chunked request body of 3 plus 2 bytes must reach the sidecar as the five bytes "abcde",
  // with Transfer-Encoding removed.
  std::string chunked = "POST /c HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                        "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n";
  json dechunked = echo_of(raw_http(server->port, chunked));
  EXPECT_EQ(dechunked["body"], "abcde");
  EXPECT_TRUE(values(dechunked, "transfer-encoding").empty());

  // HEAD of an existing file and GET of "/" go to the sidecar.
  HttpReply head = raw_http(server->port, request("HEAD", "/p.png"));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("x-echo"), "1");
  // HEAD keeps the sidecar's status and headers but delivers no body.
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(echo_of(get(server->port, "/"))["url"], "/");
}

TEST_F(DevProxy, BodyLimitIsExact) {
  std::string body(proxy_body_limit, 'x');
  // Exactly proxy_body_limit bytes are accepted; the longer timeout allows for sending the large
  // body.
  json ok = echo_of(raw_http(server->port, request("POST", "/upload", "", body), 30s));
  EXPECT_EQ(ok["bodyLength"], proxy_body_limit);
  body.push_back('x');
  // One byte over the limit is refused with 400 and a fixed message.
  HttpReply over = raw_http(server->port, request("POST", "/upload", "", body), 30s);
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(over.body, "length limit exceeded");
}

TEST_F(DevProxy, AnswersRelayed) {
  HttpReply cookies = get(server->port, "/two-cookies");
  // Two Set-Cookie headers stay separate values in their original order.
  EXPECT_EQ(cookies.all("set-cookie"), (std::vector<std::string>{"a=1", "b=2"}));

  HttpReply chunked = get(server->port, "/chunked");
  EXPECT_EQ(chunked.status, 200);
  EXPECT_EQ(chunked.body, "one,two,three");
  // The sidecar's chunked answer is relayed with a length: "one,two,three" is 13 bytes.
  EXPECT_EQ(chunked.header("content-length"), "13");
  EXPECT_FALSE(chunked.header("transfer-encoding").has_value());

  // A 204 keeps no length, and the connection stays usable after it.
  HttpReply empty = raw_http(server->port,
                             "GET /no-content HTTP/1.1\r\nHost: localhost\r\n\r\n" +
                                 request("GET", "/after"));
  EXPECT_EQ(empty.status, 204);
  EXPECT_EQ(empty.header("x-empty"), "1");
  EXPECT_FALSE(empty.header("content-length").has_value());
  EXPECT_NE(empty.raw.find("\"url\":\"/after\""), std::string::npos) << empty.raw;

  HttpReply redirected = get(server->port, "/redirect");
  EXPECT_EQ(redirected.status, 200);
  // The reply to /redirect is the echo of /landed with status 200.
  EXPECT_EQ(json::parse(redirected.body)["url"], "/landed");

  HttpReply loop = get(server->port, "/loop/0");
  EXPECT_EQ(loop.status, 502);
  // A /loop target ends in 502 with the same message prefix the dead-sidecar test expects.
  EXPECT_TRUE(loop.body.starts_with("SSRサイドカーへの接続に失敗: ")) << loop.body;

  HttpReply broken = get(server->port, "/broken");
  EXPECT_EQ(broken.status, 203);
  EXPECT_EQ(broken.header("x-broken"), "yes");
  EXPECT_EQ(broken.body, "");
  // A /broken answer keeps its status 203 and its header, but is relayed as an empty body of
  // length 0.
  EXPECT_EQ(broken.header("content-length"), "0");
}

TEST_F(DevProxy, OnlyOriginFormTargetsAreForwarded) {
  // Targets not starting with "/" are refused with 400, whether they use "@host" or absolute form.
  EXPECT_EQ(raw_http(server->port, request("GET", "@127.0.0.2:9/x")).status, 400);
  EXPECT_EQ(raw_http(server->port, request("GET", "http://127.0.0.2:9/x")).status, 400);
  // A path that merely contains "@" after the leading "/" is forwarded unchanged.
  EXPECT_EQ(echo_of(raw_http(server->port, request("GET", "/@127.0.0.2:9/x")))["url"],
            "/@127.0.0.2:9/x");
}

TEST_F(DevProxy, ConnectionClosedWhileIdleIsRetried) {
  // The sidecar closes idle keep-alive connections after 100 ms.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(get(server->port, "/idle").status, 200);
    // Sleeping 250 ms, longer than the sidecar's 100 ms idle timeout, leaves the proxy's reused
    // connection closed before each later request, which must still succeed.
    std::this_thread::sleep_for(250ms);
  }
}

TEST_F(DevProxy, Http2WithPriorKnowledge) {
  // The -w format appends a newline, the status and the HTTP version, so "\n200 2" means status
  // 200 over HTTP/2.
  std::string base = "curl -s --max-time 10 --http2-prior-knowledge -o - -w '\\n%{http_code} %{http_version}' http://127.0.0.1:" +
                     std::to_string(server->port);
  std::string page = run_capture(base + "/about?x=1");
  ASSERT_NE(page.find("\n200 2"), std::string::npos) << page;
  // The body is everything before the last newline that -w added.
  json echo = json::parse(page.substr(0, page.rfind('\n')));
  EXPECT_EQ(echo["url"], "/about?x=1");
  EXPECT_EQ(values(echo, "x-zoruze-ssr-version"), std::vector<std::string>{"1"});

  EXPECT_NE(run_capture(base + "/__zoruze/hmr").find("\n405 2"), std::string::npos);
  // A 204 over HTTP/2 has no body at all, so only the -w suffix is printed.
  EXPECT_EQ(run_capture(base + "/no-content"), "\n204 2");
  std::string file = run_capture(base + "/p.png");
  // p.png comes back with its file contents rather than as a sidecar echo.
  EXPECT_EQ(file, "PNGDATA\n200 2");
  std::string post = run_capture(base + "/form --data-binary hello");
  EXPECT_EQ(json::parse(post.substr(0, post.rfind('\n')))["body"], "hello");
  // "/@fs" followed by an absolute path serves that file, here with the PNG type and its
  // seven-byte length.
  std::string head = run_capture("curl -s --max-time 10 --http2-prior-knowledge -I http://127.0.0.1:" +
                                 std::to_string(server->port) + "/@fs" +
                                 (app->path() / "p.png").string());
  EXPECT_NE(head.find("content-type: image/png"), std::string::npos) << head;
  EXPECT_NE(head.find("content-length: 7"), std::string::npos) << head;
  // A Host header that is not the server's own gets 403.
  std::string foreign = run_capture(base + "/p.png -H 'Host: evil.example'");
  EXPECT_NE(foreign.find("\n403 2"), std::string::npos) << foreign;
}

TEST_F(DevProxy, Http2ManyStreamsOnOneConnection) {
  std::string urls;
  for (int i = 0; i < 20; ++i) urls += " http://127.0.0.1:" + std::to_string(server->port) + "/s" + std::to_string(i);
  std::string out = run_capture("curl -s --no-progress-meter --max-time 20 --http2-prior-knowledge --parallel --parallel-max 20 -o /dev/null -w '%{http_code}\\n'" + urls);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 20);
  // Each of the 20 lines must consist only of the characters of "200" and the newline.
  EXPECT_EQ(out.find_first_not_of("200\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace zoruze::dev

// Runs last in its own suite: the sidecar is killed by it.
namespace zoruze::dev {
namespace {
// Uses its own sidecar and server, because /exit ends the sidecar process.
TEST(DevProxyDeadSidecar, Answers502AndKeepsServing) {
  testing::TempDir app;
  app.write("p.png", "PNGDATA");
  testing::FakeSidecar sidecar(app.path());
  ASSERT_NE(sidecar.port, 0);
  testing::InProcessServer server(app.path(), sidecar.port);
  EXPECT_EQ(testing::get(server.port, "/a").status, 200);
  EXPECT_EQ(testing::get(server.port, "/exit").status, 502);
  // The sidecar must really have exited within five seconds before its absence is tested.
  ASSERT_TRUE(sidecar.child.wait_exit(std::chrono::seconds(5)).has_value());
  testing::HttpReply r = testing::get(server.port, "/a");
  EXPECT_EQ(r.status, 502);
  EXPECT_TRUE(r.body.starts_with("SSRサイドカーへの接続に失敗: ")) << r.body;
  // Static files are still served while every proxied request gets 502.
  EXPECT_EQ(testing::get(server.port, "/p.png").status, 200);
}
}  // namespace
}  // namespace zoruze::dev

namespace zoruze::dev {
namespace {

using namespace testing;

// Bodies sent by a real client: curl asks for "100 Continue" before a large body, and over
// HTTP/2 the limit applies to the DATA frames.
TEST(DevProxyClients, LargeBodiesFromCurl) {
  TempDir app;
  FakeSidecar sidecar(app.path());
  ASSERT_NE(sidecar.port, 0);
  InProcessServer server(app.path(), sidecar.port);
  // One file of exactly the limit and one a byte longer; the log's 16777216 is the length the
  // exact file must report.
  app.write("exact.bin", std::string(proxy_body_limit, 'x'));
  app.write("over.bin", std::string(proxy_body_limit + 1, 'x'));
  const std::string url = " http://127.0.0.1:" + std::to_string(server.port) + "/upload";
  for (std::string_view proto : {"--http1.1", "--http2-prior-knowledge"}) {
    SCOPED_TRACE(proto);
    // The command appends the file name after "@" plus the directory, then the URL, so curl posts
    // that file's contents.
    std::string base = "curl -s --max-time 20 -o - -w '\\n%{http_code}' " +
                       std::string(proto) + " --data-binary @" + app.path().string();
    std::string ok = run_capture(base + "/exact.bin" + url);
    ASSERT_TRUE(ok.ends_with("\n200")) << ok.substr(0, 200);
    EXPECT_NE(ok.find("\"bodyLength\":16777216"), std::string::npos) << ok.substr(0, 200);
    std::string over = run_capture(base + "/over.bin" + url);
    // Over both protocols the refusal is exactly the limit message with status 400.
    EXPECT_EQ(over, "length limit exceeded\n400");
  }

  // The interim answer comes before the body is sent, and the request then proceeds.
  int fd = connect_loopback(server.port);
  ASSERT_GE(fd, 0);
  std::string head = "POST /wait HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                     "Content-Length: 5\r\nExpect: 100-continue\r\n\r\n";
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  char buf[256];
  pollfd p{fd, POLLIN, 0};
  // Waits up to five seconds for the server to answer before any body byte is sent.
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  ssize_t n = ::read(fd, buf, sizeof buf);
  ASSERT_GT(n, 0);
  // The first read must be only the interim 100 Continue response.
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "HTTP/1.1 100 Continue\r\n\r\n");
  ::send(fd, "hello", 5, MSG_NOSIGNAL);
  std::string rest;
  read_until_eof(fd, rest, 10s);
  ::close(fd);
  HttpReply r = parse_reply(rest);
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("\"body\":\"hello\""), std::string::npos) << r.body;
  // The Expect header itself is not forwarded to the sidecar.
  EXPECT_EQ(r.body.find("100-continue"), std::string::npos) << r.body;
}

}  // namespace
}  // namespace zoruze::dev
