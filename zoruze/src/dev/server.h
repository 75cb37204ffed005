// The dev server's connections: the accept loop, and per connection the protocol choice (the
// HTTP/2 preface compared byte by byte as it arrives, HTTP/1.1 at the first byte that differs),
// then Beast for HTTP/1.1 (with the HMR WebSocket upgrade) or an nghttp2 server session for
// HTTP/2 with prior knowledge. Both hand their requests to handle_request (dev/routes.h).
// Includes Asio: for dev/run.cc and tests.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace zoruze::dev {

struct DevState;

inline constexpr std::uint32_t http2_max_streams = 100;

// Accepts connections without end, each served on one of the runtime's io_contexts in turn (a
// context is run by one thread, so a connection needs no strand). A failure that concerns
// only one connection is passed over; any other (running out of descriptors included) pauses the
// loop for one second.
boost::asio::awaitable<void> serve(boost::asio::ip::tcp::acceptor acceptor,
                                   std::shared_ptr<DevState> state);

// Serves one accepted connection until it closes.
boost::asio::awaitable<void> serve_connection(std::shared_ptr<DevState> state,
                                              boost::asio::ip::tcp::socket socket);

}  // namespace zoruze::dev
