// The file side of prerender: the route list from dist/server/routes, where each page lands,
// the asset copy and the _headers file.
//
// Routes, for files under dist/server/routes:
//   index.js -> /    about.js -> /about    blog/index.js -> /blog    .js -> /
//   api/hello.js, blog/[slug].js, style.css -> none
#include "prerender.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "build.h"
#include "dir_reader.h"
#include "text.h"

namespace zoruze::prerender {
namespace fs = std::filesystem;

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The copy follows links to directories; `descent` holds the source directories being copied
// (outermost first) and `target_root` the destination's identity, so neither a link cycle nor a
// destination inside the source makes the copy endless.
Result<void> copy_tree(const fs::path& src, const fs::path& dst, std::vector<DirIdentity>& descent,
                       const std::optional<DirIdentity>& target_root) {
  ZORUZE_TRY(DirReader reader, DirReader::open(src));
  ZORUZE_TRY(const DirIdentity self, reader.identity());
  descent.push_back(self);

  DirEntry entry;
  while (true) {
    ZORUZE_TRY(const bool more, reader.next(entry));
    if (!more) break;
    const std::string_view name = entry.name;
    const fs::path source = src / name;
    const fs::path target = dst / name;

    struct stat st;
    if (::stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const DirIdentity id(st.st_dev, st.st_ino);
      if (std::find(descent.begin(), descent.end(), id) != descent.end()) continue;
      if (target_root && *target_root == id) continue;
      std::error_code ec;
      fs::create_directories(target, ec);
      if (ec) return Error::from_error_code(ec);
      ZORUZE_CHECK(copy_tree(source, target, descent, target_root));
      continue;
    }
    // copy_file copies the contents and gives the target the source's permission bits, also
    // when it replaces an existing file.
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return Error::from_error_code(ec);
  }
  descent.pop_back();
  return Ok{};
}

}  // namespace

Result<std::vector<fs::path>> walk(const fs::path& dir) { return build::walk_files(dir); }

Result<void> copy_dir(const fs::path& src, const fs::path& dst) {
  std::optional<DirIdentity> target_root;
  struct stat st;
  if (::stat(dst.c_str(), &st) == 0) target_root.emplace(st.st_dev, st.st_ino);
  std::vector<DirIdentity> descent;
  return copy_tree(src, dst, descent, target_root);
}

Result<void> write_headers_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Error::from_errno(errno);
  std::string_view rest = STATIC_HEADERS;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Error::from_errno(err);
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return Error::from_errno(errno);
  return Ok{};
}

std::optional<std::string> route_of(std::string_view relative) {
  if (!ends_with(relative, ".js")) return std::nullopt;
  std::string_view stem = relative.substr(0, relative.size() - 3);
  if (stem.starts_with("api/")) return std::nullopt;
  if (stem.find('[') != std::string_view::npos) return std::nullopt;
  if (stem == "index") return std::string("/");
  if (ends_with(stem, "/index")) stem.remove_suffix(6);
  return "/" + std::string(stem);
}

Result<std::vector<std::string>> collect_static_routes(const fs::path& root) {
  const fs::path dir = root / "dist/server/routes";
  std::vector<std::string> routes;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return routes;
  ZORUZE_TRY(std::vector<fs::path> files, walk(dir));
  for (const fs::path& file : files) {
    // The walk lists every file as dir joined with names, so the relative path is the rest of
    // the components; lexically_relative fails only on a path outside `dir`.
    fs::path relative = file.lexically_relative(dir);
    if (relative.empty() || *relative.begin() == "..") continue;
    std::string rel = text::lossy_path_text(relative);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    if (auto route = route_of(rel)) routes.push_back(std::move(*route));
  }
  // std::string orders by unsigned bytes (char_traits<char>::lt).
  std::stable_sort(routes.begin(), routes.end());
  return routes;
}

fs::path page_path(const fs::path& out, std::string_view route) {
  if (route == "/") return out / "index.html";
  while (route.starts_with('/')) route.remove_prefix(1);
  return out / (std::string(route) + "/index.html");
}

}  // namespace zoruze::prerender
