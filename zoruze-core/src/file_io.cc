#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "text.h"

namespace zoruze::file_io {

Result<std::string> read_file(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::from_errno(errno);

  // Read until end of file rather than trusting st_size: the file may grow or shrink while
  // it is read, and special files report no size. Reads go straight into the string.
  std::string data;
  std::size_t capacity = 16384;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    capacity = static_cast<std::size_t>(st.st_size) + 1;  // +1: end of file is seen without growing
  std::size_t used = 0;
  data.resize(capacity);
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Error::from_errno(err);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  data.resize(used);
  ::close(fd);
  return data;
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  ZORUZE_TRY(std::string data, read_file(path));
  if (!text::is_valid_utf8(data)) return Error("stream did not contain valid UTF-8");
  return data;
}

}  // namespace zoruze::file_io
