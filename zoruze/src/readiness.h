// The readiness line with which a child process announces the port it listens on:
// "<PREFIX> <port>", the prefix compared byte for byte, the rest trimmed of Unicode
// White_Space and read as an unsigned 16-bit decimal number. Also the line splitting of child
// output: lines end at LF, a CR before the LF is removed, the bytes after the last LF form a
// last line, and every line must be valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace zoruze {

// The port text of `line` when it begins with `prefix` (e.g. "ZORUZE_SIDECAR_READY "); the
// text is trimmed of White_Space. std::nullopt when `line` is not a readiness line.
std::optional<std::string_view> readiness_port_text(std::string_view line,
                                                    std::string_view prefix);

// An unsigned 16-bit decimal: one leading '+' allowed, leading zeros allowed, at most 65535.
// Fails as empty, invalid digit (a '-' included) or too large, whichever comes first.
Result<std::uint16_t> parse_port(std::string_view text);

// Splits a byte stream into lines as described above. Feed bytes with append(); take
// complete lines with next_line(); at end of output take the last partial line with finish().
class LineSplitter {
 public:
  void append(std::string_view bytes) { pending_.append(bytes); }

  // The next complete line without its terminator, std::nullopt when none is complete yet,
  // or an error when the line is not valid UTF-8.
  std::optional<Result<std::string>> next_line();

  // At end of output: the bytes after the last LF as a line (if any), else std::nullopt.
  std::optional<Result<std::string>> finish();

  bool has_complete_line() const;

 private:
  std::string pending_;
  std::size_t start_ = 0;
};

}  // namespace zoruze
