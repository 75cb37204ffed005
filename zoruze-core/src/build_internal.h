// Pieces of the production builds, exposed for their tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "build.h"
#include "error.h"

namespace zoruze {
class ZoruzeCore;
}

namespace zoruze::build {

// A module compiled for the client build: minified code whose resolved imports are the
// placeholders of `deps`, numbered in import order.
struct BundleModule {
  std::string code;
  std::vector<DepRef> deps;
};

Result<BundleModule> transform_for_bundle(const std::filesystem::path& path, std::string_view source,
                                          const ZoruzeCore& core);

// "解決失敗 {specifier} (from {dir}): {resolver error}"
Error unresolved_import_error(std::string_view specifier, const std::filesystem::path& dir,
                              Error resolver_error);

// Entries of the islands directory whose names are source files (unsorted, not entered).
Result<std::vector<std::filesystem::path>> island_entries(const std::filesystem::path& islands_dir);

// The low 32 bits of XXH3-64 of the bytes as 8 lowercase hex digits.
std::string content_hash(std::string_view bytes);

// Creates or truncates the file and writes the bytes; the OS error on failure.
Result<void> write_file(const std::filesystem::path& path, std::string_view bytes);

void replace_all(std::string& text, std::string_view from, std::string_view to);

// manifest.json: seven lines (an empty line where there are no islands).
std::string manifest_text(const std::optional<std::string>& runtime,
                          const std::vector<std::pair<std::string, std::string>>& islands);

// The server build's rewrite of a relative specifier so it names the module the build writes;
// nullopt when the specifier stays as it is.
std::optional<std::string> server_specifier(std::string_view specifier);

}  // namespace zoruze::build
