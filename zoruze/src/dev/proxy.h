// The HTTP client of the proxy to the sidecar: libcurl's multi interface driven by Asio sockets
// on a strand of its own, so no thread blocks on the sidecar. Connections are kept alive and
// reused; redirects are followed up to 10; content codings are not decoded; no time-out; no
// proxy from the environment.
#pragma once

#include <memory>

#include "error.h"

namespace zoruze::dev {

class Runtime;  // dev/runtime.h

class HttpClient {
 public:
  struct Impl;

  static Result<std::shared_ptr<HttpClient>> make(Runtime& runtime);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  explicit HttpClient(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace zoruze::dev
