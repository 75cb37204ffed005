// The production server build: every source file under routes, islands, components and lib is
// compiled on its own (readable, no resolution) to dist/server/<same path>.js. The only work
// across files is a textual rewrite of relative specifiers to the names this build writes.
#include <sys/stat.h>

#include <system_error>

#include "build.h"
#include "build_internal.h"
#include "file_io.h"
#include "front_end.h"
#include "text.h"
#include "zoruze_core.h"

namespace zoruze::build {

namespace fs = std::filesystem;

namespace {

bool is_directory_following_links(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `path` relative to `root` by whole components, or nullopt when root does not lead it.
std::optional<fs::path> relative_to(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return std::nullopt;
  }
  fs::path rel;
  for (; p != path.end(); ++p) rel /= *p;
  return rel;
}

// `made_dir` is the last output directory made: files of one source directory come in a row,
// so most of them skip create_directories and its stat.
Result<void> compile_to(const ZoruzeCore& core, const fs::path& path, const fs::path& target,
                        fs::path& made_dir) {
  auto source = file_io::read_utf8_file(path);
  if (!source.ok())
    return std::move(source).error().context("読み込み失敗: " + text::lossy_path_text(path));
  ZORUZE_TRY(front_end::Compiled compiled,
             front_end::compile(path, *source, core.client_defines, front_end::ErrorStyle::Joined));
  for (const front_end::ModuleSource& src : front_end::top_level_module_sources(*compiled.program)) {
    if (auto rewritten = server_specifier(src.literal->value))
      front_end::replace_module_source(compiled, src.literal, *rewritten);
  }
  const std::string code = front_end::print(compiled, *source, /*minify=*/false);

  fs::path dir = target.parent_path();
  if (dir.native() != made_dir.native()) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Error::from_error_code(ec);
    made_dir = std::move(dir);
  }
  return write_file(target, code);
}

}  // namespace

std::optional<std::string> server_specifier(std::string_view s) {
  if (s.empty() || s.front() != '.') return std::nullopt;
  if (s.ends_with(".css")) return std::string("data:text/javascript,");
  if (s.ends_with(".tsx") || s.ends_with(".jsx")) return std::string(s.substr(0, s.size() - 4)) + ".js";
  if (s.ends_with(".ts")) return std::string(s.substr(0, s.size() - 3)) + ".js";
  // .mjs sources are written under the extension js like every other source.
  if (s.ends_with(".mjs")) return std::string(s.substr(0, s.size() - 4)) + ".js";
  return std::nullopt;
}

Result<std::size_t> build_server(const ZoruzeCore& core, const fs::path& dist) {
  const fs::path out_dir = dist / "server";
  std::size_t count = 0;
  fs::path made_dir;
  for (const char* name : {"routes", "islands", "components", "lib"}) {
    const fs::path dir = core.root / name;
    if (!is_directory_following_links(dir)) continue;
    ZORUZE_TRY(std::vector<fs::path> files, walk_files(dir));
    for (const fs::path& path : files) {
      if (!is_transformable(path)) continue;
      std::optional<fs::path> rel = relative_to(path, core.root);
      if (!rel) return Error("rel化失敗: " + text::lossy_path_text(path));
      fs::path target = out_dir / *rel;
      target.replace_extension(".js");
      ZORUZE_CHECK(compile_to(core, path, target, made_dir));
      ++count;
    }
  }
  return count;
}

}  // namespace zoruze::build
