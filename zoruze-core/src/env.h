// Client defines from `.env`, `.env.local` and NODE_ENV.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zoruze {

// Ordered pairs of (global expression such as "import.meta.env.MODE", JavaScript expression text).
using ClientDefines = std::vector<std::pair<std::string, std::string>>;

}  // namespace zoruze

namespace zoruze::env {

// Never fails: unreadable files are skipped. Ends with the MODE, DEV and PROD entries.
ClientDefines load_client_defines(const std::filesystem::path& root);

}  // namespace zoruze::env
