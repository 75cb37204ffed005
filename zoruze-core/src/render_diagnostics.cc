// The text of failed compiles: each diagnostic's graphical report after a line feed, or the
// plain messages when the reports come out blank.
#include <string>

#include "render.h"
#include "text.h"
#include "transform.h"

namespace zoruze::transform {

std::string render_diagnostics(const std::filesystem::path& path, std::string_view source,
                               std::span<const js::Diagnostic> diagnostics) {
  std::string name = text::lossy_path_text(path);
  js::RenderOptions options;
  options.width = 200;
  options.context_lines = 1;
  options.tab_width = 4;
  std::string out;
  for (const js::Diagnostic& d : diagnostics) {
    out += '\n';
    out += js::render_diagnostic(d, name, source, options);
  }
  if (!text::trim_white_space(out).empty()) return out;
  std::string joined;
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    if (i > 0) joined += "; ";
    joined += diagnostics[i].message;
  }
  return joined;
}

}  // namespace zoruze::transform
