// Protocol-neutral request and response of the dev server: HTTP/1.1 and HTTP/2 connections
// both turn their requests into these, so routing is a plain function testable without sockets.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zoruze::dev {

// Header names are kept as received; lookups compare them case-insensitively.
using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;  // "GET", "POST", ... as received
  std::string target;  // the request target as received: path and query, not decoded
  Headers headers;
  std::string body;
};

struct Response {
  unsigned status = 200;
  Headers headers;
  std::string body;
  // A body shared with a cache (compiled and CSS modules); when set it is sent, not `body`.
  std::shared_ptr<const std::string> shared_body;
  bool head = false;  // answer to a HEAD request: headers as for GET, no body sent

  std::string_view body_view() const {
    return shared_body ? std::string_view(*shared_body) : std::string_view(body);
  }
  void clear_body() {
    body.clear();
    shared_body.reset();
  }
};

}  // namespace zoruze::dev
