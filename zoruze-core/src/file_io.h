// Whole-file reads with the operating system's error as the failure.
#pragma once

#include <filesystem>
#include <string>

#include "error.h"

namespace zoruze::file_io {

// The file's bytes. Fails with the OS error (for instance "Is a directory (os error 21)").
Result<std::string> read_file(const std::filesystem::path& path);

// The file's bytes when they are valid UTF-8; otherwise fails with the OS error, or with
// "stream did not contain valid UTF-8".
Result<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace zoruze::file_io
