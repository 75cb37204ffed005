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

#include <utility>
#include <vector>

#include "build.h"
#include "dir_reader.h"

namespace zoruze::build {
namespace {

Result<void> walk(const std::filesystem::path& dir, std::vector<DirIdentity>& descent,
                  std::vector<std::filesystem::path>& out) {
  ZORUZE_TRY(DirReader reader, DirReader::open(dir));
  ZORUZE_TRY(const DirIdentity id, reader.identity());
  for (const DirIdentity& seen : descent)
    if (seen == id) return Ok{};  // already on this descent: a cycle, not listed
  descent.push_back(id);

  DirEntry entry;
  while (true) {
    ZORUZE_TRY(const bool more, reader.next(entry));
    if (!more) break;
    std::filesystem::path path = dir / entry.name;

    // A directory is entered without a stat (its identity comes from the opened handle);
    // only an entry that may be a link to one, or of unknown type, needs a stat.
    bool is_directory = entry.type == DT_DIR;
    if (!is_directory && (entry.type == DT_LNK || entry.type == DT_UNKNOWN)) {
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
  std::vector<DirIdentity> descent;
  ZORUZE_CHECK(walk(dir, descent, out));
  return out;
}

}  // namespace zoruze::build
