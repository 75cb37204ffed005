// The compile pipeline of one source file: parse, scopes, client defines, TypeScript and JSX
// transforms, specifier rewrite by Mode, print.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"
#include "env.h"
#include "error.h"
#include "mode.h"
#include "resolve.h"
#include "semantic.h"

namespace zoruze::transform {

// The compiled JavaScript, or "parse error\n{report}" / "transform error\n{report}". With
// `resolved_imports`, a client compile also appends the file of each import it rewrote.
Result<std::string> transform_file(const std::filesystem::path& root,
                                   const std::filesystem::path& path, std::string_view source,
                                   Mode mode, const resolve::Resolver& resolver,
                                   const ClientDefines& defines,
                                   std::vector<std::filesystem::path>* resolved_imports = nullptr);

// Applies the client defines to `program` and returns the scope tables to use next (the same
// tables when nothing was applied). Any key that is not a dotted name, or any value that does
// not parse as an expression, disables every define for this compile without a message.
js::Semantic apply_client_defines(js::Arena& arena, js::Semantic semantic, js::Program& program,
                                  const ClientDefines& defines);

// The graphical report of `diagnostics` (non-empty) over `source`, each report preceded by a
// line feed; falls back to the messages joined by "; " when the report is blank.
std::string render_diagnostics(const std::filesystem::path& path, std::string_view source,
                               std::span<const js::Diagnostic> diagnostics);

}  // namespace zoruze::transform
