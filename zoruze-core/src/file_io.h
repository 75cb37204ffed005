// Whole-file reads with the operating system's error as the failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "error.h"

namespace zoruze::file_io {

// The file's bytes. Fails with the OS error (for instance "Is a directory (os error 21)").
Result<std::string> read_file(const std::filesystem::path& path);

// Reads an open descriptor to its end (the caller closes it). `size_hint` is the file's size
// when known: the string is made one byte larger, so the end is seen without growing it.
Result<std::string> read_to_end(int fd, std::size_t size_hint);

// The file's bytes when they are valid UTF-8; otherwise fails with the OS error, or with
// "stream did not contain valid UTF-8".
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// A UTF-8 text with the XXH3 64-bit hash (seed 0) of its bytes.
struct HashedText {
  std::string text;
  std::uint64_t hash = 0;
};

// read_utf8_file and the hash of the bytes in one pass: a large file is checked and hashed a
// piece at a time right after each piece is read, while its bytes are still in the cache.
Result<HashedText> read_utf8_file_hashed(const std::filesystem::path& path);

}  // namespace zoruze::file_io
