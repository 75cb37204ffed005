// The one error value of zoruze: a message with a chain of causes, outermost first.
// Fallible operations return Result<T>; nothing throws across a module boundary.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace zoruze {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  // An operating-system error as a leaf error (its text, as strerror gives it).
  static Error from_errno(int err);
  static Error from_error_code(const std::error_code& ec);

  // Wraps this error: `outer` becomes the message and the old message the first cause.
  Error context(std::string outer) &&;
  Error context(std::string outer) const&;

  const std::string& message() const { return message_; }
  // Causes from the outermost to the innermost.
  const std::vector<std::string>& causes() const { return causes_; }

  // The message and its causes joined by ": ".
  std::string one_line() const;
  // The process's failure report: "Error: ...", then "Caused by:" and the causes.
  std::string report() const;

 private:
  std::string message_;
  std::vector<std::string> causes_;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  Error& error() & { return std::get<1>(v_); }
  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

struct Ok {};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Ok) {}
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  Error& error() & { return error_; }
  const Error& error() const& { return error_; }
  Error&& error() && { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace zoruze

#define ZORUZE_CONCAT_INNER(a, b) a##b
#define ZORUZE_CONCAT(a, b) ZORUZE_CONCAT_INNER(a, b)

// ZORUZE_TRY(auto x, f()): on failure returns the Error unchanged, else binds the value.
#define ZORUZE_TRY(decl, expr) ZORUZE_TRY_IMPL(ZORUZE_CONCAT(zoruze_try_, __LINE__), decl, expr)
#define ZORUZE_TRY_IMPL(tmp, decl, expr) \
  auto tmp = (expr);                     \
  if (!tmp.ok()) return std::move(tmp).error(); \
  decl = std::move(tmp).value()

// ZORUZE_CHECK(f()): for Result<void>; on failure returns the Error unchanged.
#define ZORUZE_CHECK(expr)                                      \
  do {                                                          \
    auto zoruze_check_result = (expr);                          \
    if (!zoruze_check_result.ok()) return std::move(zoruze_check_result).error(); \
  } while (0)
