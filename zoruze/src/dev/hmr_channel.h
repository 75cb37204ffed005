// The HMR broadcast channel of texts: a ring of `capacity` texts shared by any number of senders
// and receivers. Sending never waits; with no receiver the text is discarded. A receiver sees
// only texts sent after it subscribed; one that falls more than `capacity` texts behind is told
// how many it missed. The HMR message texts sent on it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace zoruze::dev {

inline constexpr std::size_t hmr_channel_capacity = 64;

struct HmrChannelCore;  // dev/hmr_channel.cc
class HmrReceiver;      // the receiving side lives with the HMR sockets (dev/hmr_receiver.h)

class HmrSender {
 public:
  explicit HmrSender(std::shared_ptr<HmrChannelCore> core);
  HmrSender(const HmrSender&);
  HmrSender& operator=(const HmrSender&);
  HmrSender(HmrSender&&) noexcept;
  HmrSender& operator=(HmrSender&&) noexcept;
  ~HmrSender();

  // The number of receivers that will see the text; 0 (failure) when there is none.
  std::size_t send(std::string text) const;

  // How many receivers exist now (what a send would reach).
  std::size_t receiver_count() const;

  // A new receiver that starts after the last text sent (dev/hmr_receiver.h has the type).
  HmrReceiver subscribe() const;

  const std::shared_ptr<HmrChannelCore>& core() const { return core_; }

 private:
  std::shared_ptr<HmrChannelCore> core_;
};

// A new channel with no receiver (the one made with it is released at once): what is sent
// before the first subscribe() goes nowhere. dev/hmr_receiver.h has make_hmr_channel, which
// also returns the first receiver.
HmrSender make_hmr_sender(std::size_t capacity = hmr_channel_capacity);

// {"type":"reload"}, {"type":"update"}, {"type":"error","message":...}
std::string hmr_reload_text();
std::string hmr_update_text();
std::string hmr_error_text(std::string_view message);

}  // namespace zoruze::dev
