// The dev server's router and request handlers. Routing is a function from a Request to a
// Response (dev/http_types.h), the same for HTTP/1.1 and HTTP/2 connections, so it can be tested
// without sockets:
//
//   GET "/__zoruze/hmr"         the HMR WebSocket (HTTP/1.1 only; the connection upgrades it)
//   GET "/__zoruze/ssr-module"  ssr_module: a source compiled for server rendering
//   GET "/@fs/{*path}"          serve_fs: a file by its absolute path
//   anything else               serve_or_proxy: a file under the root, or the sidecar
//
// HEAD on a fixed path is answered by its GET handler without body; other methods there get
// 405 with "Allow: GET,HEAD". Every request first passes the Host check (403 for a name that is
// not loopback, 400 for a malformed one), since a foreign page could otherwise reach the server
// through DNS rebinding.
//
// File rules. The fallback serves only a lexical path under the root without a ".." component.
// /@fs and ssr-module serve only a regular file whose real path lies under the root's real path
// or that the resolver reached while compiling (linked packages outside the root). All three
// refuse a NUL byte, ".env"/".env.*" names, "*.pem", "*.key", "*.crt" and anything inside a
// ".git" directory, and read only regular files.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "dev/http_types.h"
#include "error.h"
#include "mode.h"

namespace zoruze::dev {

struct DevState;  // dev/state.h

inline constexpr std::size_t proxy_body_limit = 16 * 1024 * 1024;
inline constexpr std::size_t request_head_limit = 64 * 1024;
inline constexpr std::string_view hmr_route = "/__zoruze/hmr";
inline constexpr std::string_view ssr_module_route = "/__zoruze/ssr-module";
inline constexpr std::string_view fs_route_prefix = "/@fs/";

struct SsrModuleQuery {
  std::string path;
  std::optional<std::string> v;
};

enum class Protocol { Http1, Http2 };

// ---- Pure helpers ----

// Case-insensitive (ASCII) header lookup; the first value, or nullopt.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);
bool iequals(std::string_view a, std::string_view b);

// "%XY" with two hex digits becomes the byte; any other "%" stays as it is. With
// `plus_is_space`, "+" becomes a blank (application/x-www-form-urlencoded).
std::string percent_decode(std::string_view text, bool plus_is_space = false);

// The query of /__zoruze/ssr-module; the error names the field that is missing or repeated.
Result<SsrModuleQuery> parse_ssr_module_query(std::string_view query);

// The text after the last dot of the last component; nullopt when it has none (no dot, only a
// leading dot, ".."); "" for a name ending in a dot.
std::optional<std::string> path_extension(const std::filesystem::path& path);
// The Content-Type of a plain file from its extension (case-sensitive).
std::string_view content_type_for(const std::filesystem::path& path);

// True for paths never served: a NUL byte, ".env" or ".env.*" in any component, a component
// ".git" (anything inside a git directory), a last component ending in ".pem", ".key" or
// ".crt". Names are compared case-insensitively.
bool is_refused_path(std::string_view path);

// The file that the fallback would serve for a GET of `target` (raw, not decoded): the path
// without query and leading "/", joined to root; nullopt for "/", for an empty path, a ".."
// component or a refused path. The file's existence is not tested.
std::optional<std::filesystem::path> fallback_candidate(const std::filesystem::path& root,
                                                        std::string_view target);

enum class HostVerdict { Allowed, Foreign, Malformed };
// "localhost", "*.localhost" or an IP literal, each with an optional port.
HostVerdict check_host(std::string_view host);

// "text/plain; charset=utf-8" response.
Response text_response(unsigned status, std::string body);

// The target's path (before "?") and query (after it; nullopt when there is no "?").
std::string_view target_path(std::string_view target);
std::optional<std::string_view> target_query(std::string_view target);

// ---- Handlers ----

// The whole router: Host check, the fixed routes, the fallback. The HTTP/1.1 connection upgrades
// GET /__zoruze/hmr itself before calling this; here that path answers 405 (every method over
// HTTP/2, and what the connection hands back).
boost::asio::awaitable<Response> handle_request(std::shared_ptr<DevState> state, Request request,
                                                Protocol protocol);

boost::asio::awaitable<Response> serve_file(std::filesystem::path path,
                                            std::shared_ptr<DevState> state);
boost::asio::awaitable<Response> transform_response(std::filesystem::path path,
                                                    std::shared_ptr<DevState> state, Mode mode);
boost::asio::awaitable<Response> serve_fs(std::shared_ptr<DevState> state, std::string path);
boost::asio::awaitable<Response> ssr_module(std::shared_ptr<DevState> state, SsrModuleQuery query);
boost::asio::awaitable<Response> serve_or_proxy(std::shared_ptr<DevState> state, Request request);
// dev/proxy.cc
boost::asio::awaitable<Response> proxy_to_sidecar(std::shared_ptr<DevState> state,
                                                  Request request);

}  // namespace zoruze::dev
