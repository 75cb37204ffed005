// Client defines: PUBLIC_ entries of `.env` then `.env.local`, and the mode from NODE_ENV.
//
//   .env:        PUBLIC_B=2          ->  import.meta.env.PUBLIC_A  "1"
//   .env.local:  PUBLIC_A='1'            import.meta.env.PUBLIC_B  "2"
//   NODE_ENV unset                       import.meta.env.MODE      "development"
//                                        import.meta.env.DEV       true
//                                        import.meta.env.PROD      false
//
// The entries are ordered by their keys' bytes; a later line replaces an earlier value and
// keeps its place. Unreadable or non-UTF-8 files contribute nothing and nothing is reported.
#include "env.h"

#include <cstdlib>
#include <map>
#include <string_view>

#include "file_io.h"
#include "text.h"

namespace zoruze::env {

namespace {

// std::less<std::string> compares by char_traits<char>, which compares as unsigned char:
// that is byte order, a prefix first.
using EnvMap = std::map<std::string, std::string>;

bool is_quote_pair(std::string_view v) {
  if (v.size() < 2) return false;
  return (v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'');
}

void parse_into(EnvMap& map, std::string_view text) {
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);

    line = text::trim_white_space(line);
    if (line.empty() || line.front() == '#') continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = text::trim_white_space(line.substr(0, eq));
    std::string_view value = text::trim_white_space(line.substr(eq + 1));
    if (is_quote_pair(value)) value = value.substr(1, value.size() - 2);
    map.insert_or_assign(std::string(key), std::string(value));
  }
}

}  // namespace

ClientDefines load_client_defines(const std::filesystem::path& root) {
  EnvMap map;
  for (const char* name : {".env", ".env.local"}) {
    auto text = file_io::read_utf8_file(root / name);
    if (text.ok()) parse_into(map, *text);
  }

  std::string mode = "development";
  if (const char* node_env = std::getenv("NODE_ENV");
      node_env != nullptr && text::is_valid_utf8(node_env))
    mode = node_env;
  const bool production = mode == "production";

  ClientDefines defines;
  constexpr std::string_view prefix = "PUBLIC_";
  for (const auto& [key, value] : map) {
    if (key.starts_with(prefix))
      defines.emplace_back("import.meta.env." + key, text::quoted(value));
  }
  defines.emplace_back("import.meta.env.MODE", text::quoted(mode));
  defines.emplace_back("import.meta.env.DEV", production ? "false" : "true");
  defines.emplace_back("import.meta.env.PROD", production ? "true" : "false");
  return defines;
}

}  // namespace zoruze::env
