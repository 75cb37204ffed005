// dev::run, the body of `zoruze dev`: sidecar, HMR channel, engine, shared state, watcher,
// listener on 127.0.0.1, ready line, then serving until the process ends.
#pragma once

#include <cstdint>
#include <filesystem>

#include <boost/asio/awaitable.hpp>

#include "error.h"

namespace zoruze::dev {

class Runtime;

// Ends only when start-up fails (the sidecar is killed then) or the serving loop ends.
boost::asio::awaitable<Result<void>> run(std::filesystem::path root, std::uint16_t port,
                                         Runtime& runtime);

}  // namespace zoruze::dev
