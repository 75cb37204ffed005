// The compile front end shared by the dev compile (transform::transform_file) and the
// production builds: parse, scopes (errors discarded), client defines, TypeScript and JSX
// transforms; then access to the top-level module sources for a specifier rewrite, and
// printing. One arena per compiled file, released with the Compiled value.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arena.h"
#include "ast.h"
#include "env.h"
#include "error.h"

namespace zoruze::front_end {

// How errors of the parser and the transformer become the error message.
enum class ErrorStyle {
  Rendered,  // "parse error\n{report}" / "transform error\n{report}" (graphical report)
  Joined,    // "parse error in {path}: {m1; m2}" / "transform error in {path}: {...}"
};

struct Compiled {
  std::unique_ptr<js::Arena> arena;
  js::Program* program = nullptr;  // points into `arena` and into the caller's source text
};

// `source` must outlive the result: the tree points into it.
Result<Compiled> compile(const std::filesystem::path& path, std::string_view source,
                         const ClientDefines& defines, ErrorStyle style);

enum class SourceDeclaration { Import, ExportAll, ExportNamed };

struct ModuleSource {
  SourceDeclaration declaration;
  js::StringLiteral* literal;
};

// The source literals of the top-level import, export-all and export-from declarations, in
// statement order. Nothing nested (dynamic import, require) is included.
std::vector<ModuleSource> top_level_module_sources(js::Program& program);

// Replaces the literal's value; it is printed as a fresh double-quoted string.
void replace_module_source(Compiled& compiled, js::StringLiteral* literal, std::string_view value);

// Readable (tabs, one statement per line, comments) or minified text.
std::string print(const Compiled& compiled, std::string_view source, bool minify);

}  // namespace zoruze::front_end
