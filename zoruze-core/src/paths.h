// Paths taken apart component by component, as the module cache keys and the source-extension
// tests see them: repeated separators, a trailing separator and "." components inside a path
// do not count; ".." is kept and no symbolic link is resolved.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zoruze::paths {

// The path's components joined by single "/" (a leading "/" for an absolute path, a leading
// "./" kept for a relative path that starts with "."), so that two paths are component-wise
// equal exactly when their normal texts are equal: "a//b", "a/b/" and "a/./b" all give "a/b".
std::string normal_text(const std::filesystem::path& path);

// The last component when it is a plain name (not "/", a leading ".", or "..").
std::optional<std::string_view> file_name(const std::filesystem::path& path);

// The text after the last "." of file_name; none when there is no name, no ".", or the only
// "." is the name's first character. "a." has the empty extension.
std::optional<std::string_view> extension(const std::filesystem::path& path);

}  // namespace zoruze::paths
