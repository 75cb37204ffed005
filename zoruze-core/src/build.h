// The production build: the client module graph with its manifest under dist/client, and one
// server module per source file under dist/server.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "error.h"

namespace zoruze {
class ZoruzeCore;
}

namespace zoruze::build {

struct ClientBuild {
  std::filesystem::path out_dir;  // dist/client
  std::size_t module_count = 0;   // distinct source files emitted
  std::size_t island_count = 0;   // islands listed in the manifest
};

struct DepRef {
  std::string placeholder;             // "__ZORUZE_DEP_{n}__"
  std::filesystem::path resolved_path;  // the resolver's full path of the import
};

Result<ClientBuild> build_client(const ZoruzeCore& core, const std::filesystem::path& dist);

// The number of server modules written.
Result<std::size_t> build_server(const ZoruzeCore& core, const std::filesystem::path& dist);

// Every non-directory entry under `dir`, depth first, in the OS order; links to directories
// are followed (a directory already on the current descent is skipped, so link cycles end).
Result<std::vector<std::filesystem::path>> walk_files(const std::filesystem::path& dir);

}  // namespace zoruze::build
