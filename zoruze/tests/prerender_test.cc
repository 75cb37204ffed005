// The prerender pieces on their own (routes, listing, copy, _headers, URLs and statuses), then
// `zoruze prerender` through the real executable against a stand-in production server
// (fixtures/prerender/fake_start.mjs) on an application whose route modules are laid out by hand
// under dist/server/routes (the server build leaves them in place).
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "prerender.h"
#include "process.h"
#include "test_support.h"

namespace zoruze {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Every regular file under `dir`, relative, sorted.
std::vector<std::string> files_under(const fs::path& dir) {
  // recursive_directory_iterator with default options does not descend through linked directories.
  // A destination holding a link instead of a copied directory would therefore lose those files
  // from the list. is_regular_file does follow a link to a file.
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) out.push_back(entry.path().lexically_relative(dir).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Masks to the permission bits alone, so copied modes can be compared without file-type bits.
fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

// ---------------------------------------------------------------------------------------------
// Routes

TEST(PrerenderRoutes, FilesUnderRoutesGiveSortedRoutes) {
  TempDir dir;
  const fs::path routes = dir / "dist/server/routes";
  // Each name probes a rule. Non-.js files, .js.map, bracketed segments and everything under api/
  // are dropped. apiary.js shows the api rule is about a directory, not a prefix. The backslash
  // name becomes /a/b. blog.js and blog/index.js both give /blog.
  for (const char* file : {"index.js", "about.js", "blog/index.js", "blog.js", "docs/getting-started.js",
                           "blog/[slug].js", "api/hello.js", "api/index.js", "apiary.js", "docs/api/x.js",
                           "style.css", "notes.jsx", "a\\b.js", "zeta/index.js.map", "caf\xc3\xa9.js"}) {
    write_file(routes / file, "export default 1;\n");
  }
  auto got = prerender::collect_static_routes(dir.path());
  ASSERT_TRUE(got.ok()) << got.error().one_line();
  // Byte order: "/" first, /about before /blog, the duplicate /blog kept, the é after ASCII.
  const std::vector<std::string> want = {"/",     "/a/b",       "/about",    "/apiary",
                                         "/blog", "/blog",      "/caf\xc3\xa9", "/docs/api/x",
                                         "/docs/getting-started"};
  EXPECT_EQ(*got, want);
}

TEST(PrerenderRoutes, RuleForOneFile) {
  struct Case {
    std::string_view relative;
    std::optional<std::string> route;
  };
  // Edge cases: an empty stem (".js") counts as index. In index/index.js only the final index is
  // dropped. api.js is a route but api/index.js is not. A bracket in any segment, or any suffix
  // other than .js, gives no route.
  const Case cases[] = {
      {"index.js", "/"},
      {".js", "/"},
      {"blog/index.js", "/blog"},
      {"a/b/index.js", "/a/b"},
      {"index/index.js", "/index"},
      {"myindex.js", "/myindex"},
      {"about.js", "/about"},
      {"api.js", "/api"},
      {"api/index.js", std::nullopt},
      {"docs/api/x.js", "/docs/api/x"},
      {"blog/[slug].js", std::nullopt},
      {"shop/[id]/edit.js", std::nullopt},
      {"about.ts", std::nullopt},
      {"about.js.map", std::nullopt},
      {"js", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    EXPECT_EQ(prerender::route_of(c.relative), c.route);
  }
}

TEST(PrerenderRoutes, NoRoutesDirectoryIsAnEmptyList) {
  TempDir dir;
  // Neither a missing routes directory nor a file at that path is an error: both give an empty ok
  // list.
  auto none = prerender::collect_static_routes(dir.path());
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  write_file(dir / "dist/server/routes", "a file, not a directory");
  auto file = prerender::collect_static_routes(dir.path());
  ASSERT_TRUE(file.ok());
  EXPECT_TRUE(file->empty());
}

TEST(PrerenderRoutes, LinkedDirectoriesAreFollowedAndCyclesEnd) {
  TempDir dir;
  write_file(dir / "elsewhere/guide.js", "");
  write_file(dir / "dist/server/routes/index.js", "");
  // docs leads into elsewhere, and elsewhere/loop leads back to routes, closing a cycle. The
  // expected list has no /docs/loop entries, so a directory already visited is not listed again
  // when reached through a link.
  fs::create_directory_symlink(dir / "elsewhere", dir / "dist/server/routes/docs");
  fs::create_directory_symlink(dir / "dist/server/routes", dir / "elsewhere/loop");
  auto got = prerender::collect_static_routes(dir.path());
  ASSERT_TRUE(got.ok()) << got.error().one_line();
  EXPECT_EQ(*got, (std::vector<std::string>{"/", "/docs/guide"}));

  // The routes directory itself reached through a link.
  TempDir other;
  fs::create_directories(other / "dist/server");
  // Here the routes path itself is a link into the first tree. It is followed and gives the same
  // two routes.
  fs::create_directory_symlink(dir / "dist/server/routes", other / "dist/server/routes");
  auto linked = prerender::collect_static_routes(other.path());
  ASSERT_TRUE(linked.ok()) << linked.error().one_line();
  EXPECT_EQ(*linked, (std::vector<std::string>{"/", "/docs/guide"}));
}

// The walk holds one open directory per level: with the descriptor limit just above what is
// already open, a deep tree cannot be listed, and that error comes back unchanged.
TEST(PrerenderRoutes, ListingErrorIsReturned) {
  TempDir dir;
  // From routes down to h, the walk needs nine directory levels open at once.
  write_file(dir / "dist/server/routes/a/b/c/d/e/f/g/h/page.js", "");
  int open_now = 0;
  // Counts the entries of /proc/self/fd. The count includes the descriptor this iterator holds
  // while listing, so the limit set below leaves only a few free, far fewer than nine.
  for ([[maybe_unused]] const auto& fd : fs::directory_iterator("/proc/self/fd")) ++open_now;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(open_now + 3);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  auto got = prerender::collect_static_routes(dir.path());
  // Restored before any assertion, so a failing check cannot leave later tests running under the
  // tight limit.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_FALSE(got.ok());
  // errno 24's text with "(os error 24)" appended, returned without added context.
  EXPECT_EQ(got.error().message(), "Too many open files (os error 24)");
}

TEST(PrerenderWalk, ListsFilesThroughLinksAndEndsCycles) {
  TempDir dir;
  write_file(dir / "tree/a.txt", "");
  write_file(dir / "tree/sub/b.txt", "");
  fs::create_directory_symlink(dir / "tree", dir / "tree/sub/up");
  // walk gives no guaranteed order, hence the sort. The up link back to tree forms a cycle, yet
  // each file appears once, under its path without the link.
  auto got = prerender::walk(dir / "tree");
  ASSERT_TRUE(got.ok()) << got.error().one_line();
  std::vector<fs::path> sorted = *got;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<fs::path>{dir / "tree/a.txt", dir / "tree/sub/b.txt"}));

  auto missing = prerender::walk(dir / "nowhere");
  ASSERT_FALSE(missing.ok());
  // A missing root is an error carrying the ENOENT text.
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

// ---------------------------------------------------------------------------------------------
// Assets and _headers

TEST(PrerenderCopy, CopiesContentsAndModesReplacingButNeverRemoving) {
  TempDir dir;
  const fs::path src = dir / "client", dst = dir / "out/_zoruze";
  write_file(src / "manifest.json", "{\"runtime\":\"islands-1a2b3c4d.js\"}");
  write_file(src / "islands-1a2b3c4d.js", "export {};");
  write_file(src / "nested/deep/counter-00ff00ff.js", "export const n = 1;");
  write_file(src / "tool.sh", "#!/bin/sh\n");
  fs::permissions(src / "tool.sh", fs::perms(0750));
  fs::permissions(src / "islands-1a2b3c4d.js", fs::perms(0604));
  write_file(dir / "shared/logo.svg", "<svg/>");
  // img is a link to another directory, which the copy must follow and turn into a real directory.
  // nested/back points at the source itself, forming a cycle the copy must end.
  fs::create_directory_symlink(dir / "shared", src / "img");
  fs::create_directory_symlink(src, src / "nested/back");  // a cycle through a link

  // Left from an earlier run: a longer file to replace and a file to keep.
  write_file(dst / "manifest.json", "{\"runtime\":\"an older and much longer manifest text\"}");
  // The replaced file's mode must end up as the source file's mode, not stay 0600.
  fs::permissions(dst / "manifest.json", fs::perms(0600));
  // This file has no counterpart in the source, and the copy must leave it in place.
  write_file(dst / "old-00000000.js", "old");

  auto copied = prerender::copy_dir(src, dst);
  ASSERT_TRUE(copied.ok()) << copied.error().one_line();
  EXPECT_EQ(files_under(dst), (std::vector<std::string>{"img/logo.svg", "islands-1a2b3c4d.js", "manifest.json",
                                                        "nested/deep/counter-00ff00ff.js", "old-00000000.js",
                                                        "tool.sh"}));
  // The old manifest was longer, so an exact match shows the file was truncated rather than
  // written over in place.
  EXPECT_EQ(read_file(dst / "manifest.json"), "{\"runtime\":\"islands-1a2b3c4d.js\"}");
  EXPECT_EQ(read_file(dst / "nested/deep/counter-00ff00ff.js"), "export const n = 1;");
  EXPECT_EQ(read_file(dst / "img/logo.svg"), "<svg/>");
  EXPECT_FALSE(fs::is_symlink(dst / "img"));
  EXPECT_EQ(read_file(dst / "old-00000000.js"), "old");
  EXPECT_EQ(mode_of(dst / "tool.sh"), fs::perms(0750));
  EXPECT_EQ(mode_of(dst / "islands-1a2b3c4d.js"), fs::perms(0604));
  EXPECT_EQ(mode_of(dst / "manifest.json"), mode_of(src / "manifest.json"));
}

TEST(PrerenderCopy, DestinationInsideTheSourceEnds) {
  TempDir dir;
  write_file(dir / "client/app.js", "1");
  fs::create_directories(dir / "client/static/_zoruze");
  // The destination lies inside the source tree. The copy must still return ok with app.js copied
  // into it.
  auto copied = prerender::copy_dir(dir / "client", dir / "client/static/_zoruze");
  ASSERT_TRUE(copied.ok()) << copied.error().one_line();
  EXPECT_EQ(read_file(dir / "client/static/_zoruze/app.js"), "1");
}

TEST(PrerenderCopy, Errors) {
  TempDir dir;
  auto missing = prerender::copy_dir(dir / "nowhere", dir.path());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");

  // A file where the copy needs a directory.
  write_file(dir / "client/sub/x.js", "");
  // out/sub is a plain file where the copy needs the directory for client/sub. Only "os error" is
  // checked, not a specific errno text.
  write_file(dir / "out/sub", "in the way");
  auto blocked = prerender::copy_dir(dir / "client", dir / "out");
  ASSERT_FALSE(blocked.ok());
  EXPECT_NE(blocked.error().message().find("os error"), std::string::npos);
}

TEST(PrerenderHeaders, WritesTheSixtyFourBytes) {
  TempDir dir;
  const std::string want = "/_zoruze/*\n  Cache-Control: public, max-age=31536000, immutable\n";
  EXPECT_EQ(prerender::STATIC_HEADERS, want);
  EXPECT_EQ(want.size(), 64u);

  // 200 bytes, longer than the 64 written. An exact match afterwards proves the file was
  // truncated.
  write_file(dir / "_headers", std::string(200, 'x'));  // truncated, not overlaid
  ASSERT_TRUE(prerender::write_headers_file(dir / "_headers").ok());
  EXPECT_EQ(read_file(dir / "_headers"), want);

  // A missing parent directory is not created: the write fails with ENOENT.
  auto failed = prerender::write_headers_file(dir / "missing/_headers");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "No such file or directory (os error 2)");
}

// ---------------------------------------------------------------------------------------------
// URLs, page paths, statuses

TEST(PrerenderPages, UrlEncodesWhatAUrlCannotCarry) {
  struct Case {
    std::string_view route, url;
  };
  const Case cases[] = {
      {"/", "http://127.0.0.1:4173/"},
      {"/docs/getting-started", "http://127.0.0.1:4173/docs/getting-started"},
      {"/hello world", "http://127.0.0.1:4173/hello%20world"},
      {"/100%", "http://127.0.0.1:4173/100%25"},
      {"/caf\xc3\xa9", "http://127.0.0.1:4173/caf%C3%A9"},
      {"/\xe6\x97\xa5", "http://127.0.0.1:4173/%E6%97%A5"},
      {"/q?x#y", "http://127.0.0.1:4173/q%3Fx%23y"},
      {"/a~b_c-d.e!$&'()*+,;=:@", "http://127.0.0.1:4173/a~b_c-d.e!$&'()*+,;=:@"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    EXPECT_EQ(prerender::page_url(4173, c.route), c.url);
  }
  EXPECT_EQ(prerender::page_url(0, "/"), "http://127.0.0.1:0/");
}

TEST(PrerenderPages, PagePathPerRoute) {
  struct Case {
    std::string_view route, path;
  };
  // Each route maps to route/index.html under the root, and "/" maps to index.html itself. Empty
  // segments as in //twice collapse. A space stays raw in the file name, while the URL carries
  // %20.
  const Case cases[] = {
      {"/", "/site/index.html"},
      {"/about", "/site/about/index.html"},
      {"/blog", "/site/blog/index.html"},
      {"/docs/getting-started", "/site/docs/getting-started/index.html"},
      {"/hello world", "/site/hello world/index.html"},
      {"//twice", "/site/twice/index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    EXPECT_EQ(prerender::page_path("/site", c.route), fs::path(c.path));
  }
}

TEST(PrerenderPages, StatusTexts) {
  struct Case {
    long status;
    std::string_view text;
  };
  // Known codes get their reason phrase after the number. Codes with no known phrase, such as 599
  // and 306, give the number alone.
  const Case cases[] = {
      {404, "404 Not Found"},          {500, "500 Internal Server Error"},
      {301, "301 Moved Permanently"},  {304, "304 Not Modified"},
      {410, "410 Gone"},               {418, "418 I'm a teapot"},
      {429, "429 Too Many Requests"},  {503, "503 Service Unavailable"},
      {103, "103 Early Hints"},        {599, "599"},
      {306, "306"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(prerender::status_text(c.status), c.text);
  }
}

TEST(PrerenderPages, ClientErrorWithoutAServer) {
  auto client = prerender::PageClient::make();
  ASSERT_TRUE(client.ok());
  // Port 1 on loopback: nothing listens there in a test machine.
  auto page = client->get("http://127.0.0.1:1/");
  ASSERT_FALSE(page.ok());
  EXPECT_NE(page.error().message().find("Couldn't connect to server"), std::string::npos)
      << page.error().message();
}

// ---------------------------------------------------------------------------------------------
// The command through the executable

fs::path zoruze_bin() {
  // ZORUZE_BIN takes precedence. Otherwise the zoruze executable next to this test binary is used.
  if (const char* bin = std::getenv("ZORUZE_BIN")) return bin;
  return fs::read_symlink("/proc/self/exe").parent_path() / "zoruze";
}

struct ZoruzeRun {
  int status = -1;  // 128 + signal when killed; -1 when it had to be killed after the time-out
  std::string out, err;
};

// Runs zoruze in `cwd` with the extra environment, stdout through a pipe, stderr into a file;
// kills it when it has not ended within 60 seconds.
ZoruzeRun run_zoruze(const fs::path& cwd, std::vector<std::string> args,
                     std::vector<std::pair<std::string, std::string>> env = {}) {
  TempDir scratch;
  const fs::path err_path = scratch / "stderr";
  // O_CLOEXEC keeps this descriptor out of the child. The copy dup2 makes on descriptor 2 does not
  // carry the flag, so the child still gets the file as its stderr.
  int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // The test process's own stderr is swapped to the file only around the spawn and restored right
  // after. fflush first, so output already buffered goes to the real stderr.
  int saved = ::dup(STDERR_FILENO);
  ::fflush(stderr);
  ::dup2(err_fd, STDERR_FILENO);  // the child inherits it as its stderr
  auto child = Child::spawn({.program = zoruze_bin().string(), .args = std::move(args), .cwd = cwd,
                             .env = std::move(env), .stdout_pipe = true});
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(err_fd);
  // If spawning fails, status stays -1 and err holds the spawn error.
  ZoruzeRun run;
  if (!child.ok()) {
    run.err = child.error().one_line();
    return run;
  }
  int fd = child->take_stdout();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool timed_out = false;
  // Drains stdout while the child runs, so the child never blocks on a full pipe. Reading ends at
  // end of file or on a read error. The time-out check runs before each poll.
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fd, POLLIN, 0};
    // A poll that timed out (0) or failed (-1) just loops again, and the deadline check then
    // decides.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    run.out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (timed_out) {
    child->kill();  // the run's status stays -1
  } else if (auto status = child->wait(); status.ok()) {
    // A child killed by signal 15 is reported as 143. A normal exit keeps its own code.
    run.status = status->signal != 0 ? 128 + status->signal : status->code;
  }
  run.err = read_file(err_path);
  return run;
}

// True when no process of that pid runs any more (gone, or a zombie nobody has reaped yet).
bool process_gone(int pid) {
  // An empty read is taken to mean no such process. The state letter sits two characters after the
  // last ')', because the command name inside the parentheses may itself contain ')' or spaces.
  // For example, in "1234 (node) Z 1", the ')' is at index 10 and 'Z' at index 12.
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// An application with no sources, the stand-in server as the runtime's start script and route
// modules laid out by hand under dist/server/routes.
void make_app(const fs::path& root, const std::vector<std::string>& route_files, bool runtime = true) {
  fs::create_directories(root);
  // runtime false leaves no start script, for the tests that must fail before any server starts.
  if (runtime) {
    const fs::path script = root / prerender::start_script;
    fs::create_directories(script.parent_path());
    fs::copy_file(testing::fixtures_dir() / "prerender/fake_start.mjs", script);
  }
  for (const std::string& file : route_files) write_file(root / "dist/server/routes" / file, "export default 1;\n");
}

// The build's summary line. The client count varies between apps, so tests check only its start
// and end. The server count is 0 because these apps have no sources.
const std::string build_line_start = "[zoruze] build: client ";
const std::string build_line_end = " / server 0 modules\n";

// The body the stand-in answers for `url` as its `n`th request, after lossy decoding.
std::string page_body(std::string_view url, int n) {
  return "<h1>" + std::string(url) + "</h1><p>request " + std::to_string(n) + " 日本語</p>\xef\xbf\xbd";
}

TEST(PrerenderCommand, WritesEveryStaticRoute) {
  TempDir dir;
  const fs::path root = dir / "app";
  make_app(root, {"index.js", "about.js", "blog/index.js", "blog.js", "docs/getting-started.js",
                  "blog/[slug].js", "api/hello.js", "api/index.js", "apiary.js", "docs/api/x.js", "style.css",
                  "hello world.js", "moved.js"});
  write_file(root / "dist/client/assets/logo-0badf00d.svg", "<svg/>");
  fs::permissions(root / "dist/client/assets/logo-0badf00d.svg", fs::perms(0640));
  const fs::path log = dir / "requests.log", pid_file = dir / "server.pid";
  // The fixture server reads its behaviour from the environment: the mode, a log of each request
  // with its connection, a file for its pid, and per-route statuses. Here those statuses make
  // /docs/api/x answer 404 and /apiary 503.
  const std::vector<std::pair<std::string, std::string>> env = {
      {"PRERENDER_MODE", "serve"},
      {"PRERENDER_LOG", log.string()},
      {"PRERENDER_PID_FILE", pid_file.string()},
      {"PRERENDER_STATUS", "/docs/api/x=404,/apiary=503"}};

  ZoruzeRun run = run_zoruze(dir.path(), {"prerender", "app"}, env);
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path out = root / "dist/static";
  // Nothing of the server's own stdout (its log lines, its PORT=0) reaches ours.
  EXPECT_TRUE(run.out.starts_with(build_line_start)) << run.out;
  // Nine routes are fetched: /, /about, /apiary, /blog twice, /docs/api/x, /docs/getting-started,
  // /hello world and /moved. Minus the two skipped ones that leaves 7 pages, with /blog counted
  // twice.
  EXPECT_NE(run.out.find(build_line_end + "[zoruze] prerender完了: 7 pages → " + out.string() + "\n"),
            std::string::npos)
      << run.out;
  // Exactly two lines: the build line and the completion line.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
  // Skipped routes are reported on stderr in route order, and the run still succeeds.
  EXPECT_EQ(run.err,
            "[zoruze] /apiary: 503 Service Unavailable のためスキップ\n"
            "[zoruze] /docs/api/x: 404 Not Found のためスキップ\n");

  // In byte order, one at a time over one connection; /moved's redirect to / is followed.
  EXPECT_EQ(read_file(log),
            "GET / conn1\nGET /about conn1\nGET /apiary conn1\nGET /blog conn1\nGET /blog conn1\n"
            "GET /docs/api/x conn1\nGET /docs/getting-started conn1\nGET /hello%20world conn1\n"
            "GET /moved conn1\nGET / conn1\n");
  // Pages exist only for the routes that succeeded, so /apiary and /docs/api/x have none. _zoruze
  // holds the copied dist/client, including the manifest the build wrote.
  EXPECT_EQ(files_under(out),
            (std::vector<std::string>{"_headers", "_zoruze/assets/logo-0badf00d.svg", "_zoruze/manifest.json",
                                      "about/index.html", "blog/index.html", "docs/getting-started/index.html",
                                      "hello world/index.html", "index.html", "moved/index.html"}));
  EXPECT_EQ(read_file(out / "index.html"), page_body("/", 1));
  EXPECT_EQ(read_file(out / "about/index.html"), page_body("/about", 2));
  EXPECT_EQ(read_file(out / "blog/index.html"), page_body("/blog", 5));  // the second fetch wins
  // Request 8 is /hello%20world: the server saw the encoded path, while the file name keeps the
  // space.
  EXPECT_EQ(read_file(out / "hello world/index.html"), page_body("/hello%20world", 8));
  // Request 10 is the redirect target /, so /moved's page holds the body served for / on that
  // request.
  EXPECT_EQ(read_file(out / "moved/index.html"), page_body("/", 10));
  EXPECT_EQ(read_file(out / "_zoruze/manifest.json"), read_file(root / "dist/client/manifest.json"));
  EXPECT_EQ(mode_of(out / "_zoruze/assets/logo-0badf00d.svg"), fs::perms(0640));
  EXPECT_EQ(read_file(out / "_headers"), prerender::STATIC_HEADERS);
  // The server process has ended, or is an unreaped zombie, once the run returns.
  EXPECT_TRUE(process_gone(std::stoi(read_file(pid_file))));

  // A second run replaces pages, assets and _headers and keeps everything else.
  write_file(out / "index.html", "stale");
  // Longer than 64 bytes, so the rewrite has to truncate it.
  write_file(out / "_headers", "stale and longer than sixty-four bytes ..................................");
  write_file(out / "_zoruze/manifest.json", "stale");
  write_file(out / "robots.txt", "User-agent: *\n");
  // /apiary is skipped again on this run, and its earlier page must not be deleted.
  write_file(out / "apiary/index.html", "kept from before");
  fs::remove(log);
  ZoruzeRun again = run_zoruze(dir.path(), {"prerender", "app"}, env);
  ASSERT_EQ(again.status, 0) << again.err;
  // The request number is 1 again, because this run starts a new server process.
  EXPECT_EQ(read_file(out / "index.html"), page_body("/", 1));
  EXPECT_EQ(read_file(out / "_headers"), prerender::STATIC_HEADERS);
  EXPECT_EQ(read_file(out / "_zoruze/manifest.json"), read_file(root / "dist/client/manifest.json"));
  EXPECT_EQ(read_file(out / "robots.txt"), "User-agent: *\n");
  EXPECT_EQ(read_file(out / "apiary/index.html"), "kept from before");
  EXPECT_TRUE(process_gone(std::stoi(read_file(pid_file))));
}

// Route sources are built first: their server modules under dist/server/routes give the routes.
// A failed build ends the run before the build line and before any server is started.
TEST(PrerenderCommand, BuildsTheSourcesFirst) {
  TempDir dir;
  const fs::path root = dir / "app";
  make_app(root, {});
  write_file(root / "routes/index.js", "export default function Home() { return 'home'; }\n");
  // A TypeScript route compiles to about.js under dist/server/routes and so becomes /about.
  write_file(root / "routes/about.ts", "export default function About(): string { return 'about'; }\n");
  write_file(root / "routes/blog/[slug].js", "export default function Post() { return 'post'; }\n");
  write_file(root / "routes/api/hello.js", "export function GET() { return 1; }\n");
  write_file(root / "lib/util.js", "export const x = 1;\n");
  const fs::path log = dir / "requests.log", pid_file = dir / "server.pid";
  const std::vector<std::pair<std::string, std::string>> env = {
      {"PRERENDER_LOG", log.string()}, {"PRERENDER_PID_FILE", pid_file.string()}};

  ZoruzeRun run = run_zoruze(dir.path(), {"prerender", "app"}, env);
  ASSERT_EQ(run.status, 0) << run.err;
  // All five sources are compiled, lib/util.js included, but only index and about become fetched
  // routes.
  EXPECT_TRUE(run.out.starts_with("[zoruze] build: client 0 / server 5 modules\n")) << run.out;
  EXPECT_TRUE(fs::is_regular_file(root / "dist/server/routes/about.js"));
  EXPECT_EQ(read_file(log), "GET / conn1\nGET /about conn1\n");
  EXPECT_EQ(files_under(root / "dist/static"),
            (std::vector<std::string>{"_headers", "_zoruze/manifest.json", "about/index.html", "index.html"}));

  write_file(root / "routes/broken.js", "export default function (\n");
  // The pid file is removed first, so its absence afterwards shows that no server was started.
  fs::remove(pid_file);
  ZoruzeRun broken = run_zoruze(dir.path(), {"prerender", "app"}, env);
  // A syntax error fails the build: exit 1, an "Error: " message, nothing at all on stdout.
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(broken.err.starts_with("Error: ")) << broken.err;
  EXPECT_EQ(broken.out, "");
  EXPECT_FALSE(fs::exists(pid_file));
}

TEST(PrerenderCommand, OutputDirectory) {
  TempDir dir;
  make_app(dir / "app", {"index.js"});
  struct Case {
    std::vector<std::string> args;
    fs::path out;
  };
  // -o is taken relative to the application directory, not the working directory. An absolute
  // --out is used as it is.
  const Case cases[] = {
      {{"prerender", "app"}, dir / "app/dist/static"},
      {{"prerender", "app", "-o", "site"}, dir / "app/site"},
      {{"prerender", "app", "--out", dir.path().string() + "/abs/site"}, dir / "abs/site"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out.string());
    ZoruzeRun run = run_zoruze(dir.path(), c.args, {{"PRERENDER_MODE", "serve"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("[zoruze] prerender完了: 1 pages → " + c.out.string() + "\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(read_file(c.out / "index.html"), page_body("/", 1));
  }
  // Nothing was created relative to the working directory.
  EXPECT_FALSE(fs::exists(dir / "site"));
}

// A server that floods its stdout after the readiness line and only then answers: the run ends
// only if that output keeps being drained.
TEST(PrerenderCommand, ServerOutputAfterReadinessIsDrained) {
  TempDir dir;
  make_app(dir / "app", {"index.js", "about.js"});
  ZoruzeRun run = run_zoruze(dir.path(), {"prerender", "app"}, {{"PRERENDER_MODE", "flood"}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("[zoruze] prerender完了: 2 pages → "), std::string::npos);
  // None of the server's flood output is passed through to zoruze's own stdout.
  EXPECT_EQ(run.out.find("yyyy"), std::string::npos);
}

TEST(PrerenderCommand, FailuresLeaveNothingRunning) {
  TempDir dir;
  const fs::path pid_file = dir / "server.pid";
  const std::string script_tail = std::string("/") + std::string(prerender::start_script);
  struct Case {
    std::string name;
    std::string app;
    std::vector<std::string> route_files;
    std::string mode;
    std::string err;  // the whole of stderr
    bool started = true;
    std::vector<std::string> extra_args = {};
  };
  // A plain file, so an output directory below it cannot be created.
  write_file(dir / "blocker", "a file where the output directory should go");
  // In every case the server is started, which the pid-file check below requires, even when no
  // static routes exist. Each case must exit 1 with exactly this stderr and must not create
  // dist/static.
  const Case cases[] = {
      {"no routes directory", "empty", {}, "serve", "Error: プリレンダ対象の静的ルートがありません\n"},
      {"only skipped route files", "skipped", {"api/hello.js", "blog/[slug].js", "style.css"}, "serve",
       "Error: プリレンダ対象の静的ルートがありません\n"},
      {"no readiness line", "silent", {"index.js"}, "no-ready",
       "Error: 本番サーバーが READY を報告せず終了しました\n"},
      {"bad port", "badport", {"index.js"}, "bad-port",
       "Error: ポート解析に失敗\n\nCaused by:\n    port number too large (above 65535)\n"},
      {"a line that is no UTF-8", "badutf8", {"index.js"}, "bad-utf8",
       "Error: output line is not valid UTF-8\n"},
      {"output directory under a file", "blocked", {"index.js"}, "serve",
       "Error: Not a directory (os error 20)\n", true, {"-o", (dir / "blocker/site").string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before each case, so a pid file left by an earlier case cannot satisfy the checks.
    fs::remove(pid_file);
    make_app(dir / c.app, c.route_files);
    std::vector<std::string> args = {"prerender", c.app};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    ZoruzeRun run = run_zoruze(dir.path(), args, {{"PRERENDER_MODE", c.mode}, {"PRERENDER_PID_FILE", pid_file.string()}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    // The build ran and printed its line; nothing else reached stdout.
    EXPECT_TRUE(run.out.starts_with(build_line_start) && run.out.ends_with(build_line_end)) << run.out;
    EXPECT_FALSE(fs::exists(dir / c.app / "dist/static"));
    ASSERT_TRUE(fs::exists(pid_file));
    EXPECT_TRUE(process_gone(std::stoi(read_file(pid_file))));
  }
}

// The client's own error ends the run, with no context of ours; the server is still killed.
TEST(PrerenderCommand, ClientErrorEndsTheRun) {
  TempDir dir;
  const fs::path pid_file = dir / "server.pid";
  make_app(dir / "app", {"index.js"});
  // In this mode the server's readiness report leads the page client to a port where connecting
  // fails.
  ZoruzeRun run = run_zoruze(dir.path(), {"prerender", "app"},
                             {{"PRERENDER_MODE", "wrong-port"}, {"PRERENDER_PID_FILE", pid_file.string()}});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("Error: Couldn't connect to server (")) << run.err;
  // One line only: the client's message has no added "Caused by" chain.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(fs::is_directory(dir / "app/dist/static"));  // created before the first page
  EXPECT_FALSE(fs::exists(dir / "app/dist/static/index.html"));
  ASSERT_TRUE(fs::exists(pid_file));
  EXPECT_TRUE(process_gone(std::stoi(read_file(pid_file))));
}

TEST(PrerenderCommand, NoServerStarted) {
  TempDir dir;
  make_app(dir / "bare", {"index.js"}, false);
  // The build still runs first, then the missing start script ends the run. The message names the
  // full script path.
  ZoruzeRun missing = run_zoruze(dir.path(), {"prerender", "bare"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Error: @zoruze-dev/runtime が見つかりません: " + (dir / "bare").string() + "/" +
                             std::string(prerender::start_script) + "\n");
  EXPECT_TRUE(fs::exists(dir / "bare/dist/client/manifest.json"));  // the build came first

  // A dangling link at the script path counts as missing.
  fs::create_directories((dir / "dangling" / prerender::start_script).parent_path());
  fs::create_symlink(dir / "nowhere.mjs", dir / "dangling" / prerender::start_script);
  ZoruzeRun dangling = run_zoruze(dir.path(), {"prerender", "dangling"});
  EXPECT_EQ(dangling.status, 1);
  EXPECT_EQ(dangling.err, "Error: @zoruze-dev/runtime が見つかりません: " + (dir / "dangling").string() + "/" +
                              std::string(prerender::start_script) + "\n");

  make_app(dir / "app", {"index.js"});
  // PATH points at a directory that does not exist, so node cannot be found. The spawn error is
  // shown as the cause.
  ZoruzeRun no_node = run_zoruze(dir.path(), {"prerender", "app"}, {{"PATH", (dir / "no-bin").string()}});
  EXPECT_EQ(no_node.status, 1);
  EXPECT_EQ(no_node.err, "Error: node の起動に失敗しました\n\nCaused by:\n    No such file or directory (os error 2)\n");
  // Starting node failed before the output directory was created.
  EXPECT_FALSE(fs::exists(dir / "app/dist/static"));
}

}  // namespace
}  // namespace zoruze
