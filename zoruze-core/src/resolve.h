// The module resolver (Node.js resolution with browser conditions) and development URLs.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "error.h"

namespace zoruze::resolve {

// Extensions ".tsx" ".ts" ".jsx" ".js" ".mjs" ".json"; conditions browser/import/module/default;
// main fields module, browser, main. Its caches (file status, real paths, package manifests)
// are shared by all threads and never forget an answer. Safe to call from many threads.
class Resolver {
 public:
  Resolver();
  ~Resolver();
  Resolver(Resolver&&) noexcept;
  Resolver& operator=(Resolver&&) noexcept;

  // The real path of the resolved file followed by the specifier's query and fragment, or an
  // error whose message describes the failure (what was tried).
  Result<std::filesystem::path> resolve(const std::filesystem::path& dir,
                                        std::string_view specifier) const;

  // True when some successful resolve() returned `real_path` (without its query or fragment).
  bool has_resolved(const std::filesystem::path& real_path) const;

  // Reads the manifest of each package that root's package.json lists in "dependencies" and
  // that root/node_modules holds into the caches, so the first compiles that import them do not
  // parse them. Resolves nothing (has_resolved does not change) and reports nothing: a broken
  // manifest is reported by the resolve() that needs it.
  void preload_dependencies(const std::filesystem::path& root) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

Resolver make_resolver();

// "/" + path relative to root when root leads path (component-wise), else "/@fs" + path.
// Nothing is escaped; invalid UTF-8 becomes U+FFFD.
std::string fs_path_to_url(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace zoruze::resolve
