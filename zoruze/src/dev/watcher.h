// The dev server's file watcher: Linux inotify on the application root, recursive (new
// directories are watched as they appear and scanned for entries made before their watch), on
// a thread of its own; and the callback that turns file changes into an HMR message and a rise
// of the SSR version, at most once per 100 ms: the first change at once, the changes that came
// inside the window together when it ends.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "error.h"

namespace zoruze::dev {

struct DevState;  // dev/state.h
class HmrSender;  // dev/hmr_channel.h

enum class WatchKind { Create, Modify, Remove, Access, Rescan, Other };

struct WatchEvent {
  WatchKind kind = WatchKind::Other;
  std::vector<std::filesystem::path> paths;  // absolute
};

// One item reported by the watcher: an event or an error report.
using WatchItem = std::variant<WatchEvent, Error>;

inline constexpr std::chrono::milliseconds watch_debounce{100};

// False when the lossy text of the whole path contains "/node_modules/", "/.git/", "/dist/" or
// "/target/".
bool is_watched_path(const std::filesystem::path& path);

// The callback's state: where it sends, and when the last change was accepted.
class WatchCallback {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // last_change starts one second before now().
  explicit WatchCallback(std::shared_ptr<DevState> state, Now now = Clock::now);
  // Without a DevState (tests): sends on `hmr_tx`, raises `ssr_version`; both must outlive it.
  WatchCallback(const HmrSender& hmr_tx, std::atomic<std::uint64_t>& ssr_version,
                Now now = Clock::now);

 private:
  friend void on_watch_event(WatchCallback& callback, const WatchItem& item);
  friend std::optional<std::chrono::steady_clock::duration> flush_watch_callback(
      WatchCallback& callback);
  // How long ago the last change was accepted; a clock reading before it counts as no time.
  Clock::duration since_last_change(Clock::time_point now) const;
  void announce(bool update);

  std::shared_ptr<DevState> state_;  // keeps the targets alive
  const HmrSender* hmr_tx_;
  std::atomic<std::uint64_t>* ssr_version_;
  Now now_;
  std::mutex mutex_;
  Clock::time_point last_change_;
  // Changes kept inside the window, sent when it ends: whether there are any, and whether every
  // path among them contains "/islands/".
  bool pending_ = false;
  bool pending_update_ = true;
};

// Drops errors and events other than create/modify/remove, and ignored paths; debounces on
// last_change; raises ssr_version; sends "update" when every retained path contains
// "/islands/", else "reload". A change inside the window is kept for flush_watch_callback: an
// editor's save is a truncation and then a write, and a page reloaded on the first alone would
// show the empty file until the next save.
void on_watch_event(WatchCallback& callback, const WatchItem& item);

// Sends the changes kept inside the window once it has ended (one message, as on_watch_event
// would for all their paths at once, and the window starts again). Returns how long until it
// must be called again, or none while nothing is kept.
std::optional<std::chrono::steady_clock::duration> flush_watch_callback(WatchCallback& callback);

// A running inotify watch; releasing it stops its thread (no call of the handler after).
class Watcher {
 public:
  using Handler = std::function<void(const WatchItem&)>;
  // Called on the watcher's thread after each batch of events and when the time it last asked
  // for has passed; returns how long until it wants to be called again (none: only after the
  // next events).
  using Tick = std::function<std::optional<std::chrono::steady_clock::duration>()>;
  // Whether to watch a directory below the root (and so its subtree); empty: every directory.
  using DirFilter = std::function<bool(const std::filesystem::path&)>;

  // Watches `root` recursively; `handler` is called on the watcher's thread, one item at a time.
  // Fails with the operating system's error when the root cannot be watched.
  static Result<Watcher> start(std::filesystem::path root, Handler handler,
                               DirFilter watch_dir = {}, Tick tick = {});

  Watcher(Watcher&&) noexcept;
  Watcher& operator=(Watcher&&) noexcept;
  ~Watcher();

  struct Impl;

 private:
  explicit Watcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The dev server's watcher: on_watch_event with a WatchCallback for `state`, on a copy of root.
Result<Watcher> start_watcher(const std::filesystem::path& root, std::shared_ptr<DevState> state);

}  // namespace zoruze::dev
