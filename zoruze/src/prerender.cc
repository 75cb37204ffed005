#include "commands.h"

namespace zoruze::commands {

Result<void> prerender(const std::filesystem::path&, const std::filesystem::path&) {
  return Error("zoruze prerender: not built yet");
}

}  // namespace zoruze::commands
