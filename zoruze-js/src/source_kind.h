// The source kind of a file from its path's last extension.
#pragma once

#include <string_view>

#include "ast.h"

namespace zoruze::js {

// ts, tsx, mts, cts, js, jsx, mjs, cjs; `*.d.ts` (and .d.mts/.d.cts) are declarations; any
// other extension, or none, is TypeScript with JSX decided by syntax.
SourceKind source_kind_from_path(std::string_view path);

}  // namespace zoruze::js
