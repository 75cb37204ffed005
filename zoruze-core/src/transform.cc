// transform::transform_file: the front end, the specifier rewrite of the Mode, readable print.
#include "transform.h"

#include <cstdio>
#include <mutex>

#include "front_end.h"
#include "printer.h"
#include "text.h"
#include "transforms.h"

namespace zoruze::transform {

namespace fs = std::filesystem;

// Takes the tables by value and hands that same object back on every path, so any change
// apply_defines makes to them reaches the caller. With no defines, no possible match or an
// unbuildable config, nothing is touched.
js::Semantic apply_client_defines(js::Arena& arena, js::Semantic semantic, js::Program& program,
                                  const ClientDefines& defines) {
  // where nothing can match, the configuration would change nothing: none is built
  if (defines.empty() || !js::defines_may_match(semantic, defines)) return semantic;
  js::DefineConfig config;
  // one unusable key or value disables every define of this compile, silently
  if (!js::build_define_config(arena, defines, config)) return semantic;
  js::apply_defines(program, semantic, config);
  return semantic;
}

namespace {

// Guards stderr so that warnings from compiles running on several threads come out as whole lines
// rather than interleaved bytes.
std::mutex stderr_mutex;

void warn_line(const std::string& line) {
  std::lock_guard<std::mutex> lock(stderr_mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Specifiers a client compile leaves as written: root-absolute paths such as "/x.js", anything
// holding "://", and data: URLs.
bool skipped_in_client(std::string_view s) {
  return s.starts_with("/") || s.find("://") != std::string_view::npos || s.starts_with("data:");
}

void rewrite_client(front_end::Compiled& compiled, const fs::path& root, const fs::path& path,
                    const resolve::Resolver& resolver, std::vector<fs::path>* resolved_imports) {
  // Imports resolve from the importing file's directory. A bare name such as "a.ts" has an empty
  // parent, and "/" is its own parent; both fall back to the root.
  fs::path dir = path.parent_path();
  if (dir.empty() || dir == path) dir = root;
  for (const front_end::ModuleSource& src : front_end::top_level_module_sources(*compiled.program)) {
    const std::string_view specifier = src.literal->value;
    if (skipped_in_client(specifier)) continue;
    auto resolved = resolver.resolve(dir, specifier);
    // A failed resolution is only warned about. The specifier stays as written, the compile goes
    // on, and nothing is appended to `resolved_imports`.
    if (!resolved.ok()) {
      warn_line("[zoruze] 解決失敗 " + std::string(specifier) + " (from " +
                text::lossy_path_text(dir) + "): " + resolved.error().one_line() + "\n");
      continue;
    }
    // The literal becomes the URL that fs_path_to_url gives for the resolved file relative to
    // `root`.
    front_end::replace_module_source(compiled, src.literal, resolve::fs_path_to_url(root, *resolved));
    if (resolved_imports) resolved_imports->push_back(std::move(*resolved));
  }
}

void rewrite_server(front_end::Compiled& compiled) {
  for (const front_end::ModuleSource& src : front_end::top_level_module_sources(*compiled.program)) {
    // Only import declarations are touched; re-exports and other module sources keep their
    // specifiers.
    if (src.declaration != front_end::SourceDeclaration::Import) continue;
    // A CSS import, "./page.module.css" included, becomes an empty JavaScript module from a data:
    // URL, so server code loads without the stylesheet while the import statement itself stays.
    if (src.literal->value.ends_with(".css"))
      front_end::replace_module_source(compiled, src.literal, "data:text/javascript,");
  }
}

}  // namespace

Result<std::string> transform_file(const fs::path& root, const fs::path& path,
                                   std::string_view source, Mode mode,
                                   const resolve::Resolver& resolver, const ClientDefines& defines,
                                   std::vector<fs::path>* resolved_imports) {
  // A parse failure returns here with compile's rendered report, before any rewrite.
  ZORUZE_TRY(front_end::Compiled compiled,
             front_end::compile(path, source, defines, front_end::ErrorStyle::Rendered));
  if (mode == Mode::Client)
    rewrite_client(compiled, root, path, resolver, resolved_imports);
  else
    rewrite_server(compiled);
  std::string out, error;
  // Printing is checked against `source`. When it fails, the report follows a "transform error"
  // line and no partial output is returned.
  if (!js::print_checked(*compiled.program, source, js::PrintOptions{}, out, error))
    return Error("transform error\n" + error);
  return out;
}

}  // namespace zoruze::transform
