// The recursive file lister of the production server build.
//
// Entries come in the order readdir gives them (nothing is sorted) and depth first: a
// directory's whole listing stands where the directory's entry stood. Links to directories are
// followed and listed under the link's name. A directory that is already on the current descent
// (same device and inode as the directory being listed or one of its ancestors in this walk) is
// skipped, neither listed nor entered, so a cycle of links ends; the same directory reached by
// two different routes is still listed twice.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "build.h"

namespace zoruze::build {
namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

using Identity = std::pair<dev_t, ino_t>;

Result<void> walk(const std::filesystem::path& dir, std::vector<Identity>& descent,
                  std::vector<std::filesystem::path>& out) {
  DirHandle d(::opendir(dir.c_str()));
  if (!d) return Error::from_errno(errno);
  struct stat self;
  if (::fstat(::dirfd(d.get()), &self) != 0) return Error::from_errno(errno);
  const Identity id(self.st_dev, self.st_ino);
  for (const Identity& seen : descent)
    if (seen == id) return Ok{};  // already on this descent: a cycle, not listed
  descent.push_back(id);

  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(d.get());
    if (!entry) {
      if (errno != 0) return Error::from_errno(errno);
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    std::filesystem::path path = dir / name;

    // A directory is entered without a stat (its identity comes from the opened handle);
    // only an entry that may be a link to one, or of unknown type, needs a stat.
    bool is_directory = entry->d_type == DT_DIR;
    if (!is_directory && (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)) {
      struct stat st;
      is_directory = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (is_directory) {
      ZORUZE_CHECK(walk(path, descent, out));
      continue;
    }
    out.push_back(std::move(path));
  }
  descent.pop_back();
  return Ok{};
}

}  // namespace

Result<std::vector<std::filesystem::path>> walk_files(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  std::vector<Identity> descent;
  ZORUZE_CHECK(walk(dir, descent, out));
  return out;
}

}  // namespace zoruze::build
