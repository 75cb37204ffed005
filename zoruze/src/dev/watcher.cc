// inotify gives one watch per directory, so the watcher keeps a map from watch descriptor to
// directory and adds a watch for every directory that appears. A directory created (or moved
// in) may already hold entries by the time its watch is added; it is scanned right after, and
// each entry found is reported as created, so a `mkdir -p a/b && touch a/b/c` is not lost.
// Symbolic links to directories are not followed (no cycles). The thread polls the inotify
// descriptor and an eventfd that the destructor signals.
#include "dev/watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "dev/hmr_channel.h"
#include "dev/state.h"
#include "text.h"

namespace zoruze::dev {

namespace fs = std::filesystem;

// ---- the callback ----

bool is_watched_path(const fs::path& path) {
  std::string text = text::lossy_path_text(path);
  for (std::string_view ignored : {"/node_modules/", "/.git/", "/dist/", "/target/"}) {
    if (text.find(ignored) != std::string::npos) return false;
  }
  return true;
}

WatchCallback::WatchCallback(std::shared_ptr<DevState> state, Now now)
    : state_(std::move(state)),
      hmr_tx_(&state_->hmr_tx),
      ssr_version_(&state_->ssr_version),
      now_(std::move(now)),
      last_change_(now_() - std::chrono::seconds(1)) {}

WatchCallback::WatchCallback(const HmrSender& hmr_tx, std::atomic<std::uint64_t>& ssr_version,
                             Now now)
    : hmr_tx_(&hmr_tx),
      ssr_version_(&ssr_version),
      now_(std::move(now)),
      last_change_(now_() - std::chrono::seconds(1)) {}

WatchCallback::Clock::duration WatchCallback::since_last_change(Clock::time_point now) const {
  return now > last_change_ ? now - last_change_ : Clock::duration::zero();
}

void WatchCallback::announce(bool update) {
  ssr_version_->fetch_add(1, std::memory_order_seq_cst);
  hmr_tx_->send(update ? hmr_update_text() : hmr_reload_text());
}

void on_watch_event(WatchCallback& cb, const WatchItem& item) {
  const WatchEvent* event = std::get_if<WatchEvent>(&item);
  if (event == nullptr) return;  // error reports are dropped
  if (event->kind != WatchKind::Create && event->kind != WatchKind::Modify &&
      event->kind != WatchKind::Remove) {
    return;
  }
  bool retained = false;
  bool update = true;
  for (const fs::path& p : event->paths) {
    if (!is_watched_path(p)) continue;
    retained = true;
    if (text::lossy_path_text(p).find("/islands/") == std::string::npos) update = false;
  }
  if (!retained) return;
  {
    std::lock_guard lock(cb.mutex_);
    auto now = cb.now_();
    auto elapsed = cb.since_last_change(now);
    if (elapsed < watch_debounce) {
      cb.pending_update_ = cb.pending_ ? cb.pending_update_ && update : update;
      cb.pending_ = true;
      return;
    }
    cb.last_change_ = cb.now_();
    // What was kept goes out with this change.
    if (cb.pending_) update = update && cb.pending_update_;
    cb.pending_ = false;
  }
  cb.announce(update);
}

std::optional<std::chrono::steady_clock::duration> flush_watch_callback(WatchCallback& cb) {
  bool update;
  {
    std::lock_guard lock(cb.mutex_);
    if (!cb.pending_) return std::nullopt;
    auto now = cb.now_();
    auto elapsed = cb.since_last_change(now);
    if (elapsed < watch_debounce) return watch_debounce - elapsed;
    cb.last_change_ = now;
    cb.pending_ = false;
    update = cb.pending_update_;
  }
  cb.announce(update);
  return std::nullopt;
}

// ---- inotify ----

namespace {

constexpr std::uint32_t watch_mask = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF | IN_DONT_FOLLOW |
                                     IN_ONLYDIR;

WatchKind kind_of(std::uint32_t mask) {
  if (mask & IN_Q_OVERFLOW) return WatchKind::Rescan;
  if (mask & IN_CREATE) return WatchKind::Create;
  if (mask & (IN_DELETE | IN_DELETE_SELF)) return WatchKind::Remove;
  if (mask & (IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO)) return WatchKind::Modify;
  if (mask & IN_ACCESS) return WatchKind::Access;
  return WatchKind::Other;
}

}  // namespace

struct Watcher::Impl {
  ~Impl() {
    if (thread.joinable()) {
      std::uint64_t one = 1;
      (void)!::write(stop_fd, &one, sizeof one);
      thread.join();
    }
    if (inotify_fd >= 0) ::close(inotify_fd);
    if (stop_fd >= 0) ::close(stop_fd);
  }

  // Adds a watch on `dir`; with `report`, reports each entry already in it as created. Then
  // the same for each subdirectory. Only the root's failure is an error.
  Result<void> watch_tree(const fs::path& dir, bool report) {
    int wd = ::inotify_add_watch(inotify_fd, dir.c_str(), watch_mask);
    if (wd < 0) return Error::from_errno(errno).context("cannot watch " + text::lossy_path_text(dir));
    dirs[wd] = dir;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& entry = it->path();
      if (report) handler(WatchEvent{WatchKind::Create, {entry}});
      std::error_code type_ec;
      if (it->is_directory(type_ec) && !it->is_symlink(type_ec) && wanted(entry)) {
        (void)watch_tree(entry, report);
      }
    }
    return Ok{};
  }

  bool wanted(const fs::path& dir) const { return !watch_dir || watch_dir(dir); }

  void run() {
    alignas(inotify_event) char buf[65536];
    pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    std::optional<std::chrono::steady_clock::duration> wait;  // none: until the next events
    for (;;) {
      int timeout_ms = -1;
      if (wait) {
        // Rounded up, so the tick is never called before the time it asked for.
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
        timeout_ms = static_cast<int>(std::clamp<decltype(ms)>(ms, 0, 60'000));
      }
      int r = ::poll(fds, 2, timeout_ms);
      if (r < 0) {
        if (errno == EINTR) continue;
        handler(Error::from_errno(errno).context("file watcher"));
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) {
        if (r == 0 && tick) wait = tick();
        continue;
      }
      ssize_t n = ::read(inotify_fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        handler(Error::from_errno(errno).context("file watcher"));
        return;
      }
      for (ssize_t off = 0; off < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        handle(*ev);
      }
      if (tick) wait = tick();
    }
  }

  void handle(const inotify_event& ev) {
    if (ev.mask & IN_Q_OVERFLOW) {
      handler(WatchEvent{WatchKind::Rescan, {root}});
      return;
    }
    auto it = dirs.find(ev.wd);
    if (it == dirs.end()) return;
    if (ev.mask & IN_IGNORED) {
      dirs.erase(it);
      return;
    }
    fs::path path = ev.len > 0 ? it->second / std::string_view(ev.name) : it->second;
    if ((ev.mask & IN_DELETE_SELF) && it->second != root) return;  // reported by the parent
    handler(WatchEvent{kind_of(ev.mask), {path}});
    if ((ev.mask & IN_ISDIR) && (ev.mask & IN_MOVED_FROM)) unwatch_tree(path);
    if ((ev.mask & IN_ISDIR) && (ev.mask & (IN_CREATE | IN_MOVED_TO)) && wanted(path)) {
      (void)watch_tree(path, true);
    }
  }

  // A directory moved away keeps its watches (inotify follows the inode) but its events would
  // carry the old path; it is watched anew if it reappears under the root.
  void unwatch_tree(const fs::path& dir) {
    std::string prefix = dir.string() + "/";
    for (auto it = dirs.begin(); it != dirs.end();) {
      if (it->second == dir || it->second.string().starts_with(prefix)) {
        ::inotify_rm_watch(inotify_fd, it->first);
        it = dirs.erase(it);
      } else {
        ++it;
      }
    }
  }

  fs::path root;
  Handler handler;
  DirFilter watch_dir;
  Tick tick;
  int inotify_fd = -1;
  int stop_fd = -1;
  std::unordered_map<int, fs::path> dirs;
  std::thread thread;
};

Result<Watcher> Watcher::start(fs::path root, Handler handler, DirFilter watch_dir, Tick tick) {
  auto impl = std::make_unique<Impl>();
  impl->root = std::move(root);
  impl->handler = std::move(handler);
  impl->watch_dir = std::move(watch_dir);
  impl->tick = std::move(tick);
  impl->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (impl->inotify_fd < 0) return Error::from_errno(errno);
  impl->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->stop_fd < 0) return Error::from_errno(errno);
  ZORUZE_CHECK(impl->watch_tree(impl->root, false));
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->run(); });
  return Watcher(std::move(impl));
}

Watcher::Watcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Watcher::Watcher(Watcher&&) noexcept = default;
Watcher& Watcher::operator=(Watcher&&) noexcept = default;
Watcher::~Watcher() = default;

Result<Watcher> start_watcher(const fs::path& root, std::shared_ptr<DevState> state) {
  auto callback = std::make_shared<WatchCallback>(std::move(state));
  // Every event below these directories is dropped by is_watched_path, so their subtrees
  // (node_modules can hold thousands of directories) get no watches at all.
  return Watcher::start(
      root, [callback](const WatchItem& item) { on_watch_event(*callback, item); },
      [](const fs::path& dir) { return is_watched_path(dir / ""); },
      [callback] { return flush_watch_callback(*callback); });
}

}  // namespace zoruze::dev
