/*
 * Reads a directory through opendir and readdir. open yields a reader holding the stream, which
 * the destructor closes. next hands out one entry per call, skipping "." and "..". identity
 * reports the open directory's device and inode.
 */
#include "dir_reader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

namespace zoruze {

Result<DirReader> DirReader::open(const std::filesystem::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return Error::from_errno(errno);
  return DirReader(d);
}

DirReader::~DirReader() {
  if (dir_) ::closedir(static_cast<DIR*>(dir_));
}

Result<DirIdentity> DirReader::identity() const {
  struct stat self;
  if (::fstat(::dirfd(static_cast<DIR*>(dir_)), &self) != 0) return Error::from_errno(errno);
  return DirIdentity(self.st_dev, self.st_ino);
}

Result<bool> DirReader::next(DirEntry& entry) {
  while (true) {
    // readdir returns null both at the end and on error, so errno is cleared first and only a
    // nonzero value afterwards is a failure.
    errno = 0;
    const dirent* e = ::readdir(static_cast<DIR*>(dir_));
    if (!e) {
      if (errno != 0) return Error::from_errno(errno);
      return false;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    entry = DirEntry{name, e->d_type};
    return true;
  }
}

}  // namespace zoruze
