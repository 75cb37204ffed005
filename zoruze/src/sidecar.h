// The server-rendering sidecar: `node` running the runtime package's server/sidecar.mjs in the
// application root, with ZORUZE_DEV_PORT set to the dev server's port. spawn() echoes the
// child's stdout lines as "[sidecar] ..." until the readiness line "ZORUZE_SIDECAR_READY <port>",
// then hands the rest of the output to a detached forwarding task. Releasing the Sidecar kills
// the child.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "error.h"
#include "process.h"

namespace zoruze {
class LineReader;  // line_reader.h
}

namespace zoruze::sidecar {

inline constexpr std::string_view script_path = "node_modules/@zoruze-dev/runtime/server/sidecar.mjs";
inline constexpr std::string_view ready_prefix = "ZORUZE_SIDECAR_READY ";

struct Sidecar {
  Child child;  // kill-on-release; its stdout was taken by the forwarding task
  std::uint16_t reported_port = 0;
};

// `root` is absolute and canonical; `port` is the dev server's port as given. Runs on the
// caller's executor; the forwarding task is spawned there too. start_child and
// wait_until_ready one after the other.
boost::asio::awaitable<Result<Sidecar>> spawn(std::filesystem::path root, std::uint16_t port);

// The first half of spawn, without a runtime: checks that the script exists and starts `node`
// with its stdout on a pipe. `zoruze dev` calls it before building its runtime, so Node starts
// while the threads are made.
Result<Child> start_child(const std::filesystem::path& root, std::uint16_t port);

// The second half: reads the child's stdout (echoing lines) until the readiness line, then
// hands the reader to the forwarding task. Every failure kills the child.
boost::asio::awaitable<Result<Sidecar>> wait_until_ready(Child child);

// Echoes every further line as "[sidecar] ..."; ends silently at end of output or on a read
// error, closing the pipe.
boost::asio::awaitable<void> forward_sidecar_stdout(LineReader reader);

// "[sidecar] <line>\n" written as one piece under stdout's lock.
void echo_line(std::string_view line);

}  // namespace zoruze::sidecar
