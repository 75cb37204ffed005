/*
 * Hands out the pipe's lines one per call: complete lines already in the splitter come first, the
 * pipe is read only when none is buffered, and after end of file the unterminated remainder, if
 * any, comes before std::nullopt.
 */
#include "line_reader.h"

#include <array>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace zoruze {

namespace asio = boost::asio;

asio::awaitable<Result<std::optional<std::string>>> LineReader::next_line() {
  std::array<char, buffer_size> chunk;
  for (;;) {
    if (auto line = lines_.next_line()) {
      if (!line->ok()) co_return std::move(*line).error();
      co_return std::optional<std::string>(std::move(*line).value());
    }
    if (eof_) {
      if (auto rest = lines_.finish()) {
        if (!rest->ok()) co_return std::move(*rest).error();
        co_return std::optional<std::string>(std::move(*rest).value());
      }
      co_return std::optional<std::string>();
    }
    auto [ec, n] = co_await pipe_.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    // Bytes are kept before the error is checked, so nothing read alongside end of file is lost.
    lines_.append(std::string_view(chunk.data(), n));
    if (ec == asio::error::eof) {
      eof_ = true;
    } else if (ec) {
      co_return Error::from_error_code(ec);
    }
  }
}

}  // namespace zoruze
