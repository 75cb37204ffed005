// The production client build: from the runtime entry and every island, each module of the
// graph is compiled once, minified and written as "{stem}.{hash}.js" in dist/client, its
// imports pointing at the files of its dependencies ("./{file}"). Emission is depth first, so
// every dependency is written (and named by its content hash) before its importers are hashed:
// a changed leaf renames exactly the modules above it. manifest.json is written last.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "build.h"
#include "build_internal.h"
#include "css.h"
#include "dir_reader.h"
#include "file_io.h"
#include "front_end.h"
#include "text.h"
#include "zoruze_core.h"

namespace zoruze::build {

namespace fs = std::filesystem;

namespace {

// Lets paths key the unordered containers of BuildState, which need a hash functor.
struct PathHash {
  std::size_t operator()(const fs::path& p) const { return fs::hash_value(p); }
};

// One per build_client call. modules remembers each written source, so a module imported from
// several places is compiled and written once. visiting holds the paths on the current descent, so
// meeting one again means an import cycle.
struct BuildState {
  std::unordered_map<fs::path, std::string, PathHash> modules;  // source path -> file name
  std::unordered_set<fs::path, PathHash> visiting;              // the current import chain
};

// A file name part that is not valid UTF-8 is replaced by a fixed ASCII word, so output names and
// manifest keys stay UTF-8.
std::string valid_utf8_or(const std::string& text, std::string_view fallback) {
  return text::is_valid_utf8(text) ? text : std::string(fallback);
}

Result<std::string> read_source(const fs::path& path) {
  auto text = file_io::read_utf8_file(path);
  if (!text.ok()) return std::move(text).error().context("読み込み失敗: " + text::lossy_path_text(path));
  return std::move(text).value();
}

Result<std::string> emit(const ZoruzeCore& core, const fs::path& path, const fs::path& out_dir,
                         BuildState& state);

// CSS is neither compiled nor scanned for imports. It becomes the style-injecting shim, identified
// by its bare file name and hashed on the shim text, e.g. styles/a.css with a shim hashing to
// 0a1b2c3d is written as a.css.0a1b2c3d.js.
Result<std::string> emit_css(const fs::path& path, const fs::path& out_dir, BuildState& state) {
  ZORUZE_TRY(std::string css, read_source(path));
  const std::string id = valid_utf8_or(path.filename().string(), "style.css");
  const std::string code = css::css_shim(id, css);
  const std::string name =
      valid_utf8_or(path.stem().string(), "style") + ".css." + content_hash(code) + ".js";
  ZORUZE_CHECK(write_file(out_dir / name, code));
  state.modules.emplace(path, name);
  return name;
}

Result<std::string> emit(const ZoruzeCore& core, const fs::path& path, const fs::path& out_dir,
                         BuildState& state) {
  // The memo check comes before the cycle check, so a leaf reached by two importers (a diamond) is
  // returned by name rather than taken for a cycle.
  if (auto it = state.modules.find(path); it != state.modules.end()) return it->second;
  if (css::is_css(path)) return emit_css(path, out_dir, state);
  // This build names a module only after its dependencies are hashed, which a cycle makes
  // impossible, so a path already on the descent is an error.
  if (state.visiting.contains(path))
    return Error("循環依存を検出: " + text::lossy_path_text(path) + " (Phase 1 buildは循環未対応)");

  state.visiting.insert(path);
  ZORUZE_TRY(std::string source, read_source(path));
  ZORUZE_TRY(BundleModule module, transform_for_bundle(path, source, core));
  // Dependencies are emitted first and each placeholder becomes "./" plus the dependency's hashed
  // file name. The hash below therefore covers the dependencies' names, and a changed leaf renames
  // every importer above it.
  for (const DepRef& dep : module.deps) {
    ZORUZE_TRY(std::string dep_name, emit(core, dep.resolved_path, out_dir, state));
    replace_all(module.code, dep.placeholder, "./" + dep_name);
  }
  state.visiting.erase(path);

  // E.g. islands/counter.tsx whose final code hashes to 0a1b2c3d becomes counter.0a1b2c3d.js; stem
  // drops only the last extension.
  const std::string name =
      valid_utf8_or(path.stem().string(), "module") + "." + content_hash(module.code) + ".js";
  ZORUZE_CHECK(write_file(out_dir / name, module.code));
  state.modules.emplace(path, name);
  return name;
}

// stat follows symbolic links, so a dangling link counts as absent.
bool exists_following_links(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool is_directory_following_links(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// One open, the bytes in as few writes as the kernel takes, one close: no stdio buffer
// (whose first write costs an fstat and splits a large text in two).
Result<void> write_file(const fs::path& path, std::string_view bytes) {
  int fd;
  // An open interrupted by a signal is retried; 0666 is still narrowed by the process umask.
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::from_errno(errno);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  // write may take fewer bytes than asked, so the pointer advances by what was written until
  // nothing is left.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved before close, which can overwrite it.
      const int write_errno = errno;
      ::close(fd);
      return Error::from_errno(write_errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // An interrupted close is not retried or reported; any other close error is returned, as it can
  // mean the data did not reach the file.
  if (::close(fd) != 0 && errno != EINTR) return Error::from_errno(errno);
  return Ok{};
}

// Only the low 32 bits are printed, zero-padded: a low word of 0x00ab12cd gives "00ab12cd". buf
// holds eight digits and the terminator.
std::string content_hash(std::string_view bytes) {
  const std::uint64_t h = XXH3_64bits(bytes.data(), bytes.size());
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(h & 0xffffffffu));
  return buf;
}

// An empty pattern would match everywhere and is ignored. Scanning resumes after the inserted
// text, so a replacement containing the pattern is not replaced again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

Error unresolved_import_error(std::string_view specifier, const fs::path& dir, Error resolver_error) {
  return Error("解決失敗 " + std::string(specifier) + " (from " + text::lossy_path_text(dir) +
               "): " + resolver_error.one_line());
}

Result<BundleModule> transform_for_bundle(const fs::path& path, std::string_view source,
                                          const ZoruzeCore& core) {
  ZORUZE_TRY(front_end::Compiled compiled,
             front_end::compile(path, source, core.client_defines, front_end::ErrorStyle::Joined));
  // Relative specifiers resolve from the file's directory; a bare file name resolves from the
  // project root.
  const fs::path dir = path.has_parent_path() ? path.parent_path() : core.root;

  BundleModule module;
  for (const front_end::ModuleSource& src : front_end::top_level_module_sources(*compiled.program)) {
    const std::string_view specifier = src.literal->value;
    // Absolute paths, URLs and data: specifiers are left as written and get no placeholder.
    if (specifier.starts_with("/") || specifier.find("://") != std::string_view::npos ||
        specifier.starts_with("data:"))
      continue;
    auto resolved = core.resolver.resolve(dir, specifier);
    if (!resolved.ok()) return unresolved_import_error(specifier, dir, std::move(resolved).error());
    // Numbered in import order. The closing "__" keeps __ZORUZE_DEP_1__ from matching inside
    // __ZORUZE_DEP_10__ in replace_all.
    DepRef dep{"__ZORUZE_DEP_" + std::to_string(module.deps.size()) + "__", std::move(resolved).value()};
    front_end::replace_module_source(compiled, src.literal, dep.placeholder);
    module.deps.push_back(std::move(dep));
  }
  // Printed only after every resolved literal holds its placeholder.
  module.code = front_end::print(compiled, source, /*minify=*/true);
  return module;
}

Result<std::vector<fs::path>> island_entries(const fs::path& islands_dir) {
  ZORUZE_TRY(DirReader reader, DirReader::open(islands_dir));
  std::vector<fs::path> islands;
  DirEntry entry;
  // An entry the listing fails to read is passed over silently; after a failed read the
  // listing cannot go on, so it ends there.
  for (auto more = reader.next(entry); more.ok() && *more; more = reader.next(entry)) {
    fs::path path = islands_dir / entry.name;
    if (is_transformable(path)) islands.push_back(std::move(path));
  }
  return islands;
}

std::string manifest_text(const std::optional<std::string>& runtime,
                          const std::vector<std::pair<std::string, std::string>>& islands) {
  // E.g. runtime "r.js" and one island counter gives a "runtime" line and then a line "counter":
  // "counter.0a1b2c3d.js" inside "islands". Every island line but the last ends with a comma.
  std::string out = "{\n  \"runtime\": ";
  out += runtime ? text::json_string(*runtime) : "null";
  out += ",\n  \"islands\": {\n";
  for (std::size_t i = 0; i < islands.size(); ++i) {
    out += "    " + text::json_string(islands[i].first) + ": " + text::json_string(islands[i].second);
    out += i + 1 < islands.size() ? ",\n" : "\n";
  }
  // With no islands an empty line stands between the braces of "islands".
  if (islands.empty()) out += "\n";
  out += "  }\n}\n";
  return out;
}

Result<ClientBuild> build_client(const ZoruzeCore& core, const fs::path& dist) {
  const fs::path out_dir = dist / "client";
  std::error_code ec;
  // An existing directory is not an error for create_directories.
  fs::create_directories(out_dir, ec);
  if (ec) return Error::from_error_code(ec).context("dist作成失敗: " + text::lossy_path_text(out_dir));

  BuildState state;
  std::optional<std::string> runtime;
  // The runtime is optional: when this file is absent, the manifest says "runtime": null.
  const fs::path runtime_entry = core.root / "node_modules/@zoruze-dev/runtime/client/islands.js";
  if (exists_following_links(runtime_entry)) {
    ZORUZE_TRY(std::string name, emit(core, runtime_entry, out_dir, state));
    runtime = std::move(name);
  }

  std::vector<fs::path> island_paths;
  const fs::path islands_dir = core.root / "islands";
  if (is_directory_following_links(islands_dir)) {
    ZORUZE_TRY(island_paths, island_entries(islands_dir));
    // The listing comes in OS order. Sorting fixes the manifest's island order from run to run.
    std::sort(island_paths.begin(), island_paths.end());
  }

  std::vector<std::pair<std::string, std::string>> islands;
  for (const fs::path& island : island_paths) {
    std::string name = valid_utf8_or(island.stem().string(), "island");
    ZORUZE_TRY(std::string file, emit(core, island, out_dir, state));
    islands.emplace_back(std::move(name), std::move(file));
  }

  ZORUZE_CHECK(write_file(out_dir / "manifest.json", manifest_text(runtime, islands)));
  // module_count counts distinct source paths written, runtime and CSS included, so a module
  // shared by islands counts once.
  return ClientBuild{out_dir, state.modules.size(), islands.size()};
}

}  // namespace zoruze::build
