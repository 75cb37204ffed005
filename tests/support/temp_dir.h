// A temporary directory for tests: made under the system's temporary directory, named by its
// real path (so results compare with canonical paths), removed with everything in it at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zoruze::testing {

class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "zoruze-test-XXXXXX").string();
    char* made = ::mkdtemp(templ.data());
    path_ = std::filesystem::canonical(made != nullptr ? made : "/nonexistent");
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

  // Writes one file below the directory, its parents created; its path.
  std::filesystem::path write(std::string_view rel, std::string_view bytes) const {
    std::filesystem::path p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  // Lays out a tree: a name ending in "/" is a directory, a text beginning "-> " makes a
  // symbolic link to the rest of the text, anything else a file with that text.
  void write_tree(const std::vector<std::pair<std::string, std::string>>& entries) const {
    for (const auto& [name, text] : entries) {
      std::filesystem::path p = path_ / name;
      if (name.ends_with('/')) {
        std::filesystem::create_directories(p);
      } else if (text.starts_with("-> ")) {
        std::filesystem::create_directories(p.parent_path());
        std::filesystem::create_symlink(text.substr(3), p);
      } else {
        write(name, text);
      }
    }
  }

 private:
  std::filesystem::path path_;
};

}  // namespace zoruze::testing
