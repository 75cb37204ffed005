// Compiler diagnostics: data until the renderer draws them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zoruze::js {

// Byte offsets into the source text, [start, end).
struct Span {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

struct Label {
  Span span;
  std::string text;  // may be empty: the span is marked without a note
};

struct Diagnostic {
  std::string message;              // one line, e.g. "Unexpected token"
  std::vector<Label> labels;        // the first is the primary one
  std::string help;                 // optional footer
  std::vector<std::string> causes;  // optional cause chain, outermost first
  std::vector<Diagnostic> related;  // optional related diagnostics
};

}  // namespace zoruze::js
