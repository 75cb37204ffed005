#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "text.h"

namespace zoruze::file_io {

namespace {

Result<int> open_for_reading(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::from_errno(errno);
  return fd;
}

}  // namespace

Result<std::string> read_to_end(int fd, std::size_t size_hint) {
  // Read until end of file rather than trusting the size: the file may grow or shrink while
  // it is read, and special files report no size. Reads go straight into the string.
  std::string data;
  data.resize(size_hint > 0 ? size_hint + 1 : 16384);
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::from_errno(errno);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  data.resize(used);
  return data;
}

Result<std::string> read_file(const std::filesystem::path& path) {
  ZORUZE_TRY(int fd, open_for_reading(path));
  std::size_t size = 0;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    size = static_cast<std::size_t>(st.st_size);
  auto data = read_to_end(fd, size);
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

namespace {

// Where a text may be cut so that a valid text gives two valid pieces: before the last lead
// byte among the last four (an unfinished sequence moves to the next piece). Any cut keeps
// the verdict of the whole: two valid pieces always make a valid text.
std::size_t utf8_cut(const char* data, std::size_t begin, std::size_t end) {
  for (std::size_t back = 0; back < 4 && end - back > begin; ++back) {
    auto b = static_cast<unsigned char>(data[end - back - 1]);
    if (b < 0x80) return end - back;                 // ASCII: the text before it is whole
    if ((b & 0xc0) != 0x80) return end - back - 1;  // a lead byte: cut before its sequence
  }
  return end;
}

}  // namespace

Result<HashedText> read_utf8_file_hashed(const std::filesystem::path& path) {
  // Pieces of 128 KiB stay in the core's cache between the read and the check and hash.
  constexpr std::size_t piece = 128 * 1024;
  ZORUZE_TRY(int fd, open_for_reading(path));
  HashedText out;
  std::string& data = out.text;
  struct stat st;
  std::size_t capacity = 16384;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    capacity = static_cast<std::size_t>(st.st_size) + 1;
  data.resize(capacity);
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  std::size_t used = 0;     // bytes read
  std::size_t checked = 0;  // bytes checked and hashed
  bool valid = true;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    std::size_t want = std::min(piece, data.size() - used);
    ssize_t n = ::read(fd, data.data() + used, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Error::from_errno(err);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (used - checked >= piece) {
      std::size_t cut = utf8_cut(data.data(), checked, used);
      std::string_view part(data.data() + checked, cut - checked);
      valid = valid && is_valid_utf8_fast(part);
      XXH3_64bits_update(&state, part.data(), part.size());
      checked = cut;
    }
  }
  ::close(fd);
  data.resize(used);
  std::string_view rest(data.data() + checked, used - checked);
  if (!valid || !is_valid_utf8_fast(rest)) return Error("stream did not contain valid UTF-8");
  if (checked == 0) {
    out.hash = XXH3_64bits(data.data(), data.size());  // a small file: one pass, no state
  } else {
    XXH3_64bits_update(&state, rest.data(), rest.size());
    out.hash = XXH3_64bits_digest(&state);
  }
  return out;
}

}  // namespace zoruze::file_io
