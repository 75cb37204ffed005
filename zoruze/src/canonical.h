// The application root: the operating system's real path of `dir` as typed.
#pragma once

#include <filesystem>

#include "error.h"

namespace zoruze::commands {

// realpath(3): absolute, links resolved, no "." or ".." components; works for any existing
// file-system object. Fails with the OS error alone ("No such file or directory (os error 2)").
Result<std::filesystem::path> canonicalize(const std::filesystem::path& dir);

}  // namespace zoruze::commands
