/*
 * Splits a path's text on "/" into names, dropping empty and "." parts, so that the normal text
 * compares component by component; it also takes the last name and its extension, without
 * resolving anything.
 */
#include "paths.h"

#include <vector>

namespace zoruze::paths {

namespace {

struct Components {
  bool absolute = false;
  bool leading_cur_dir = false;  // a relative path that starts with "." (e.g. "./a", ".")
  std::vector<std::string_view> names;  // the other components, "" and "." removed
};

Components components(std::string_view s) {
  Components c;
  c.absolute = !s.empty() && s.front() == '/';
  // Only a first "." component sets this, since "." parts are dropped from names: "./a" and "."
  // set it, ".a" does not.
  c.leading_cur_dir = !c.absolute && s.size() >= 1 && s[0] == '.' && (s.size() == 1 || s[1] == '/');
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = s.find('/', i);
    if (j == std::string_view::npos) j = s.size();
    std::string_view part = s.substr(i, j - i);
    // Empty parts come from repeated, leading or trailing separators: "a//./b/" gives the names a
    // and b.
    if (!part.empty() && part != ".") c.names.push_back(part);
    i = j + 1;
  }
  return c;
}

}  // namespace

std::string normal_text(const std::filesystem::path& path) {
  Components c = components(path.native());
  std::string out;
  out.reserve(path.native().size());
  if (c.absolute) out += '/';
  // "." gives ".", and "./a//b" gives "./a/b"; "a/./b" has no leading dot and gives "a/b".
  if (c.leading_cur_dir) out += c.names.empty() ? "." : "./";
  for (std::size_t i = 0; i < c.names.size(); ++i) {
    if (i > 0) out += '/';
    out += c.names[i];
  }
  return out;
}

std::optional<std::string_view> file_name(const std::filesystem::path& path) {
  const std::string& s = path.native();
  // Only the last name matters: scan back over trailing separators and "." components.
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t slash = s.rfind('/', end - 1);
    std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    std::string_view part(s.data() + begin, end - begin);
    if (!part.empty() && part != ".") {
      // A last name of ".." gives none rather than the name before it.
      if (part == "..") return std::nullopt;
      return part;
    }
    if (slash == std::string::npos) break;
    end = slash;
  }
  return std::nullopt;
}

std::optional<std::string_view> extension(const std::filesystem::path& path) {
  auto name = file_name(path);
  if (!name) return std::nullopt;
  std::size_t dot = name->rfind('.');
  // A dot at 0 means a name such as ".env", which has no extension; "a." gives the empty text
  // after its dot.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

}  // namespace zoruze::paths
