// The router and its pure helpers: query and percent decoding, the Host check, the file rules
// of the fallback, the content-type table.
#include "dev/routes.h"

#include <algorithm>
#include <cctype>

#include "dev/state.h"
#include "text.h"

namespace zoruze::dev {
namespace {

// Maps only the ASCII letters A to Z, so the result does not depend on the C locale and bytes
// above 127 pass through unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns -1 for any non-hex character, and callers use that both as the digit value and as the
// test for whether a character is a hex digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && iequals(s.substr(s.size() - suffix.size()), suffix);
}

bool is_ipv4(std::string_view s) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    unsigned value = 0;
    // The three-digit cap keeps the value small and makes "1234.0.0.1" fail, because the fourth
    // digit is then seen where a dot is required.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3) {
      value = value * 10 + static_cast<unsigned>(s[i] - '0');
      ++i;
    }
    if (i == start || value > 255) return false;
    ++parts;
    if (i == s.size()) return parts == 4;
    if (s[i] != '.' || parts == 4) return false;
    ++i;
  }
}

// Checks only the character set (hex digits, colons, and dots for an embedded IPv4 tail) and a
// colon count of 2 to 7, so "::1" passes and "1:2" does not.
bool is_ipv6_body(std::string_view s) {
  if (s.empty()) return false;
  int colons = 0;
  for (char c : s) {
    if (c == ':') {
      ++colons;
    } else if (hex_value(c) < 0 && c != '.') {
      return false;
    }
  }
  return colons >= 2 && colons <= 7;
}

bool is_reg_name(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
           c == '~';
  });
}

}  // namespace

// Comparing the lengths first lets the loop index both strings without bounds checks.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Only the first match is returned, as a view into `headers`, so the view is valid only while that
// container is unchanged.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return std::string_view(v);
  }
  return std::nullopt;
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A "%" needs two more characters after it; a trailing "%" or "%4", or a non-hex pair such as
    // "%zz", is copied literally.
    if (c == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // Decoded bytes are not scanned again, so "%2B" stays "+" even with plus_is_space, and
        // "%00" yields a NUL byte.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

Result<SsrModuleQuery> parse_ssr_module_query(std::string_view query) {
  SsrModuleQuery out;
  bool have_path = false;
  // Empty pairs, as in "a&&b", are skipped and unknown keys are ignored. Keys are decoded before
  // the comparison, so "p%61th" counts as path.
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::string key = percent_decode(pair.substr(0, eq), true);
    // A pair without "=" gets an empty value, so "path" alone sets path to "".
    std::string value =
        eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), true);
    if (key == "path") {
      if (have_path) return Error("Failed to deserialize query string: duplicate field `path`");
      have_path = true;
      out.path = std::move(value);
    } else if (key == "v") {
      // The optional doubles as the seen flag, so "v=" sets it to an empty string and a later "v"
      // is still a duplicate.
      if (out.v) return Error("Failed to deserialize query string: duplicate field `v`");
      out.v = std::move(value);
    }
  }
  if (!have_path) return Error("Failed to deserialize query string: missing field `path`");
  return out;
}

// The last component is found by splitting on "/" in the native string. "a/.bashrc" and "." give
// nullopt because their dot is at position 0, and "a/b." gives "". ".." needs its own test because
// its last dot is at position 1.
std::optional<std::string> path_extension(const std::filesystem::path& path) {
  const std::string& s = path.native();
  std::size_t slash = s.rfind('/');
  std::string_view name = slash == std::string::npos ? std::string_view(s)
                                                     : std::string_view(s).substr(slash + 1);
  if (name == "..") return std::nullopt;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

// Matching is exact, so "logo.PNG" and every extension missing from the table get
// application/octet-stream.
std::string_view content_type_for(const std::filesystem::path& path) {
  static constexpr std::pair<std::string_view, std::string_view> table[] = {
      {"html", "text/html; charset=utf-8"}, {"json", "application/json"},
      {"map", "application/json"},          {"png", "image/png"},
      {"jpg", "image/jpeg"},                {"jpeg", "image/jpeg"},
      {"svg", "image/svg+xml"},             {"ico", "image/x-icon"},
      {"wasm", "application/wasm"},
  };
  if (auto ext = path_extension(path)) {
    for (const auto& [e, type] : table) {
      if (*ext == e) return type;
    }
  }
  return "application/octet-stream";
}

bool is_refused_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return true;
  std::string_view last;
  std::size_t start = 0;
  // Using <= lets a trailing slash produce a final empty part. `last` skips empty parts, so in
  // "a/b.key/" it stays "b.key" and the path is refused.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos
                                                   ? std::string_view::npos
                                                   : slash - start);
    // The size and dot tests cheaply rule out most parts. ".gitignore" and ".environment" are not
    // refused, whereas ".ENV" and ".env.local" are.
    if (part.size() >= 4 && part[0] == '.' &&
        (iequals(part, ".git") || iequals(part, ".env") ||
         (part.size() >= 5 && iequals(part.substr(0, 5), ".env.")))) {
      return true;
    }
    if (!part.empty()) last = part;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // The suffix rule applies to the last non-empty component only, so "certs.pem/readme" is not
  // caught by it.
  return ends_with_ci(last, ".pem") || ends_with_ci(last, ".key") || ends_with_ci(last, ".crt");
}

std::string_view target_path(std::string_view target) {
  return target.substr(0, target.find('?'));
}

std::optional<std::string_view> target_query(std::string_view target) {
  std::size_t q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  return target.substr(q + 1);
}

std::optional<std::filesystem::path> fallback_candidate(const std::filesystem::path& root,
                                                        std::string_view target) {
  std::string_view path = target_path(target);
  // The target must start with "/" and be more than "/". All leading slashes are then stripped, so
  // "//a" becomes "a".
  if (path.empty() || path[0] != '/' || path == "/") return std::nullopt;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string_view part =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // The ".." check works on the raw, undecoded text, split on "/".
    if (part == "..") return std::nullopt;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // A target made only of slashes, such as "///", is empty here and gives nullopt.
  if (path.empty() || is_refused_path(path)) return std::nullopt;
  // root / path, made as text: a path is split into components each time one is built.
  const std::string& base = root.native();
  std::string joined;
  joined.reserve(base.size() + 1 + path.size());
  joined += base;
  // A separator is added only when the root lacks one: "/srv/" with "a" gives "/srv/a", and an
  // empty root gives the relative path "a".
  if (!base.empty() && base.back() != '/') joined += '/';
  joined += path;
  return std::filesystem::path(std::move(joined));
}

HostVerdict check_host(std::string_view host) {
  if (host.empty()) return HostVerdict::Malformed;
  std::string_view name;
  std::string_view port;
  bool ipv6 = false;
  if (host.front() == '[') {
    // For a bracketed host, the name lies between "[" and the first "]", and anything after the
    // bracket must start with ":". "[::1]x" is therefore malformed.
    std::size_t close = host.find(']');
    if (close == std::string_view::npos) return HostVerdict::Malformed;
    name = host.substr(1, close - 1);
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return HostVerdict::Malformed;
      port = rest.substr(1);
    }
    if (!is_ipv6_body(name)) return HostVerdict::Malformed;
    ipv6 = true;
  } else {
    // An unbracketed "::1" splits at its first colon into an empty name, which fails is_reg_name
    // and is reported as malformed.
    std::size_t colon = host.find(':');
    name = host.substr(0, colon);
    if (colon != std::string_view::npos) port = host.substr(colon + 1);
    if (!is_reg_name(name)) return HostVerdict::Malformed;
  }
  // Only the port's length and digits are checked, so "localhost:" and "localhost:99999" both go
  // on to the name test.
  if (port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return HostVerdict::Malformed;
  }
  // An IP literal of any address is allowed; only names are limited to localhost.
  if (ipv6 || is_ipv4(name)) return HostVerdict::Allowed;
  // ".localhost" is ten characters, so the size test requires a label before it. "a.localhost"
  // passes, while ".localhost" alone is Foreign.
  if (iequals(name, "localhost") || (name.size() > 10 && ends_with_ci(name, ".localhost"))) {
    return HostVerdict::Allowed;
  }
  return HostVerdict::Foreign;
}

Response text_response(unsigned status, std::string body) {
  Response r;
  r.status = status;
  r.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  r.body = std::move(body);
  return r;
}

boost::asio::awaitable<Response> handle_request(std::shared_ptr<DevState> state, Request request,
                                                Protocol protocol) {
  // Several Host headers are as malformed as a bad one.
  std::optional<std::string_view> host = find_header(request.headers, "host");
  // find_header sees only the first Host header, so duplicates have to be counted separately.
  std::size_t host_count = std::count_if(request.headers.begin(), request.headers.end(),
                                         [](const auto& h) { return iequals(h.first, "host"); });
  if (host_count > 1) co_return text_response(400, "malformed Host header");
  // A request without Host passes over HTTP/1.1; only HTTP/2 requires :authority.
  if (host) {
    switch (check_host(*host)) {
      case HostVerdict::Allowed:
        break;
      case HostVerdict::Foreign:
        co_return text_response(403, "forbidden");
      case HostVerdict::Malformed:
        co_return text_response(400, "malformed Host header");
    }
  } else if (protocol == Protocol::Http2) {
    co_return text_response(400, "missing :authority");
  }

  const bool is_get = request.method == "GET";
  const bool is_head = request.method == "HEAD";
  std::string_view path = target_path(request.target);
  // "/@fs/" with nothing after it is not a fixed route and falls through to serve_or_proxy. The
  // query is excluded because target_path cuts it off.
  const bool fixed = path == hmr_route || path == ssr_module_route ||
                     (path.starts_with(fs_route_prefix) && path.size() > fs_route_prefix.size());
  // Fallback requests keep any method; the GET/HEAD rule below applies only to fixed routes.
  if (!fixed) co_return co_await serve_or_proxy(std::move(state), std::move(request));

  if (!is_get && !is_head) {
    Response r = text_response(405, "method not allowed");
    r.headers.emplace_back("Allow", "GET,HEAD");
    co_return r;
  }
  Response response;
  if (path == hmr_route) {
    // Upgrades are HTTP/1.1 only; the connection handles them before calling the router.
    response = text_response(405, "method not allowed");
    response.headers.emplace_back("Allow", "GET,HEAD");
  } else if (path == ssr_module_route) {
    // A target without "?" parses an empty query, which yields the missing-field error as a 400.
    auto query = parse_ssr_module_query(target_query(request.target).value_or(""));
    if (!query) {
      response = text_response(400, query.error().one_line());
    } else {
      response = co_await ssr_module(state, std::move(*query));
    }
  } else {
    // The capture is decoded without turning "+" into a blank, and UTF-8 is checked only after
    // decoding.
    std::string capture = percent_decode(path.substr(fs_route_prefix.size()));
    if (!text::is_valid_utf8(capture)) {
      response = text_response(400, "Invalid URL: the path is not valid UTF-8 once decoded");
    } else {
      response = co_await serve_fs(state, std::move(capture));
    }
  }
  // The handlers always build the full GET response; the head flag is set afterwards so that the
  // body is left out.
  response.head = is_head;
  co_return response;
}

}  // namespace zoruze::dev
