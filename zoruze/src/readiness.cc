/*
 * Reads the readiness line a child writes and splits child output into lines. readiness_port_text
 * only matches the prefix and trims, leaving the number to parse_port. LineSplitter keeps one byte
 * buffer and a read offset, shared by has_complete_line, next_line and finish. finish takes
 * whatever next_line leaves once the output has ended.
 */
#include "readiness.h"

#include "text.h"

namespace zoruze {

std::optional<std::string_view> readiness_port_text(std::string_view line,
                                                    std::string_view prefix) {
  // The returned view points into `line`, so it stays valid only as long as the caller's text
  // does.
  if (!line.starts_with(prefix)) return std::nullopt;
  return text::trim_white_space(line.substr(prefix.size()));
}

Result<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty()) return Error("empty port number");
  if (text.front() == '+') text.remove_prefix(1);
  // A lone "+" ends here as an invalid digit, not as an empty number.
  if (text.empty()) return Error("invalid digit in port number");
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return Error("invalid digit in port number");
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checking after each digit keeps value below 655360, so the 32-bit sum cannot overflow.
    // "65536" fails at its fifth digit, and "0080" gives 80.
    if (value > 65535) return Error("port number too large (above 65535)");
  }
  return static_cast<std::uint16_t>(value);
}

namespace {

Result<std::string> checked_line(std::string line) {
  if (!text::is_valid_utf8(line)) return Error("output line is not valid UTF-8");
  return line;
}

}  // namespace

bool LineSplitter::has_complete_line() const {
  return pending_.find('\n', start_) != std::string::npos;
}

std::optional<Result<std::string>> LineSplitter::next_line() {
  std::size_t lf = pending_.find('\n', start_);
  if (lf == std::string::npos) {
    // Keep only the incomplete tail so the buffer does not grow with consumed lines.
    pending_.erase(0, start_);
    start_ = 0;
    return std::nullopt;
  }
  std::size_t end = lf;
  // The end > start_ test keeps the CR check inside the current line, which also matters for an LF
  // at index 0. For example, "ab\r\ncd" gives "ab" and leaves start_ at 4.
  if (end > start_ && pending_[end - 1] == '\r') --end;
  std::string line = pending_.substr(start_, end - start_);
  // Consumed bytes stay in the buffer until no complete line is left, so a burst of lines costs
  // only one erase.
  start_ = lf + 1;
  return checked_line(std::move(line));
}

std::optional<Result<std::string>> LineSplitter::finish() {
  // next_line either returns a complete line or compacts the buffer to its tail, so afterwards
  // pending_ holds only the unterminated rest. A CR at the end of that rest is kept, because only
  // a CR before an LF is removed.
  if (auto line = next_line()) return line;
  if (pending_.empty()) return std::nullopt;
  std::string rest = std::move(pending_);
  pending_.clear();
  start_ = 0;
  return checked_line(std::move(rest));
}

}  // namespace zoruze
