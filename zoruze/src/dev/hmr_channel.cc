// The channel is one mutex-guarded ring. Texts carry sequence numbers: the ring holds the
// last `capacity` of them, [tail - capacity, tail). A receiver keeps the sequence number of the
// next text it wants; one below the ring's start has lagged by the difference. A receiver that
// waits does so on a signal of its own, an Asio concurrent channel with room for one token: a
// send or the last sender's release puts a token into every registered signal (never waiting),
// and the receiver looks at the ring again. A token sent before the wait begins stays in the
// signal, so no wake-up is lost. The pending wait belongs to the signal's execution context,
// which destroys it at shutdown, so a receiver parked at shutdown is freed with it.
#include <algorithm>
#include <mutex>
#include <vector>

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "dev/hmr_receiver.h"
#include "text.h"

namespace zoruze::dev {

namespace asio = boost::asio;

struct HmrReceiver::Signal {
  explicit Signal(const asio::any_io_executor& ex) : channel(ex, 1) {}
  void notify() { channel.try_send(boost::system::error_code()); }
  asio::experimental::concurrent_channel<void(boost::system::error_code)> channel;
};

struct HmrChannelCore {
  explicit HmrChannelCore(std::size_t capacity) : ring(std::max<std::size_t>(capacity, 1)) {}

  std::uint64_t first_held() const { return tail > ring.size() ? tail - ring.size() : 0; }

  // Copies the registered signals under the lock; the caller notifies them after unlocking.
  std::vector<std::shared_ptr<HmrReceiver::Signal>> signals_to_notify() {
    std::vector<std::shared_ptr<HmrReceiver::Signal>> out;
    for (const auto& weak : signals) {
      if (auto s = weak.lock()) out.push_back(std::move(s));
    }
    return out;
  }

  std::mutex mutex;
  std::vector<std::string> ring;
  std::uint64_t tail = 0;  // sequence number of the next text sent
  std::size_t senders = 0;
  std::size_t receivers = 0;
  std::vector<std::weak_ptr<HmrReceiver::Signal>> signals;  // of receivers that have waited
};

namespace {

void notify(const std::vector<std::shared_ptr<HmrReceiver::Signal>>& signals) {
  for (const auto& s : signals) s->notify();
}

}  // namespace

HmrSender::HmrSender(std::shared_ptr<HmrChannelCore> core) : core_(std::move(core)) {
  if (core_) {
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
}

HmrSender::HmrSender(const HmrSender& other) : HmrSender(other.core_) {}

HmrSender& HmrSender::operator=(const HmrSender& other) {
  if (this != &other) *this = HmrSender(other);
  return *this;
}

HmrSender::HmrSender(HmrSender&& other) noexcept : core_(std::move(other.core_)) {}

HmrSender& HmrSender::operator=(HmrSender&& other) noexcept {
  if (this != &other) {
    HmrSender old(std::move(*this));
    core_ = std::move(other.core_);
  }
  return *this;
}

HmrSender::~HmrSender() {
  if (!core_) return;
  std::vector<std::shared_ptr<HmrReceiver::Signal>> signals;
  {
    std::lock_guard lock(core_->mutex);
    if (--core_->senders == 0) signals = core_->signals_to_notify();
  }
  notify(signals);
}

std::size_t HmrSender::send(std::string text) const {
  if (!core_) return 0;
  std::vector<std::shared_ptr<HmrReceiver::Signal>> signals;
  std::size_t receivers;
  {
    std::lock_guard lock(core_->mutex);
    receivers = core_->receivers;
    if (receivers == 0) return 0;
    core_->ring[core_->tail % core_->ring.size()] = std::move(text);
    ++core_->tail;
    signals = core_->signals_to_notify();
  }
  notify(signals);
  return receivers;
}

std::size_t HmrSender::receiver_count() const {
  if (!core_) return 0;
  std::lock_guard lock(core_->mutex);
  return core_->receivers;
}

HmrReceiver HmrSender::subscribe() const { return HmrReceiver(core_); }

HmrSender make_hmr_sender(std::size_t capacity) { return make_hmr_channel(capacity).first; }

std::pair<HmrSender, HmrReceiver> make_hmr_channel(std::size_t capacity) {
  auto core = std::make_shared<HmrChannelCore>(capacity);
  HmrSender sender(core);
  HmrReceiver receiver(core);
  return {std::move(sender), std::move(receiver)};
}

HmrReceiver::HmrReceiver(std::shared_ptr<HmrChannelCore> core) : core_(std::move(core)) {
  if (core_) {
    std::lock_guard lock(core_->mutex);
    ++core_->receivers;
    next_ = core_->tail;
  }
}

HmrReceiver::HmrReceiver(HmrReceiver&& other) noexcept
    : core_(std::move(other.core_)), signal_(std::move(other.signal_)), next_(other.next_) {}

HmrReceiver& HmrReceiver::operator=(HmrReceiver&& other) noexcept {
  if (this != &other) {
    HmrReceiver old(std::move(*this));
    core_ = std::move(other.core_);
    signal_ = std::move(other.signal_);
    next_ = other.next_;
  }
  return *this;
}

HmrReceiver::~HmrReceiver() {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  --core_->receivers;
  if (signal_) {
    std::erase_if(core_->signals, [this](const auto& weak) {
      auto s = weak.lock();
      return !s || s == signal_;
    });
  }
}

std::optional<HmrReceived> HmrReceiver::try_receive() {
  if (!core_) return HmrReceived(HmrClosed{});
  std::lock_guard lock(core_->mutex);
  std::uint64_t first = core_->first_held();
  if (next_ < first) {
    std::uint64_t missed = first - next_;
    next_ = first;
    return HmrReceived(HmrLagged{missed});
  }
  if (next_ < core_->tail) {
    std::string text = core_->ring[next_ % core_->ring.size()];
    ++next_;
    return HmrReceived(std::move(text));
  }
  if (core_->senders == 0) return HmrReceived(HmrClosed{});
  return std::nullopt;
}

asio::awaitable<HmrReceived> HmrReceiver::receive() {
  if (!signal_ && core_) {
    signal_ = std::make_shared<Signal>(co_await asio::this_coro::executor);
    std::lock_guard lock(core_->mutex);
    core_->signals.push_back(signal_);
  }
  for (;;) {
    if (auto got = try_receive()) co_return std::move(*got);
    co_await signal_->channel.async_receive(asio::use_awaitable);
  }
}

std::string hmr_reload_text() { return R"({"type":"reload"})"; }
std::string hmr_update_text() { return R"({"type":"update"})"; }

std::string hmr_error_text(std::string_view message) {
  std::string out = R"({"type":"error","message":)";
  text::append_json_string(out, message);
  out.push_back('}');
  return out;
}

}  // namespace zoruze::dev
