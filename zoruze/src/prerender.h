// `zoruze prerender`: builds the application, starts the production server of the runtime
// package on a port of its own choosing, fetches every static route from it and writes the pages
// as index.html files under the output directory, with a copy of dist/client under _zoruze and a
// _headers file that marks those assets immutable. The server is killed on success and on every
// failure after its start (the Child handle is dropped as the error is returned).
//
// This header stays light (no Boost, no curl): the pieces below are plain functions, tested on
// their own; the command itself is commands::prerender (commands.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace zoruze::prerender {

// The _headers file: two lines, 64 bytes.
inline constexpr std::string_view STATIC_HEADERS =
    "/_zoruze/*\n"
    "  Cache-Control: public, max-age=31536000, immutable\n";

inline constexpr std::string_view start_script = "node_modules/@zoruze-dev/runtime/server/start.mjs";
inline constexpr std::string_view ready_prefix = "ZORUZE_START_READY ";

// Every non-directory entry under `dir`, depth first, in the OS order, links to directories
// followed; a directory already on the current descent is skipped so link cycles end. I/O
// errors are returned unchanged.
Result<std::vector<std::filesystem::path>> walk(const std::filesystem::path& dir);

// Copies the tree under `src` into the existing directory `dst`: directories (links followed)
// are created and entered, every other entry is copied with its contents and permission bits,
// replacing a file of the same name. Nothing already in `dst` is removed. A source directory
// already on the descent, or `dst` itself met inside `src`, is not entered, so the copy ends.
Result<void> copy_dir(const std::filesystem::path& src, const std::filesystem::path& dst);

// Writes STATIC_HEADERS to `path`, creating or truncating it.
Result<void> write_headers_file(const std::filesystem::path& path);

// The route of one file under dist/server/routes, given its path relative to that directory
// as text with backslashes already turned into slashes: std::nullopt when the file is no static
// route (not .js, under api/, or with a parameter).
std::optional<std::string> route_of(std::string_view relative);

// The static routes of {root}/dist/server/routes in ascending byte order (stable, duplicates
// kept); empty when that is not a directory.
Result<std::vector<std::string>> collect_static_routes(const std::filesystem::path& root);

// "http://127.0.0.1:{port}{route}", with the bytes a URL cannot carry as they stand (controls,
// blanks, '"', '#', '%', '<', '>', '?', '\', '^', '`', '{', '|', '}' and every non-ASCII byte)
// percent-encoded.
std::string page_url(std::uint16_t port, std::string_view route);

// out/index.html for "/", else out/{route without its leading slashes}/index.html.
std::filesystem::path page_path(const std::filesystem::path& out, std::string_view route);

// The standard reason phrase of an HTTP status code, "" for a code without one.
std::string_view reason_phrase(long status);

// "404 Not Found"; a code without a standard phrase is shown alone.
std::string status_text(long status);

// A page answer: the status and the body as received.
struct Page {
  long status = 0;
  std::string body;
};

// One HTTP client for every page, so the connection to the server is reused. No time-out,
// redirects followed up to ten in a row, no proxy, content codings left undecoded. Not for use
// from two threads at once.
class PageClient {
 public:
  static Result<PageClient> make();
  PageClient(PageClient&&) noexcept;
  PageClient& operator=(PageClient&&) noexcept;
  ~PageClient();

  // A GET with no body and no headers of our own; the client's error on a failed exchange.
  Result<Page> get(const std::string& url);

 private:
  struct Impl;
  explicit PageClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zoruze::prerender
