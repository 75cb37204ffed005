#include "transform.h"

namespace zoruze::transform {

Result<std::string> transform_file(const std::filesystem::path&, const std::filesystem::path&,
                                   std::string_view, Mode, const resolve::Resolver&,
                                   const ClientDefines&) {
  return Error("transform error\nthe compiler is not built yet");
}

std::string render_diagnostics(const std::filesystem::path&, std::string_view,
                               std::span<const js::Diagnostic> diagnostics) {
  std::string out;
  for (const auto& d : diagnostics) out += (out.empty() ? "" : "; ") + d.message;
  return out;
}

}  // namespace zoruze::transform
