// Reads a directory's entries in the order the operating system lists them, "." and ".."
// left out; errors are the OS errors. Shared by the directory walks of the builds and
// prerender, which follow links to directories and end link cycles by the (device, inode) of
// the directories on the current descent.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <utility>

#include "error.h"

namespace zoruze {

using DirIdentity = std::pair<dev_t, ino_t>;

struct DirEntry {
  std::string_view name;   // valid until the next call of DirReader::next
  unsigned char type = 0;  // DT_DIR, DT_LNK, DT_REG, DT_UNKNOWN, ...
};

class DirReader {
 public:
  static Result<DirReader> open(const std::filesystem::path& dir);
  DirReader(DirReader&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}
  DirReader& operator=(DirReader&&) = delete;
  DirReader(const DirReader&) = delete;
  ~DirReader();

  // The (device, inode) of the opened directory.
  Result<DirIdentity> identity() const;

  // Fills `entry` with the next entry and returns true; false at the end of the listing.
  Result<bool> next(DirEntry& entry);

 private:
  explicit DirReader(void* dir) : dir_(dir) {}
  void* dir_;  // DIR*
};

}  // namespace zoruze
