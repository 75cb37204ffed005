// An asynchronous line reader over a pipe (the stdout of a child process), for Asio users:
// reads in chunks of 8192 bytes and splits them with LineSplitter; bytes after a line stay in
// the buffer for the next call, so a reader handed on loses nothing.
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include "error.h"
#include "readiness.h"

namespace zoruze {

class LineReader {
 public:
  static constexpr std::size_t buffer_size = 8192;

  explicit LineReader(boost::asio::posix::stream_descriptor pipe) : pipe_(std::move(pipe)) {}

  // The next line without its terminator; std::nullopt at end of output; an error on a read
  // error or a line that is not valid UTF-8.
  boost::asio::awaitable<Result<std::optional<std::string>>> next_line();

 private:
  boost::asio::posix::stream_descriptor pipe_;
  LineSplitter lines_;
  bool eof_ = false;
};

}  // namespace zoruze
