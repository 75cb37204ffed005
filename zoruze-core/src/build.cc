#include "build.h"

namespace zoruze::build {

Result<std::vector<std::filesystem::path>> walk_files(const std::filesystem::path&) {
  return Error("walk_files is not built yet");
}

}  // namespace zoruze::build
