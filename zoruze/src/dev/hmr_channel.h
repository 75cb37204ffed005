// The HMR broadcast channel of texts: a ring of `capacity` texts shared by any number of senders
// and receivers. Sending never waits; with no receiver the text is discarded. The HMR message
// texts sent on it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace zoruze::dev {

struct HmrChannelCore;  // dev/hmr_channel.cc
class HmrReceiver;      // the receiving side lives with the HMR sockets (dev/hmr_channel.cc)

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

  const std::shared_ptr<HmrChannelCore>& core() const { return core_; }

 private:
  std::shared_ptr<HmrChannelCore> core_;
};

// {"type":"reload"}, {"type":"update"}, {"type":"error","message":...}
std::string hmr_reload_text();
std::string hmr_update_text();
std::string hmr_error_text(std::string_view message);

}  // namespace zoruze::dev
