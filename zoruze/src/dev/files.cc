// The file and module answers: serve_file, transform_response, and the three handlers that
// reach them (serve_or_proxy, serve_fs, ssr_module). Every compile a request waits for runs on
// the runtime's pool, and so does every file read but those of small files of the fallback
// (serve_small_file); the coroutine resumes on its connection's executor. A module compiled for
// the browser has its imports compiled right after its answer is sent (precompile_imports, on
// the runtime's low-priority background thread), so the requests the browser sends for them,
// one round trip later, find them cached.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "css.h"
#include "dev/routes.h"
#include "dev/runtime_asio.h"
#include "dev/state.h"
#include "file_io.h"
#include "text.h"
#include "zoruze_core.h"

namespace zoruze::dev {
namespace fs = std::filesystem;
namespace {

// The resolver reports whether our compiles resolved a real path (files outside the root that
// imports reach); older resolvers without that query allow nothing outside the root.
template <typename R>
bool resolved_by(const R& resolver, const fs::path& real) {
  if constexpr (requires { resolver.has_resolved(real); }) {
    return resolver.has_resolved(real);
  } else {
    return false;
  }
}

// Reads a whole regular file. Opened non-blocking so a FIFO cannot hold a pool thread; anything
// but a regular file fails.
Result<std::string> read_regular_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Error::from_errno(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return Error::from_errno(err);
  }
  auto out = file_io::read_to_end(fd, static_cast<std::size_t>(st.st_size));
  ::close(fd);
  return out;
}

// The size of the regular file that `path` names (links followed); none for anything else.
std::optional<std::size_t> regular_file_size(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::size_t>(st.st_size);
}

// Files up to this size are read on the io thread (see serve_small_file).
constexpr std::size_t inline_read_limit = 64 * 1024;

bool is_under(const fs::path& path, const fs::path& dir) {
  auto p = path.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
    if (d->empty()) continue;  // a trailing separator of dir
    if (p == path.end() || *p != *d) return false;
  }
  return true;
}

// The CSS module shim last made for each file. A shim depends only on the path and the bytes, so
// when a file reads the same bytes as at its last answer the shim is reused (the bytes are
// compared whole: no hash can collide); otherwise it is made again and replaces the entry.
class ShimCache {
 public:
  using Shim = std::shared_ptr<const std::string>;

  // The shim last made for `path` when it was made from the same bytes, else null.
  Shim find(const fs::path& path, std::string_view css) {
    std::shared_ptr<const Entry> entry;
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(path.native());
      if (it != entries_.end()) entry = it->second;
    }
    if (entry && entry->css == css) return entry->shim;
    return nullptr;
  }

  // The shim of `css` read from `path`, made again unless find has it; null when the bytes are
  // not UTF-8.
  Shim shim(const fs::path& path, std::string css) {
    if (Shim found = find(path, css)) return found;
    if (!text::is_valid_utf8(css)) return nullptr;
    auto made = std::make_shared<Entry>();
    made->shim = std::make_shared<const std::string>(
        css::css_shim(text::lossy_path_text(path), css));
    made->css = std::move(css);
    Shim out = made->shim;
    std::lock_guard lock(mutex_);
    entries_[path.native()] = std::move(made);
    return out;
  }

 private:
  struct Entry {
    std::string css;
    Shim shim;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const Entry>> entries_;
};

ShimCache& shim_cache() {
  static ShimCache cache;
  return cache;
}

Response not_found() { return text_response(404, "not found"); }

Response module_response(std::shared_ptr<const std::string> code) {
  Response r;
  r.headers.reserve(2);
  r.headers.emplace_back("Content-Type", "text/javascript; charset=utf-8");
  r.headers.emplace_back("Cache-Control", "no-cache");
  r.shared_body = std::move(code);
  return r;
}

Response file_response(const fs::path& path, std::string bytes) {
  Response r;
  r.headers.emplace_back("Content-Type", std::string(content_type_for(path)));
  r.body = std::move(bytes);
  return r;
}

// The answer of a failed load_module: the error line, the HMR error message, then 500.
Response compile_error_response(const DevState& state, const Error& error) {
  std::string message = error.one_line();
  std::string line = "[zoruze] 変換エラー: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  (void)state.hmr_tx.send(hmr_error_text(message));
  return text_response(500, std::move(message));
}

// The rule of /@fs and ssr-module: a refused name never; else the real path must lie under the
// root or have been resolved by our compiles, and if it exists it must be a regular file.
bool may_serve_outside_fallback(const DevState& state, const fs::path& path) {
  if (is_refused_path(path.native())) return false;
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return false;
  if (is_refused_path(real.native())) return false;
  if (!is_under(real, state.core.root) && !resolved_by(state.core.resolver, real)) return false;
  auto status = fs::status(real, ec);
  if (ec) return status.type() == fs::file_type::not_found;
  return status.type() == fs::file_type::regular || status.type() == fs::file_type::not_found;
}

// A compile for the browser: its code, and the files of the imports it rewrote (none when it
// came from the cache or failed).
struct BrowserCompile {
  Result<ModuleCode> code;
  std::vector<fs::path> imports;
};

// The answer to a compile that ran on the pool: the module, the compile error, or 500 when the
// task itself failed.
Response compiled_response(DevState& state, std::optional<Result<ModuleCode>>& result,
                           const std::string& failure) {
  if (!result) return text_response(500, "compile task (blocking_load_module) failed: " + failure);
  if (*result) return module_response(std::move(*result).value());
  return compile_error_response(state, result->error());
}

// The browser's compile of a source already read: from the cache when a compile ahead of this
// request stored it meanwhile.
BrowserCompile compile_for_browser(const DevState& state, const fs::path& path,
                                   const ModuleSource& source) {
  if (ModuleCode hit = state.core.cached(path, Mode::Client, source.hash)) return {hit, {}};
  BrowserCompile out{ModuleCode{}, {}};
  out.code = state.core.compile(path, Mode::Client, source, &out.imports);
  if (!out.code) out.imports.clear();
  return out;
}

// Queues a compile of each import the browser will ask for next on the background thread:
// modules (whose own imports follow, so the whole graph below is compiled) and CSS shims. Each
// file is queued once at a time. Nothing is reported: a file that fails here fails again, with
// its message, when it is requested. Only files the server would answer are read: the resolver
// reached each one, so the fallback or /@fs serves it, unless its name is refused.
void precompile_imports(const std::shared_ptr<DevState>& state, std::vector<fs::path> imports) {
  for (fs::path& file : imports) {
    const std::string& text = file.native();
    if (text.find_first_of("?#") != std::string::npos || is_refused_path(text)) continue;
    const bool css_file = css::is_css(file);
    if (!css_file && !is_transformable(file)) continue;
    {
      std::lock_guard lock(state->precompiling_mutex);
      if (!state->precompiling.insert(text).second) continue;
    }
    auto precompile = [state, file = std::move(file), css_file] {
      if (css_file) {
        Result<std::string> css = read_regular_file(file);
        if (css) (void)shim_cache().shim(file, std::move(css).value());
      } else if (regular_file_size(file)) {
        if (Result<ModuleSource> source = state->core.read_source(file)) {
          precompile_imports(state, compile_for_browser(*state, file, *source).imports);
        }
      }
      std::lock_guard lock(state->precompiling_mutex);
      state->precompiling.erase(file.native());
    };
    boost::asio::post(background_of(*state->runtime), std::move(precompile));
  }
}

// The answer to a compile that ran on the pool, from its connection's executor. A browser
// compile's imports are queued by a handler posted to that executor, which runs once this
// answer's write has been started: until then no other thread is made busy (on this machine a
// busy processor more delayed the wake-up of the answer's own threads by up to a millisecond).
boost::asio::awaitable<Response> compiled_answer(std::shared_ptr<DevState> state,
                                                  PoolOutcome<BrowserCompile>& outcome) {
  std::optional<Result<ModuleCode>> code;
  if (outcome.value) {
    code.emplace(std::move(outcome.value->code));
    if (!outcome.value->imports.empty()) {
      auto queue = [state, imports = std::move(outcome.value->imports)]() mutable {
        precompile_imports(state, std::move(imports));
      };
      boost::asio::post(co_await boost::asio::this_coro::executor, std::move(queue));
    }
  }
  co_return compiled_response(*state, code, outcome.failure);
}

}  // namespace

boost::asio::awaitable<Response> transform_response(fs::path path, std::shared_ptr<DevState> state,
                                                    Mode mode) {
  // GCC 12 destroys a closure temporary inside a co_await expression twice: closures are
  // named locals throughout this file.
  auto blocking_load_module = [path = std::move(path), task_state = state, mode]() mutable {
    BrowserCompile result{ModuleCode{}, {}};
    if (mode != Mode::Client) {
      result.code = task_state->core.load_module(path, mode);
    } else if (Result<ModuleSource> source = task_state->core.read_source(path)) {
      result = compile_for_browser(*task_state, path, *source);
    } else {
      result.code = std::move(source).error();
    }
    task_state.reset();
    path = fs::path();
    return result;
  };
  auto outcome = co_await on_pool(pool_of(*state->runtime), std::move(blocking_load_module));
  co_return co_await compiled_answer(std::move(state), outcome);
}

boost::asio::awaitable<Response> serve_file(fs::path path, std::shared_ptr<DevState> state) {
  if (css::is_css(path)) {
    // Read, checked and turned into its shim on the pool.
    auto read_shim = [path]() -> ShimCache::Shim {
      Result<std::string> css = read_regular_file(path);
      if (!css) return nullptr;
      return shim_cache().shim(path, std::move(css).value());
    };
    auto outcome = co_await on_pool(pool_of(*state->runtime), std::move(read_shim));
    if (!outcome.value || !*outcome.value) co_return not_found();
    co_return module_response(std::move(*outcome.value));
  }
  if (is_transformable(path)) {
    co_return co_await transform_response(std::move(path), std::move(state), Mode::Client);
  }
  auto read = [path] { return read_regular_file(path); };
  auto outcome = co_await on_pool(pool_of(*state->runtime), std::move(read));
  if (!outcome.value || !outcome.value->ok()) co_return not_found();
  co_return file_response(path, std::move(*outcome.value).value());
}

namespace {

// serve_file for a small regular file of the fallback: the read, the hash and the cache lookup
// take a few microseconds on a page-cached file, less than the two hops to the pool and back,
// so they run here on the io thread. What takes longer (a compile, a CSS shim that must be made
// again) still runs on the pool, and so do the answers the reads cannot settle here.
boost::asio::awaitable<Response> serve_small_file(fs::path path, std::shared_ptr<DevState> state) {
  if (css::is_css(path)) {
    Result<std::string> css = read_regular_file(path);
    if (css) {
      if (ShimCache::Shim shim = shim_cache().find(path, *css)) co_return module_response(shim);
    }
    co_return co_await serve_file(std::move(path), std::move(state));
  }
  if (is_transformable(path)) {
    Result<ModuleSource> source = state->core.read_source(path);
    if (!source) co_return compile_error_response(*state, source.error());
    if (ModuleCode hit = state->core.cached(path, Mode::Client, source->hash)) {
      co_return module_response(std::move(hit));
    }
    auto blocking_compile = [path = std::move(path), task_state = state,
                             source = std::move(source).value()]() mutable {
      BrowserCompile result = compile_for_browser(*task_state, path, source);
      task_state.reset();
      path = fs::path();
      return result;
    };
    auto outcome = co_await on_pool(pool_of(*state->runtime), std::move(blocking_compile));
    co_return co_await compiled_answer(std::move(state), outcome);
  }
  Result<std::string> bytes = read_regular_file(path);
  if (!bytes) co_return not_found();
  co_return file_response(path, std::move(bytes).value());
}

}  // namespace

boost::asio::awaitable<Response> serve_fs(std::shared_ptr<DevState> state, std::string path) {
  fs::path file = "/" + path;
  auto test = [state, file] { return may_serve_outside_fallback(*state, file); };
  auto check = co_await on_pool(pool_of(*state->runtime), std::move(test));
  bool allowed = check.value.value_or(false);
  if (!allowed) co_return text_response(403, "forbidden");
  co_return co_await serve_file(std::move(file), std::move(state));
}

boost::asio::awaitable<Response> ssr_module(std::shared_ptr<DevState> state, SsrModuleQuery query) {
  fs::path file = query.path;
  if (!is_transformable(file)) co_return text_response(403, "forbidden");
  auto test = [state, file] { return may_serve_outside_fallback(*state, file); };
  auto check = co_await on_pool(pool_of(*state->runtime), std::move(test));
  bool allowed = check.value.value_or(false);
  if (!allowed) co_return text_response(403, "forbidden");
  co_return co_await transform_response(std::move(file), std::move(state), Mode::Server);
}

boost::asio::awaitable<Response> serve_or_proxy(std::shared_ptr<DevState> state, Request request) {
  if (request.method == "GET") {
    if (auto candidate = fallback_candidate(state->core.root, request.target)) {
      std::optional<std::size_t> size = regular_file_size(*candidate);
      if (size && *size <= inline_read_limit) {
        co_return co_await serve_small_file(std::move(*candidate), std::move(state));
      }
      if (size) co_return co_await serve_file(std::move(*candidate), std::move(state));
    }
  }
  co_return co_await proxy_to_sidecar(std::move(state), std::move(request));
}

}  // namespace zoruze::dev
