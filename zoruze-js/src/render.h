// The graphical report of a compiler diagnostic: the message with its cause chain, the
// labelled source excerpts drawn with box-drawing characters, the help footer and the related
// diagnostics. Plain text only (no colour, no escape sequences), lines wrapped at a width.
//
//   × Unexpected token
//    ╭─[/app/src/a.ts:1:9]
//  1 │ let x = ;
//    ·         ┬
//    ·         ╰── here
//  2 │ next line
//    ╰────
//   help: Try inserting a semicolon here
#pragma once

#include <string>
#include <string_view>

#include "diagnostic.h"

namespace zoruze::js {

struct RenderOptions {
  int width = 200;         // columns; longer lines are wrapped, long words broken
  int context_lines = 1;   // source lines shown before and after each labelled line
  int tab_width = 4;
};

// One report, every line ending in a line feed. `source_name` heads each excerpt. A diagnostic
// with an empty message and nothing else renders as the empty text.
std::string render_diagnostic(const Diagnostic& diagnostic, std::string_view source_name,
                              std::string_view source, const RenderOptions& options = {});

}  // namespace zoruze::js
