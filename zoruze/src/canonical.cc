/*
 * Resolves a path to its absolute real path with realpath(3), returning errno's error when
 * resolution fails.
 */
#include "canonical.h"

#include <stdlib.h>

#include <cerrno>
#include <memory>

namespace zoruze::commands {

Result<std::filesystem::path> canonicalize(const std::filesystem::path& dir) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(dir.c_str(), nullptr), &::free);
  if (!resolved) return Error::from_errno(errno);
  return std::filesystem::path(resolved.get());
}

}  // namespace zoruze::commands
