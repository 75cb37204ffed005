#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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

namespace {

// UTF-8 validity checked 32 ASCII bytes at a time (then eight); only the runs of bytes from
// 0x80 up are decoded. Every multi-byte sequence lies inside such a run and an ASCII byte is
// valid alone, so the runs are valid exactly when the whole text is.
bool is_valid_utf8_fast(std::string_view bytes) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    while (end - p >= 32) {
      std::uint64_t w[4];
      std::memcpy(w, p, 32);
      if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) != 0) break;
      p += 32;
    }
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ull) != 0) break;
      p += 8;
    }
    while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
    const char* run = p;
    while (p < end && static_cast<unsigned char>(*p) >= 0x80) ++p;
    if (p != run && !text::is_valid_utf8(std::string_view(run, static_cast<std::size_t>(p - run))))
      return false;
  }
  return true;
}

}  // namespace

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  ZORUZE_TRY(std::string data, read_file(path));
  if (!is_valid_utf8_fast(data)) return Error("stream did not contain valid UTF-8");
  return data;
}

}  // namespace zoruze::file_io
