// The HMR WebSocket endpoint at /__zoruze/hmr: the upgrade checks of the request, the
// handshake, and the per-socket loop that sends each HMR channel text as one text frame.
// Traffic is one-way; whatever the browser sends is read and ignored (so pings and closes are
// answered by the WebSocket layer).
#pragma once

#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "dev/http_types.h"

namespace zoruze::dev {

struct DevState;  // dev/state.h

// The rejection for a request that cannot be upgraded, tested in this order: method GET (405),
// Connection contains "upgrade" (400), Upgrade is "websocket" (400), Sec-WebSocket-Key present
// (400), Sec-WebSocket-Version is 13 (400); then an Origin that is present and is not
// "http://" + the request's Host (403; "null" included). std::nullopt: upgrade with
// accept_hmr_socket. For HTTP/1.x requests; over HTTP/2 the caller answers 405 itself.
std::optional<Response> check_hmr_upgrade(const Request& request);

// Completes the handshake of a request that check_hmr_upgrade accepted (101 with
// Sec-WebSocket-Accept, no sub-protocol or extension) and runs handle_hmr until the socket is
// done. Ends silently on any failure. Runs the socket on a strand of its own.
boost::asio::awaitable<void> accept_hmr_socket(
    std::shared_ptr<DevState> state, boost::beast::tcp_stream stream,
    boost::beast::http::request<boost::beast::http::string_body> request);

}  // namespace zoruze::dev
