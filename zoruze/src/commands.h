// The four commands of the zoruze executable, as the entry point calls them.
#pragma once

#include <cstdint>
#include <filesystem>

#include "error.h"

namespace zoruze::commands {

// `dir` as typed; canonicalised first.
Result<void> build(const std::filesystem::path& dir);
Result<void> start(const std::filesystem::path& dir, std::uint16_t port);

// `root` is canonical. Each builds the multi-threaded runtime and blocks until the command ends.
Result<void> dev(const std::filesystem::path& root, std::uint16_t port);
Result<void> prerender(const std::filesystem::path& root, const std::filesystem::path& out);

}  // namespace zoruze::commands
