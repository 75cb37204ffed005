// Placeholder until the compiler front end lands: every compile fails.
#include "front_end.h"

namespace zoruze::front_end {

Result<Compiled> compile(const std::filesystem::path& path, std::string_view, const ClientDefines&,
                         ErrorStyle) {
  return Error("parse error in " + path.string() + ": the compiler is not built yet");
}

std::vector<ModuleSource> top_level_module_sources(js::Program&) { return {}; }

void replace_module_source(Compiled&, js::StringLiteral*, std::string_view) {}

std::string print(const Compiled&, std::string_view, bool) { return {}; }

}  // namespace zoruze::front_end
