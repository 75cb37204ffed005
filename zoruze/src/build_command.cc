// `zoruze build`: the client module graph and then the server modules, written under
// {root}/dist, and one summary line. A failed client build stops before the server build.
#include <cstdio>
#include <string>

#include "build.h"
#include "canonical.h"
#include "commands.h"
#include "text.h"
#include "zoruze_core.h"

namespace zoruze::commands {

Result<void> build(const std::filesystem::path& dir) {
  ZORUZE_TRY(std::filesystem::path root, canonicalize(dir));
  const ZoruzeCore core(root);
  const std::filesystem::path dist = root / "dist";
  ZORUZE_TRY(build::ClientBuild client, build::build_client(core, dist));
  ZORUZE_TRY(std::size_t server_modules, build::build_server(core, dist));

  const std::string line = "[zoruze] build完了: client " + std::to_string(client.module_count) +
                           " modules / " + std::to_string(client.island_count) +
                           " islands, server " + std::to_string(server_modules) +
                           " modules → " + text::lossy_path_text(client.out_dir) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return Ok{};
}

}  // namespace zoruze::commands
