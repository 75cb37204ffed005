// dev::run, the body of `zoruze dev`: sidecar, HMR channel, engine, shared state, watcher,
// listener on 127.0.0.1, ready line, then serving until the process ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include <boost/asio/awaitable.hpp>

#include "error.h"
#include "process.h"

namespace zoruze::dev {

class Runtime;

// Ends only when start-up fails (the sidecar is killed then) or the serving loop ends.
boost::asio::awaitable<Result<void>> run(std::filesystem::path root, std::uint16_t port,
                                         Runtime& runtime);

// The same once the sidecar's `node` was started (sidecar::start_child) at `start`, the time
// the ready line counts from: waits for its readiness line, then goes on as run() does.
boost::asio::awaitable<Result<void>> run(std::filesystem::path root, std::uint16_t port,
                                         Runtime& runtime, std::chrono::steady_clock::time_point start,
                                         Child sidecar_child);

}  // namespace zoruze::dev
