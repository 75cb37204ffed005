// The receiving side of the HMR channel (dev/hmr_channel.h). Each receiver reads every text
// sent after it was made, once, in send order; a receive reports a lag (with the number of
// texts missed, then continues from the oldest text still held) or that every sender is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "dev/hmr_channel.h"

namespace zoruze::dev {

struct HmrLagged {
  std::uint64_t missed = 0;
  bool operator==(const HmrLagged&) const = default;
};
struct HmrClosed {
  bool operator==(const HmrClosed&) const = default;
};
using HmrReceived = std::variant<std::string, HmrLagged, HmrClosed>;

class HmrReceiver {
 public:
  explicit HmrReceiver(std::shared_ptr<HmrChannelCore> core);
  HmrReceiver(HmrReceiver&&) noexcept;
  HmrReceiver& operator=(HmrReceiver&&) noexcept;
  HmrReceiver(const HmrReceiver&) = delete;
  HmrReceiver& operator=(const HmrReceiver&) = delete;
  ~HmrReceiver();  // unsubscribes

  // Without waiting: std::nullopt when nothing is there yet.
  std::optional<HmrReceived> try_receive();

  // Waits (suspending, never blocking a thread) until a text, a lag or the close is there.
  // Supports per-operation cancellation (e.g. under awaitable operators); a cancelled wait
  // ends with an exception of boost::system::system_error. Call it from one executor.
  boost::asio::awaitable<HmrReceived> receive();

  struct Signal;  // dev/hmr_channel.cc

 private:
  std::shared_ptr<HmrChannelCore> core_;
  std::shared_ptr<Signal> signal_;  // made at the first receive()
  std::uint64_t next_ = 0;          // sequence number of the next text to read
};

// A new channel with capacity `capacity`, its first sender and its first receiver.
std::pair<HmrSender, HmrReceiver> make_hmr_channel(std::size_t capacity = hmr_channel_capacity);

}  // namespace zoruze::dev
