#include "build.h"

namespace zoruze::build {

Result<ClientBuild> build_client(const ZoruzeCore&, const std::filesystem::path&) {
  return Error("the client build is not built yet");
}

Result<std::size_t> build_server(const ZoruzeCore&, const std::filesystem::path&) {
  return Error("the server build is not built yet");
}

Result<std::vector<std::filesystem::path>> walk_files(const std::filesystem::path&) {
  return Error("walk_files is not built yet");
}

}  // namespace zoruze::build
