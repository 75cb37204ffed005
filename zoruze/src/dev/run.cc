#include "commands.h"

namespace zoruze::commands {

Result<void> dev(const std::filesystem::path&, std::uint16_t) {
  return Error("zoruze dev: the development server is not built yet");
}

}  // namespace zoruze::commands
