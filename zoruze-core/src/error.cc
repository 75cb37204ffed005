/*
 * Implements Error: an OS error becomes a leaf message carrying its number, context pushes the old
 * message to the front of the causes, and one_line and report format that chain.
 */
#include "error.h"

#include <cstdio>
#include <cstring>

namespace zoruze {

Error Error::from_errno(int err) {
  // strerror_r (GNU form) returns the text; it may or may not use the buffer.
  char buf[256];
  const char* text = strerror_r(err, buf, sizeof buf);
  std::string message(text);
  message += " (os error " + std::to_string(err) + ")";
  return Error(std::move(message));
}

Error Error::from_error_code(const std::error_code& ec) {
  // Both categories carry errno values, so such codes get the same "text (os error N)" form as
  // from_errno.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return from_errno(ec.value());
  return Error(ec.message());
}

Error Error::context(std::string outer) && {
  // Inserting at the front keeps causes outermost first: "open failed" wrapped by "read config"
  // and then "load" has message "load" and causes ["read config", "open failed"].
  causes_.insert(causes_.begin(), std::move(message_));
  message_ = std::move(outer);
  return std::move(*this);
}

Error Error::context(std::string outer) const& {
  Error copy = *this;
  return std::move(copy).context(std::move(outer));
}

std::string Error::one_line() const {
  std::string out = message_;
  for (const auto& cause : causes_) {
    out += ": ";
    out += cause;
  }
  return out;
}

namespace {

// Appends `text`, indenting every line after the first by `indent` blanks.
void append_indented(std::string& out, const std::string& text, size_t indent) {
  for (char c : text) {
    out += c;
    if (c == '\n') out.append(indent, ' ');
  }
}

}  // namespace

std::string Error::report() const {
  std::string out = "Error: " + message_ + "\n";
  if (!causes_.empty()) {
    out += "\nCaused by:\n";
    if (causes_.size() == 1) {
      // A lone cause is not numbered; its four blanks match the indent of 4 given to its later
      // lines.
      out += "    ";
      append_indented(out, causes_[0], 4);
      out += "\n";
    } else {
      for (size_t i = 0; i < causes_.size(); ++i) {
        char number[32];
        // "%5zu: " is seven characters, for example "    0: ", so a cause's later lines are
        // indented 7 to line up under its text.
        std::snprintf(number, sizeof number, "%5zu: ", i);
        out += number;
        append_indented(out, causes_[i], 7);
        out += "\n";
      }
    }
  }
  return out;
}

}  // namespace zoruze
