// The router, the file answers and the safety rules over real sockets, against an in-process
// server whose sidecar port has nothing listening: a request that is forwarded instead of being
// served from a file shows as 502.
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "css.h"
#include "dev/hmr_receiver.h"
#include "dev_test_support.h"
#include "text.h"

namespace zoruze::dev {
namespace {

using namespace testing;

// A port with nothing listening: bound, then closed.
std::uint16_t dead_port() {
  // Binding to port 0 lets the kernel pick a free port; after the close nothing listens there, so
  // every forwarded request fails and shows as 502.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

class DevFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    app.write("p.png", "PNGDATA");
    // Upper-case copies check that extension matching is case-sensitive.
    app.write("P.PNG", "PNGDATA");
    app.write("x.map", "{\"version\":3}");
    app.write("x.json", "{ \"a\" : 1 }");
    app.write(".png", "dot");
    app.write("README", "readme");
    app.write("name.", "trailing");
    app.write("page.htm", "<p>");
    app.write("index.html", "<html>");
    app.write("Style.CSS", "p{}");
    app.write("App.TSX", "let a = 1");
    app.write("a.cjs", "module.exports = 1");
    app.write("a.mts", "export {}");
    app.write("style.css", "p { color: red }");
    // These bytes are not valid UTF-8, which the CSS route refuses and a plain file route serves
    // unchanged.
    app.write("bad.css", "p{}\xff\xfe");
    app.write("bad.bin", "p{}\xff\xfe");
    app.write("env.txt", "public");
    app.write(".env", "SECRET=1");
    app.write(".ENV", "SECRET=1");
    app.write("my file.txt", "blank");
    app.write("dir/inner.txt", "inner");
    outside.write("secret.txt", "outside secret");
    // link-out.txt resolves outside the root and link-in.txt inside it; the /@fs and fallback
    // cases tell them apart.
    std::filesystem::create_symlink(outside.path() / "secret.txt", app.path() / "link-out.txt");
    std::filesystem::create_symlink(app.path() / "env.txt", app.path() / "link-in.txt");
    ::mkfifo((app.path() / "pipe.txt").c_str(), 0600);
    // The server starts only after every file exists.
    server = std::make_unique<InProcessServer>(app.path(), dead_port());
  }

  TempDir app;
  TempDir outside;
  // Declared after the temporary directories, the server is destroyed first, before its files are
  // removed.
  std::unique_ptr<InProcessServer> server;
};

TEST_F(DevFiles, PlainFilesCarryTheirContentType) {
  struct Case {
    std::string_view target;
    std::string_view type;
    std::string_view body;
  };
  for (const Case& c : {
           // Only exact lower-case extensions from the server's table get a specific type. A bare
           // ".png", a name ending in a dot, ".htm", and upper-case names fall back to
           // octet-stream.
           Case{"/p.png", "image/png", "PNGDATA"},
           Case{"/P.PNG", "application/octet-stream", "PNGDATA"},
           Case{"/x.map", "application/json", "{\"version\":3}"},
           Case{"/x.json", "application/json", "{ \"a\" : 1 }"},
           Case{"/.png", "application/octet-stream", "dot"},
           Case{"/README", "application/octet-stream", "readme"},
           Case{"/name.", "application/octet-stream", "trailing"},
           Case{"/page.htm", "application/octet-stream", "<p>"},
           Case{"/index.html", "text/html; charset=utf-8", "<html>"},
           Case{"/Style.CSS", "application/octet-stream", "p{}"},
           Case{"/App.TSX", "application/octet-stream", "let a = 1"},
           Case{"/a.cjs", "application/octet-stream", "module.exports = 1"},
           Case{"/a.mts", "application/octet-stream", "export {}"},
           Case{"/bad.bin", "application/octet-stream", "p{}\xff\xfe"},
           Case{"//p.png", "image/png", "PNGDATA"},
       }) {
    SCOPED_TRACE(c.target);
    HttpReply r = get(server->port, c.target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), std::string(c.type));
    EXPECT_EQ(r.body, c.body);
    // Content-Length must match the body exactly, and plain files carry no Cache-Control.
    EXPECT_EQ(r.header("content-length"), std::to_string(c.body.size()));
    EXPECT_FALSE(r.header("cache-control").has_value());
  }
}

// Every request reads the file again: each edit shows at once (same length included), bytes
// that stop being UTF-8 give 404 and valid ones a shim again; two files with the same bytes get
// shims with their own ids.
TEST_F(DevFiles, CssModuleFollowsEachEdit) {
  auto shim_of = [&](const std::string& name, const std::string& css) {
    // The expected body is built from the file's path text and its CSS, which is also how two
    // files with equal CSS get different ids.
    return css::css_shim(text::lossy_path_text(app.path() / name), css);
  };
  // The first two texts are both 16 bytes, so a change that kept only the length would not show.
  // The invalid text in the middle must give 404, and the valid text after it must give a shim
  // again.
  for (const std::string css : {"a { color: red }", "b { color: tan }", "p{}\xff\xfe", "b { color: tan }",
                                "\xe3\x81\x82 { x: 1 }"}) {
    SCOPED_TRACE(css);
    app.write("edit.css", css);
    HttpReply r = get(server->port, "/edit.css");
    if (text::is_valid_utf8(css)) {
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.body, shim_of("edit.css", css));
    } else {
      EXPECT_EQ(r.status, 404);
    }
  }
  app.write("twin.css", "b { color: tan }");
  app.write("edit.css", "b { color: tan }");
  EXPECT_EQ(get(server->port, "/edit.css").body, shim_of("edit.css", "b { color: tan }"));
  EXPECT_EQ(get(server->port, "/twin.css").body, shim_of("twin.css", "b { color: tan }"));
  // The same CSS under two paths gives two different shims.
  EXPECT_NE(shim_of("edit.css", "x"), shim_of("twin.css", "x"));
}

TEST_F(DevFiles, CssModuleAndItsFailures) {
  HttpReply r = get(server->port, "/style.css");
  EXPECT_EQ(r.status, 200);
  // A CSS file is answered as a JavaScript module with no-cache, unlike a plain file.
  EXPECT_EQ(r.header("content-type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(r.header("cache-control"), "no-cache");
  EXPECT_EQ(r.body, css::css_shim(text::lossy_path_text(app.path() / "style.css"), "p { color: red }"));

  // The same file through /@fs gets the id of the path that route built.
  HttpReply via_fs = get(server->port, "/@fs" + (app.path() / "style.css").string());
  EXPECT_EQ(via_fs.body, r.body);

  for (std::string_view target : {"/bad.css"}) {
    HttpReply bad = get(server->port, target);
    EXPECT_EQ(bad.status, 404);
    EXPECT_EQ(bad.body, "not found");
    EXPECT_EQ(bad.header("content-type"), "text/plain; charset=utf-8");
  }
  // A missing file through /@fs is 404 whether it would be compiled or served as is.
  for (std::string name : {"missing.css", "missing.png"}) {
    SCOPED_TRACE(name);
    HttpReply missing = get(server->port, "/@fs" + (app.path() / name).string());
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "not found");
  }
}

TEST_F(DevFiles, SourcesAreCompiledForTheirMode) {
  app.write("src/a.ts", "export const a: number = 1;\n");
  const std::string ssr = "/__zoruze/ssr-module?path=" + (app.path() / "src/a.ts").string();
  // The plain path, the /@fs path and the ssr-module query with or without a v parameter all give
  // compiled output with the types removed.
  for (std::string target : {std::string("/src/a.ts"), "/@fs" + (app.path() / "src/a.ts").string(),
                             ssr + "&v=3", ssr + "&v=4", ssr}) {
    SCOPED_TRACE(target);
    HttpReply r = get(server->port, target);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.header("content-type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(r.header("cache-control"), "no-cache");
    EXPECT_NE(r.body.find("export const a"), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find(": number"), std::string::npos) << r.body;
  }
}

TEST_F(DevFiles, FailedCompileWritesTheLineSendsHmrAndAnswers500) {
  // Subscribing before the request makes sure the error message sent during it is not missed.
  HmrReceiver rx = server->state->hmr_tx.subscribe();
  ::testing::internal::CaptureStderr();
  HttpReply r = get(server->port, "/@fs" + (app.path() / "missing.tsx").string());
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_FALSE(r.header("cache-control").has_value());
  ASSERT_FALSE(r.body.empty());
  // The stderr line and the 500 body carry the same text.
  EXPECT_EQ(err, "[zoruze] 変換エラー: " + r.body + "\n");
  auto got = rx.try_receive();
  ASSERT_TRUE(got.has_value());
  ASSERT_TRUE(std::holds_alternative<std::string>(*got));
  EXPECT_EQ(std::get<std::string>(*got), hmr_error_text(r.body));
}

// A module answered for the browser has the modules below it compiled before they are asked
// for; nothing is reported for them, and only what the server would answer is read.
TEST_F(DevFiles, ImportsAreCompiledBeforeTheirRequest) {
  app.write("src/main.ts",
            "import { b } from './b';\nimport { c } from './broken';\nimport './.env.local.ts';\n"
            "import './style.css';\nexport const main = [b, c];\n");
  app.write("src/b.ts", "import { d } from '../lib/d';\nexport const b: string = d;\n");
  app.write("lib/d.ts", "export const d: string = 'd';\n");
  app.write("src/broken.ts", "export const c = ;\n");
  app.write("src/.env.local.ts", "export const secret = 1;\n");
  app.write("src/style.css", "p { color: red }");
  const DevState& state = *server->state;
  auto cached = [&](const char* rel) {
    fs::path path = app.path() / rel;
    auto source = state.core.read_source(path);
    // A module counts as cached only for the hash of its current content in client mode, so a
    // stale entry would not count.
    return source.ok() && state.core.cached(path, Mode::Client, source->hash) != nullptr;
  };
  HmrReceiver rx = server->state->hmr_tx.subscribe();
  ::testing::internal::CaptureStderr();
  HttpReply main = get(server->port, "/src/main.ts");
  ASSERT_EQ(main.status, 200) << main.body;
  bool settled = false;
  // Waits up to 500 × 10 ms = 5 s, reading the precompile set under its mutex. d.ts is the deepest
  // import, so its entry together with an empty set means the whole walk has ended.
  for (int i = 0; i < 500 && !settled; ++i) {
    std::this_thread::sleep_for(10ms);
    std::lock_guard lock(server->state->precompiling_mutex);
    settled = cached("lib/d.ts") && server->state->precompiling.empty();
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(settled);
  EXPECT_TRUE(cached("src/b.ts"));
  // The ".env"-style name is one the server refuses, so its source is never compiled ahead.
  EXPECT_FALSE(cached("src/.env.local.ts"));
  EXPECT_EQ(err, "");
  // A failed precompile of broken.ts writes nothing on stderr and sends nothing on the HMR
  // channel.
  EXPECT_FALSE(rx.try_receive().has_value());

  // The import that failed is reported when it is asked for.
  ::testing::internal::CaptureStderr();
  HttpReply broken = get(server->port, "/src/broken.ts");
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(err, "[zoruze] 変換エラー: " + broken.body + "\n");
  EXPECT_TRUE(rx.try_receive().has_value());
  // What was compiled ahead is what a request gets.
  HttpReply b = get(server->port, "/src/b.ts");
  EXPECT_EQ(b.status, 200);
  // The precompiled output of b.ts has its extensionless "../lib/d" import rewritten to the served
  // path "/lib/d.ts".
  EXPECT_NE(b.body.find("\"/lib/d.ts\""), std::string::npos) << b.body;
}

TEST_F(DevFiles, RouterMethodsAndPaths) {
  HttpReply post = raw_http(server->port, request("POST", "/__zoruze/ssr-module?path=/a.ts"));
  EXPECT_EQ(post.status, 405);
  // Refused methods on the fixed routes answer 405 and name GET and HEAD as allowed.
  EXPECT_EQ(post.header("allow"), "GET,HEAD");
  HttpReply put = raw_http(server->port, request("PUT", "/@fs" + (app.path() / "p.png").string()));
  EXPECT_EQ(put.status, 405);
  EXPECT_EQ(put.header("allow"), "GET,HEAD");
  HttpReply hmr_post = raw_http(server->port, request("POST", "/__zoruze/hmr"));
  EXPECT_EQ(hmr_post.status, 405);

  HttpReply head = raw_http(server->port, request("HEAD", "/@fs" + (app.path() / "p.png").string()));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-type"), "image/png");
  // HEAD through /@fs gives the headers of the file, 7 bytes for "PNGDATA", with an empty body.
  EXPECT_EQ(head.header("content-length"), "7");
  EXPECT_EQ(head.body, "");

  // A trailing slash matches no fixed route: the fallback forwards it.
  EXPECT_EQ(get(server->port, "/__zoruze/hmr/").status, 502);
  EXPECT_EQ(get(server->port, "/__zoruze/ssr-module/").status, 502);
  // A HEAD of a file and a GET of "/" or a directory are forwarded, not served.
  EXPECT_EQ(raw_http(server->port, request("HEAD", "/p.png")).status, 502);
  EXPECT_EQ(get(server->port, "/").status, 502);
  EXPECT_EQ(get(server->port, "/dir").status, 502);
  EXPECT_EQ(get(server->port, "/dir/inner.txt").status, 200);
}

TEST_F(DevFiles, FallbackRefusesWhatItMustNotServe) {
  struct Case {
    std::string_view target;
    int status;
  };
  for (const Case& c : {
           // The fallback serves only a plain regular file under the root. It forwards (502) a
           // .env in any case, "..", percent-encoded or backslash traversal, any percent escape,
           // and a FIFO. The same "my%20file.txt" is served through /@fs.
           Case{"/env.txt", 200},
           Case{"/.env", 502},
           Case{"/.ENV", 502},
           Case{"/p.png", 200},
           Case{"/dir/../p.png", 502},
           Case{"/../p.png", 502},
           Case{"/%2e%2e/p.png", 502},
           Case{"/dir/..%2fp.png", 502},
           Case{"/dir\\..\\p.png", 502},
           Case{"/my%20file.txt", 502},
           Case{"/pipe.txt", 502},
           Case{"/link-in.txt", 200},
       }) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(get(server->port, c.target).status, c.status);
  }
}

TEST_F(DevFiles, FsRouteServesOnlyFilesUnderTheRoot) {
  const std::string root = app.path().string();
  struct Case {
    std::string target;
    int status;
  };
  for (const Case& c : {
           // /@fs decodes percent escapes and allows ".." that stays under the root. It answers
           // 403 for anything resolving outside the root, for a non-regular file, for a .env and
           // for an encoded NUL. An escape that decodes to invalid UTF-8 answers 400.
           Case{"/@fs" + root + "/env.txt", 200},
           Case{"/@fs" + root + "/my%20file.txt", 200},
           Case{"/@fs" + root + "/dir/../env.txt", 200},
           Case{"/@fs" + root + "/link-in.txt", 200},
           Case{"/@fs" + root + "/link-out.txt", 403},
           Case{"/@fs" + outside.path().string() + "/secret.txt", 403},
           Case{"/@fs" + root + "/../" + outside.path().filename().string() + "/secret.txt", 403},
           Case{"/@fs/etc/passwd", 403},
           Case{"/@fs/dev/zero", 403},
           Case{"/@fs" + root + "/pipe.txt", 403},
           Case{"/@fs" + root + "/.env", 403},
           Case{"/@fs" + root + "/.ENV", 403},
           Case{"/@fs" + root + "/env.txt%00.png", 403},
           Case{"/@fs" + root + "/%ff.txt", 400},
       }) {
    SCOPED_TRACE(c.target);
    HttpReply r = get(server->port, c.target);
    EXPECT_EQ(r.status, c.status) << r.body;
    if (c.status == 200) {
      EXPECT_EQ(r.header("content-type"), "application/octet-stream");
    }
    if (c.status == 403) {
      EXPECT_EQ(r.body, "forbidden");
    }
  }
}

TEST_F(DevFiles, SsrModuleQueryAndSafety) {
  const std::string root = app.path().string();
  HttpReply no_path = get(server->port, "/__zoruze/ssr-module?v=3");
  EXPECT_EQ(no_path.status, 400);
  EXPECT_NE(no_path.body.find("path"), std::string::npos);
  // A repeated path parameter and a missing query are refused alike with 400.
  EXPECT_EQ(get(server->port, "/__zoruze/ssr-module?path=/a.ts&path=/b.ts").status, 400);
  EXPECT_EQ(get(server->port, "/__zoruze/ssr-module").status, 400);

  // A source under the root reaches the compiler (here a read error: 500 with its text);
  // other extensions and paths outside the root are refused.
  HmrReceiver rx = server->state->hmr_tx.subscribe();
  ::testing::internal::CaptureStderr();
  // The extra x parameter is ignored; only path decides which file is compiled.
  HttpReply src = get(server->port, "/__zoruze/ssr-module?path=" + root + "/missing.tsx&x=1");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(src.status, 500);
  EXPECT_TRUE(rx.try_receive().has_value());
  // A non-source extension, a path outside the root, a .env name and an encoded NUL are each
  // answered 403 without reaching the compiler.
  for (std::string target : {"/__zoruze/ssr-module?path=" + root + "/env.txt",
                             std::string("/__zoruze/ssr-module?path=/etc/passwd.ts"),
                             "/__zoruze/ssr-module?path=" + outside.path().string() + "/x.ts",
                             "/__zoruze/ssr-module?path=" + root + "/.env.ts",
                             "/__zoruze/ssr-module?path=" + root + "/a%00.ts"}) {
    SCOPED_TRACE(target);
    HttpReply r = get(server->port, target);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, "forbidden");
  }
  // A refusal sends nothing on the HMR channel.
  EXPECT_FALSE(rx.try_receive().has_value());
}

TEST_F(DevFiles, HostHeaderIsChecked) {
  struct Case {
    std::string_view host;
    int status;
  };
  for (const Case& c : {
           // Host must be localhost, a name under .localhost, or a loopback address, with an
           // optional numeric port. Other names answer 403, and a port that is not a number
           // answers 400.
           Case{"localhost:3000", 200},
           Case{"app.localhost", 200},
           Case{"127.0.0.1:3000", 200},
           Case{"[::1]:3000", 200},
           Case{"evil.example", 403},
           Case{"localhost.evil.example:3000", 403},
           Case{"localhost:x", 400},
       }) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(raw_http(server->port, request("GET", "/p.png", "", "", c.host)).status, c.status);
  }
  HttpReply two = raw_http(server->port, request("GET", "/p.png", "Host: localhost\r\n"));
  // An added Host header line makes the request fail with 400.
  EXPECT_EQ(two.status, 400);
}

TEST_F(DevFiles, HeadLimitAndFraming) {
  std::string big(60 * 1024, 'a');
  // A 60 KiB header line passes and a 70 KiB one answers 431, so the limit on the request head
  // lies between the two.
  EXPECT_EQ(raw_http(server->port, request("GET", "/p.png", "X-Big: " + big + "\r\n")).status, 200);
  std::string huge(70 * 1024, 'a');
  EXPECT_EQ(raw_http(server->port, request("GET", "/p.png", "X-Big: " + huge + "\r\n")).status, 431);

  // Chunked alone is fine (forwarded: 502 here); with a Content-Length, or with a coding that
  // does not end in chunked, the length is ambiguous.
  const std::string chunked_body = "3\r\nabc\r\n0\r\n\r\n";
  std::string chunked = "POST /page HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                        "Transfer-Encoding: chunked\r\n\r\n" + chunked_body;
  // The plain chunked request is accepted and forwarded, and fails only at the dead sidecar port.
  EXPECT_EQ(raw_http(server->port, chunked).status, 502);
  std::string both = "POST /page HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                     "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked_body;
  EXPECT_EQ(raw_http(server->port, both).status, 400);
  std::string te_first = "POST /page HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                         "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n" + chunked_body;
  EXPECT_EQ(raw_http(server->port, te_first).status, 400);
  std::string gzip = "POST /page HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                     "Transfer-Encoding: gzip\r\n\r\nabc";
  EXPECT_EQ(raw_http(server->port, gzip).status, 400);
  std::string bad_chunk = "POST /page HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                          "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n";
  HttpReply bad = raw_http(server->port, bad_chunk);
  EXPECT_EQ(bad.status, 400);
  EXPECT_FALSE(bad.body.empty());
  std::string two_lengths = "POST /page HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                            "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd";
  // Two Content-Length headers with different values make the length ambiguous.
  EXPECT_EQ(raw_http(server->port, two_lengths).status, 400);
}

TEST_F(DevFiles, ShortHttp10RequestIsNotMistakenForHttp2) {
  // 23 bytes, fewer than the HTTP/2 preface; the server must answer without waiting for more.
  HttpReply r = raw_http(server->port, "GET /p.png HTTP/1.0\r\n\r\n", 5s);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "PNGDATA");
}

TEST_F(DevFiles, KeepAliveServesSeveralRequestsOnOneConnection) {
  // Only the second request asks for close, so both answers must come on the same connection
  // before it ends.
  std::string two = "GET /p.png HTTP/1.1\r\nHost: localhost\r\n\r\n"
                    "GET /env.txt HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  HttpReply r = raw_http(server->port, two);
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.raw.find("PNGDATA"), std::string::npos);
  EXPECT_NE(r.raw.find("public"), std::string::npos);
}

}  // namespace
}  // namespace zoruze::dev

namespace zoruze::dev {
namespace {

using namespace testing;

// The HMR route through the HTTP/1.1 connection: refusals are ordinary answers on a connection
// that keeps serving; an accepted upgrade hands the socket to the HMR endpoint, which then
// delivers what the channel carries.
class DevHmrRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    app.write("p.png", "PNGDATA");
    server = std::make_unique<InProcessServer>(app.path(), dead_port());
  }
  // `connection` "Upgrade, close" makes a refused upgrade end its connection, so the reply is
  // read to its end at once.
  static std::string upgrade(std::string_view method, std::string_view extra,
                             std::string_view connection = "Upgrade, close") {
    // The key is a fixed value, so the expected accept value in the 101 reply is known in advance.
    return std::string(method) +
           " /__zoruze/hmr HTTP/1.1\r\nHost: localhost:3000\r\nConnection: " +
           std::string(connection) + "\r\n"
           "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
           std::string(extra) + "\r\n";
  }
  TempDir app;
  std::unique_ptr<InProcessServer> server;
};

TEST_F(DevHmrRoute, RefusalsAreAnswers) {
  struct Case {
    std::string bytes;
    int status;
  };
  for (const Case& c : {
           // The HEAD and Origin cases are refused with ordinary answers. A GET without the
           // upgrade headers is 400, and the last case swaps the 14 bytes of "localhost:3000" for
           // a foreign host.
           Case{upgrade("HEAD", ""), 405},
           Case{upgrade("GET", "Origin: http://evil.example\r\n"), 403},
           Case{upgrade("GET", "Origin: null\r\n"), 403},
           Case{request("GET", "/__zoruze/hmr"), 400},
           Case{upgrade("GET", "").replace(upgrade("GET", "").find("localhost:3000"), 14, "evil.example"), 403},
       }) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(raw_http(server->port, c.bytes, 5s).status, c.status);
  }
}

TEST_F(DevHmrRoute, AcceptedUpgradeCarriesChannelTexts) {
  int fd = connect_loopback(server->port);
  ASSERT_GE(fd, 0);
  // Without "close" in Connection, the socket stays open after the 101 and can receive frames.
  std::string req = upgrade("GET", "Origin: http://localhost:3000\r\n", "Upgrade");
  ASSERT_EQ(::send(fd, req.data(), req.size(), MSG_NOSIGNAL), static_cast<ssize_t>(req.size()));
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (got.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) == 1) {
      char buf[1024];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
  }
  ASSERT_TRUE(got.starts_with("HTTP/1.1 101")) << got;
  EXPECT_NE(got.find("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="), std::string::npos) << got;
  // Only bytes after the handshake head are kept, so `got` then starts at the first frame.
  got.erase(0, got.find("\r\n\r\n") + 4);
  // The socket subscribes after the handshake: send until it is counted as a receiver.
  for (int i = 0; i < 200 && server->state->hmr_tx.send(hmr_reload_text()) == 0; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  std::string text = hmr_reload_text();
  // This reuses the deadline of the handshake read, so both reads together get 5 s.
  while (got.size() < 2 + text.size() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) == 1) {
      char buf[1024];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  ASSERT_GE(got.size(), 2 + text.size());
  EXPECT_EQ(static_cast<unsigned char>(got[0]), 0x81);  // final text frame
  // A server frame is unmasked, and a payload under 126 bytes has its length directly in the
  // second byte.
  EXPECT_EQ(static_cast<unsigned char>(got[1]), text.size());
  EXPECT_EQ(got.substr(2, text.size()), text);
}

}  // namespace
}  // namespace zoruze::dev

namespace zoruze::dev {
namespace {

using namespace testing;

// With every descriptor taken, accepting fails (EMFILE); the loop must pause and then serve the
// waiting connection once descriptors are free again, not end.
TEST(DevAccept, OutOfDescriptorsPausesAndRecovers) {
  TempDir app;
  app.write("p.png", "PNGDATA");
  // Port 1 is given as the sidecar port; this test sends nothing that gets forwarded.
  InProcessServer server(app.path(), 1);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  // The soft limit is capped at 512 so that filling the table takes few opens.
  low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 512);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> filler;
  for (;;) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    filler.push_back(fd);
  }
  ASSERT_FALSE(filler.empty());
  ::close(filler.back());
  filler.pop_back();
  int client = connect_loopback(server.port);  // takes the last free descriptor
  ASSERT_GE(client, 0);
  std::string req = request("GET", "/p.png");
  ::send(client, req.data(), req.size(), MSG_NOSIGNAL);
  std::this_thread::sleep_for(300ms);  // the server meets EMFILE meanwhile
  for (int fd : filler) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &old);
  std::string raw;
  read_until_eof(client, raw, 10s);
  ::close(client);
  HttpReply r = parse_reply(raw);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "PNGDATA");
  // A fresh connection after the recovery shows that the accept loop is still running.
  EXPECT_EQ(get(server.port, "/p.png").status, 200);
}

}  // namespace
}  // namespace zoruze::dev

#include <nghttp2/nghttp2.h>

namespace zoruze::dev {
namespace {

using namespace testing;

// The HTTP/2 side announces its stream limit in its first SETTINGS frame.
TEST(DevHttp2, AnnouncesTheStreamLimit) {
  TempDir app;
  // The connection speaks HTTP/2 from its first bytes, without any HTTP/1.1 upgrade.
  InProcessServer server(app.path(), 1);
  int fd = connect_loopback(server.port);
  ASSERT_GE(fd, 0);
  nghttp2_session_callbacks* cbs = nullptr;
  ASSERT_EQ(nghttp2_session_callbacks_new(&cbs), 0);
  // Until the server's SETTINGS arrive the client assumes 1000 streams, so only what the
  // server announced can change the value.
  nghttp2_option* opt = nullptr;
  nghttp2_option_new(&opt);
  nghttp2_option_set_peer_max_concurrent_streams(opt, 1000);
  nghttp2_session* session = nullptr;
  ASSERT_EQ(nghttp2_session_client_new2(&session, cbs, nullptr, opt), 0);
  nghttp2_option_del(opt);
  nghttp2_session_callbacks_del(cbs);
  // An empty SETTINGS frame follows the connection preface that the client session writes first.
  nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, nullptr, 0);
  const std::uint8_t* out = nullptr;
  ssize_t n;
  // mem_send is called until it has nothing left, sending the preface and SETTINGS.
  while ((n = nghttp2_session_mem_send(session, &out)) > 0) {
    ::send(fd, out, static_cast<std::size_t>(n), MSG_NOSIGNAL);
  }
  const std::uint32_t initial = nghttp2_session_get_remote_settings(
      session, NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS);
  ASSERT_EQ(initial, 1000u);
  std::uint32_t limit = initial;
  auto deadline = std::chrono::steady_clock::now() + 5s;
  // Reads until the announced value replaces the assumed 1000, for at most 5 s.
  while (limit == initial && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) != 1) continue;
    std::uint8_t buf[4096];
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got <= 0) break;
    ASSERT_GE(nghttp2_session_mem_recv(session, buf, static_cast<std::size_t>(got)), 0);
    limit = nghttp2_session_get_remote_settings(session, NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS);
  }
  nghttp2_session_del(session);
  ::close(fd);
  // 100 is the limit the server is expected to announce.
  EXPECT_EQ(limit, 100u);
}

}  // namespace
}  // namespace zoruze::dev
