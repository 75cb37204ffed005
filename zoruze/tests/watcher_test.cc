/*
 * Tests the dev watcher in two layers: the debouncing callback that turns watch items into HMR
 * messages, driven by a fake clock, and Watcher itself on a real temporary directory. A
 * WatchCallback holds the HMR sender, a shared version counter and a clock function.
 * on_watch_event sends a reload or an update for each accepted change and raises the version once
 * per message. flush_watch_callback sends what was kept during the 100 ms window and reports how
 * long remains of it. Recorder collects events from the watcher's thread under a mutex so the test
 * thread can wait for a particular one, and the last test joins both layers through the watcher's
 * own flush timer.
 */
#include "dev/watcher.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dev/hmr_receiver.h"
#include "test_support.h"

namespace zoruze::dev {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Takes every queued message; std::get throws if a queued item does not hold a string.
std::vector<std::string> drain(HmrReceiver& rx) {
  std::vector<std::string> out;
  while (auto got = rx.try_receive()) out.push_back(std::get<std::string>(*got));
  return out;
}

struct Step {
  // Each step sets the fake clock to the callback's start time plus this offset before acting.
  Clock::duration at;  // on the fake clock, from the moment the callback was made
  std::optional<WatchItem> item;  // none: flush_watch_callback
};

// Reads as a step kind in the table; an empty item means a flush call.
constexpr std::nullopt_t flush = std::nullopt;

WatchItem event(WatchKind kind, std::vector<fs::path> paths) {
  return WatchEvent{kind, std::move(paths)};
}

TEST(OnWatchEvent, Table) {
  using K = WatchKind;
  // A path that is never touched on disk; the callback only inspects the text of its paths.
  const std::string R = "/home/u/app";
  const std::string reload = hmr_reload_text(), update = hmr_update_text();
  struct Case {
    std::string name;
    std::vector<Step> steps;
    std::vector<std::string> messages;
  };
  // Rules from the table: an accepted change is sent at once as update if every kept path has an
  // islands component, else reload. A change less than 100 ms after the last send is kept for the
  // next flush or the next accepted change. Ignored paths, Access, Rescan, Other and errors
  // neither send nor move the window. For example, changes at 0, 30 and 50 ms on an island, an
  // island and a route give update at 0 and a single reload at the 100 ms flush.
  const std::vector<Case> cases = {
      {"first change at once", {{0ms, event(K::Create, {R + "/routes/a.tsx"})}}, {reload}},
      {"modify and remove lead on",
       {{0ms, event(K::Modify, {R + "/a.ts"})}, {200ms, event(K::Remove, {R + "/a.ts"})}},
       {reload, reload}},
      {"other kinds and errors are dropped",
       {{0ms, event(K::Access, {R + "/a.ts"})}, {0ms, event(K::Rescan, {R})},
        {0ms, event(K::Other, {R + "/a.ts"})}, {0ms, Error("watch failed")}},
       {}},
      {"ignored path does not move last_change",
       {{0ms, event(K::Modify, {R + "/a.ts"})},
        {95ms, event(K::Modify, {R + "/node_modules/pkg/index.js"})},
        {105ms, event(K::Modify, {R + "/b.ts"})}},
       {reload, reload}},
      {"every ignored directory",
       {{0ms, event(K::Modify, {R + "/node_modules/x", R + "/.git/index", R + "/dist/a.js",
                                R + "/target/b"})}},
       {}},
      {"ignored path dropped, island retained", {{0ms, event(K::Modify, {R + "/dist/app.js", R + "/islands/Counter.tsx"})}}, {update}},
      {"island and route", {{0ms, event(K::Modify, {R + "/islands/Counter.tsx", R + "/routes/index.tsx"})}}, {reload}},
      {"a change inside the window waits for its end",
       {{0ms, event(K::Modify, {R + "/islands/Counter.tsx"})},
        {50ms, event(K::Modify, {R + "/routes/index.tsx"})}, {99ms, flush}},
       {update}},
      {"the window's changes go out together when it ends, once",
       {{0ms, event(K::Modify, {R + "/islands/Counter.tsx"})},
        {30ms, event(K::Modify, {R + "/islands/Other.tsx"})},
        {50ms, event(K::Modify, {R + "/routes/index.tsx"})}, {100ms, flush}, {300ms, flush}},
       {update, reload}},
      {"islands kept inside the window update",
       {{0ms, event(K::Modify, {R + "/a.ts"})}, {10ms, event(K::Modify, {R + "/islands/A.tsx"})},
        {20ms, event(K::Modify, {R + "/islands/B.tsx"})}, {100ms, flush}},
       {reload, update}},
      {"a flush restarts the window",
       {{0ms, event(K::Modify, {R + "/a.ts"})}, {10ms, event(K::Modify, {R + "/a.ts"})},
        {150ms, flush}, {200ms, event(K::Modify, {R + "/a.ts"})}, {249ms, flush},
        {250ms, flush}},
       {reload, reload, reload}},
      {"a change after the window takes the kept ones along",
       {{0ms, event(K::Modify, {R + "/islands/A.tsx"})},
        {50ms, event(K::Modify, {R + "/routes/x.tsx"})},
        {150ms, event(K::Modify, {R + "/islands/B.tsx"})}, {400ms, flush}},
       {update, reload}},
      {"nothing kept, nothing flushed",
       {{0ms, flush}, {0ms, event(K::Modify, {R + "/a.ts"})}, {200ms, flush},
        {210ms, event(K::Modify, {R + "/node_modules/x.js"})}, {400ms, flush}},
       {reload}},
      {"exactly 100 ms later is accepted",
       {{0ms, event(K::Modify, {R + "/a.ts"})}, {100ms, event(K::Modify, {R + "/a.ts"})}},
       {reload, reload}},
      {"99.999 ms later is dropped",
       {{0ms, event(K::Modify, {R + "/a.ts"})}, {99999us, event(K::Modify, {R + "/a.ts"})}},
       {reload}},
      {"dropped events do not extend the window",
       {{0ms, event(K::Modify, {R + "/a.ts"})}, {60ms, event(K::Modify, {R + "/a.ts"})},
        {110ms, event(K::Modify, {R + "/a.ts"})}},
       {reload, reload}},
      {"a clock reading before last_change counts as no time",
       {{1000ms, event(K::Modify, {R + "/a.ts"})}, {900ms, event(K::Modify, {R + "/a.ts"})}},
       {reload}},
      {"the dist directory itself", {{0ms, event(K::Create, {R + "/dist"})}}, {reload}},
      {"root below dist drops everything", {{0ms, event(K::Create, {"/home/u/dist/app/routes/a.tsx"})}}, {}},
      {"root below islands updates", {{0ms, event(K::Modify, {"/home/u/islands/app/routes/a.tsx"})}}, {update}},
      {"case matters",
       {{0ms, event(K::Modify, {R + "/Islands/X.tsx"})}, {200ms, event(K::Modify, {R + "/Dist/x.js"})}},
       {reload, reload}},
      {"invalid UTF-8 is tested on its lossy text",
       {{0ms, event(K::Modify, {R + "/node_modules/\xff.js"})},
        {0ms, event(K::Modify, {R + "/islands/\xff.tsx"})}},
       {update}},
      {"an event with no path", {{0ms, event(K::Modify, {})}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [tx, rx] = make_hmr_channel();
    std::atomic<std::uint64_t> version{1};
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    // The lambda reads now by reference, so each step's assignment moves the callback's clock.
    WatchCallback callback(tx, version, [&now] { return now; });
    for (const Step& step : c.steps) {
      now = start + step.at;
      if (step.item) {
        on_watch_event(callback, *step.item);
      } else {
        (void)flush_watch_callback(callback);
      }
    }
    EXPECT_EQ(drain(rx), c.messages);
    // One version increment per message sent, starting from 1.
    EXPECT_EQ(version.load(), 1 + c.messages.size());
  }
}

TEST(OnWatchEvent, FlushSaysWhenTheWindowEnds) {
  auto [tx, rx] = make_hmr_channel();
  std::atomic<std::uint64_t> version{1};
  const Clock::time_point start = Clock::now();
  Clock::time_point now = start;
  WatchCallback callback(tx, version, [&now] { return now; });
  // Nothing has been accepted or kept yet, so there is no window to report.
  EXPECT_EQ(flush_watch_callback(callback), std::nullopt);
  on_watch_event(callback, WatchEvent{WatchKind::Modify, {"/app/a.ts"}});
  now = start + 30ms;
  on_watch_event(callback, WatchEvent{WatchKind::Modify, {"/app/a.ts"}});
  now = start + 40ms;
  // The change at 30 ms fell inside the window opened at 0 and was kept; at 40 ms, 100 − 40 gives
  // the 60 ms left.
  EXPECT_EQ(flush_watch_callback(callback), std::optional<Clock::duration>(60ms));
  EXPECT_EQ(version.load(), 2u);
  now = start + 100ms;
  // At 100 ms the window has ended: the kept change goes out as a reload and no window remains.
  EXPECT_EQ(flush_watch_callback(callback), std::nullopt);
  EXPECT_EQ(version.load(), 3u);
  EXPECT_EQ(drain(rx), (std::vector<std::string>{hmr_reload_text(), hmr_reload_text()}));
}

TEST(OnWatchEvent, WithoutSocketTheVersionStillRises) {
  HmrSender tx = make_hmr_sender();
  std::atomic<std::uint64_t> version{1};
  // No clock is given here, and the sender has no subscriber when the change is sent.
  WatchCallback callback(tx, version);
  on_watch_event(callback, WatchEvent{WatchKind::Modify, {"/app/a.ts"}});
  EXPECT_EQ(version.load(), 2u);
  HmrReceiver rx = tx.subscribe();
  // A receiver subscribed after the send gets none of the earlier messages.
  EXPECT_EQ(drain(rx), std::vector<std::string>{});  // the text went nowhere
}

TEST(IsWatchedPath, Table) {
  struct Case {
    fs::path path;
    bool watched;
  };
  // Whole path components are compared, case-sensitively: .github is not .git and distx is not
  // dist. A filtered name as the last component, like /a/node_modules, is still watched; only
  // paths below it are not.
  for (const Case& c : {Case{"/a/b.ts", true}, Case{"/a/node_modules/b", false},
                        Case{"/a/node_modules", true}, Case{"/a/.git/HEAD", false},
                        Case{"/a/.github/x", true}, Case{"/a/dist/x", false},
                        Case{"/a/distx/y", true}, Case{"/a/target/y", false},
                        Case{"/a/Target/y", true}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_watched_path(c.path), c.watched);
  }
}

// Collects the watcher's events on its thread; waits for one that matches.
class Recorder {
 public:
  // Non-event items, such as errors, are not stored but still wake waiters, which then rescan and
  // find nothing new.
  void operator()(const WatchItem& item) {
    std::lock_guard lock(mutex_);
    if (const auto* ev = std::get_if<WatchEvent>(&item)) events_.push_back(*ev);
    changed_.notify_all();
  }

  // Waits up to 10 s for a match among events from index from onward; returns false on timeout.
  bool wait_for(std::function<bool(const WatchEvent&)> match, std::size_t from = 0) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] {
      for (std::size_t i = from; i < events_.size(); ++i) {
        if (match(events_[i])) return true;
      }
      return false;
    });
  }

  // Checks what has arrived so far, without waiting.
  bool saw(std::function<bool(const WatchEvent&)> match, std::size_t from = 0) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = from; i < events_.size(); ++i) {
      if (match(events_[i])) return true;
    }
    return false;
  }

  // Used as a from mark, so later checks ignore events that came before it.
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<WatchEvent> events_;
};

// Matches only events with exactly one path, equal to the given path and of the given kind.
auto is(WatchKind kind, fs::path path) {
  return [kind, path](const WatchEvent& ev) {
    return ev.kind == kind && ev.paths.size() == 1 && ev.paths[0] == path;
  };
}

TEST(Watcher, ReportsChangesBelowTheRoot) {
  testing::TempDir root;
  fs::create_directories(root / "routes");
  auto recorder = std::make_shared<Recorder>();
  auto watcher = Watcher::start(root.path(), [recorder](const WatchItem& i) { (*recorder)(i); });
  ASSERT_TRUE(watcher.ok()) << watcher.error().one_line();

  fs::path file = root / "routes/index.tsx";
  testing::write_file(file, "a");
  EXPECT_TRUE(recorder->wait_for(is(WatchKind::Create, file)));
  testing::write_file(file, "b");
  EXPECT_TRUE(recorder->wait_for(is(WatchKind::Modify, file)));
  ::chmod(file.c_str(), 0600);
  fs::path renamed = root / "routes/about.tsx";
  fs::rename(file, renamed);
  // The watcher reports a rename as a Modify of the old name and a Modify of the new one.
  EXPECT_TRUE(recorder->wait_for(is(WatchKind::Modify, file)));
  EXPECT_TRUE(recorder->wait_for(is(WatchKind::Modify, renamed)));
  fs::remove(renamed);
  EXPECT_TRUE(recorder->wait_for(is(WatchKind::Remove, renamed)));

  // A new directory tree made at once: what it held before its watch still shows up, and
  // later changes inside it are seen.
  fs::path deep = root / "islands/nested/Deep.tsx";
  testing::write_file(deep, "x");
  EXPECT_TRUE(recorder->wait_for(is(WatchKind::Create, deep)));
  fs::path later = root / "islands/nested/Later.tsx";
  testing::write_file(later, "y");
  EXPECT_TRUE(recorder->wait_for(is(WatchKind::Create, later)));

  // A directory renamed within the root is watched under its new name.
  testing::write_file(root / "sentinel", "0");
  // Waiting for the sentinel first, so before_rename counts every event up to here.
  ASSERT_TRUE(recorder->wait_for(is(WatchKind::Modify, root / "sentinel")));
  std::size_t before_rename = recorder->size();
  fs::rename(root / "islands/nested", root / "islands/moved");
  fs::path moved = root / "islands/moved/Later.tsx";
  EXPECT_TRUE(recorder->wait_for(is(WatchKind::Create, moved)));  // the scan of the new name
  testing::write_file(moved, "z");
  EXPECT_TRUE(recorder->wait_for(is(WatchKind::Modify, moved)));
  testing::write_file(root / "sentinel", "1");
  // The sentinel written after the rename arrives after the rename's events, so saw can now rule
  // out the old name.
  ASSERT_TRUE(recorder->wait_for(is(WatchKind::Modify, root / "sentinel"), before_rename));
  EXPECT_FALSE(recorder->saw(is(WatchKind::Modify, later), before_rename));  // not the old name
}

TEST(Watcher, FilteredDirectoriesGetNoWatch) {
  testing::TempDir root;
  fs::create_directories(root / "node_modules/pkg");
  auto recorder = std::make_shared<Recorder>();
  auto watcher = Watcher::start(
      root.path(), [recorder](const WatchItem& i) { (*recorder)(i); },
      [](const fs::path& dir) { return is_watched_path(dir / ""); });
  ASSERT_TRUE(watcher.ok());
  fs::path inside = root / "node_modules/pkg/index.js";
  testing::write_file(inside, "x");
  fs::path sentinel = root / "sentinel.ts";
  testing::write_file(sentinel, "x");  // inotify keeps order: after this, nothing is pending
  ASSERT_TRUE(recorder->wait_for(is(WatchKind::Create, sentinel)));
  // node_modules/pkg was never given a watch, so its file creation produces no event at all.
  EXPECT_FALSE(recorder->saw(is(WatchKind::Create, inside)));
}

TEST(Watcher, RootThatCannotBeWatched) {
  testing::TempDir dir;
  auto watcher = Watcher::start(dir / "missing", [](const WatchItem&) {});
  ASSERT_FALSE(watcher.ok());
  // The OS error text carries through to the error's message.
  EXPECT_NE(watcher.error().one_line().find("No such file or directory"), std::string::npos);
}

TEST(Watcher, RealEventsThroughTheDebouncedCallback) {
  testing::TempDir root;
  auto [tx, rx] = make_hmr_channel();
  std::atomic<std::uint64_t> version{1};
  // Atomic because the watcher's thread reads the clock while this thread advances it.
  std::atomic<Clock::rep> fake_now{Clock::now().time_since_epoch().count()};
  auto callback = std::make_shared<WatchCallback>(
      tx, version, [&fake_now] { return Clock::time_point(Clock::duration(fake_now.load())); });
  auto recorder = std::make_shared<Recorder>();
  auto watcher = Watcher::start(
      root.path(),
      [callback, recorder](const WatchItem& item) {
        on_watch_event(*callback, item);
        (*recorder)(item);
      },
      {}, [callback] { return flush_watch_callback(*callback); });
  ASSERT_TRUE(watcher.ok());

  // The clock stands still: the first save is accepted, every later event is inside the window.
  testing::write_file(root / "islands/A.tsx", "1");
  testing::write_file(root / "routes/b.tsx", "1");
  // The root's watch sees the sentinel's write after everything before it was handled.
  testing::write_file(root / "sentinel", "1");
  ASSERT_TRUE(recorder->wait_for(is(WatchKind::Modify, root / "sentinel")));
  EXPECT_EQ(drain(rx), std::vector<std::string>{hmr_reload_text()});  // "islands" dir first
  // Only the first change was sent; everything after it fell inside the window on the stopped
  // clock and was kept.
  EXPECT_EQ(version.load(), 2u);

  // When the window ends, the watcher's own timer sends what it kept: no further event needed.
  fake_now += std::chrono::duration_cast<Clock::duration>(100ms).count();
  std::vector<std::string> trailing;
  // Polls for up to 200 × 10 ms while the watcher's timer calls flush; with the clock 100 ms on,
  // the kept changes, which include a route, go out as one reload.
  for (int i = 0; i < 200 && trailing.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    trailing = drain(rx);
  }
  EXPECT_EQ(trailing, std::vector<std::string>{hmr_reload_text()});
  EXPECT_EQ(version.load(), 3u);

  // The flush restarted the window at its own time, so another 100 ms puts the next save outside
  // it.
  fake_now += std::chrono::duration_cast<Clock::duration>(100ms).count();
  // Only events after this point: the first save may have left a Modify of A.tsx already.
  const std::size_t seen = recorder->size();
  testing::write_file(root / "islands/A.tsx", "2");
  ASSERT_TRUE(recorder->wait_for(is(WatchKind::Modify, root / "islands/A.tsx"), seen));
  // Only an islands file changed, so it goes out as an update, not a reload.
  EXPECT_EQ(drain(rx), std::vector<std::string>{hmr_update_text()});
  EXPECT_EQ(version.load(), 4u);
}

}  // namespace
}  // namespace zoruze::dev
